/*
 * Serves each datagram of the daemon protocol on the server's thread. serve() copies the faults,
 * the register status and the request hook under m_mutex, answers what a fault refuses, passes the
 * rest to serveRequest(), and only then records the datagram and wakes settle(). CAN commands go
 * through command() to the PIC attached at their bus and destination, and boot-loader requests go
 * through programming() to the bus's host PIC. Each of those answers passes answerWith(), which
 * bends it by the faults and queues it. m_mutex guards the shared maps and records but is released
 * before any PIC is asked, since the PICs lock their own mutex.
 */
#include "SimCanDaemon.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "dev/sock/DaemonSock.h"

namespace HalSim {

namespace {

// Length of the daemon header that header() builds: eight bytes in front of every payload.
const std::size_t kHdr = 8;
// The request kind of settle()'s probe, which comes from an unnamed socket
// and is never answered.
const uint8_t kProbe = 0xEE;
// Bounds settle()'s wait in real time, whatever the project's clock does.
const auto kSettleWait = std::chrono::seconds(10);
// Length of a CAN frame's head before its data bytes; command() pads request frames to it, and
// answerWith() inverts only the bytes past header plus head.
const std::size_t kHead = 6;

// Port field of a daemon header, high byte first in bytes 6 and 7; callers ensure at least kHdr
// bytes. Bytes 0x04 0x11 give 1041.
uint16_t portOf(const std::vector<uint8_t>& in) {
    return static_cast<uint16_t>((in[6] << 8) | in[7]);
}

}  // namespace

// Buses 1 and 2 start with host 13, PIC 14 and spare 15; a bus with no entry gets a CAN-id answer
// without ids.
SimCanDaemon::SimCanDaemon() : SimDatagramServer("/var/run/moridsvr", "/var/run/moridsvr.other") {
    m_ids[1] = {13, 14, 15};
    m_ids[2] = {13, 14, 15};
}

SimCanDaemon::~SimCanDaemon() {
    stop();
}

// m_registrations keeps what was registered so tests can still read it, but no more data is pushed
// to those paths, and every bus returns to normal CAN mode.
void SimCanDaemon::stopped() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_pushTo.clear();
    m_uartBuses.clear();
}

bool SimCanDaemon::uartMode(uint8_t bus) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_uartBuses.count(bus) != 0;
}

void SimCanDaemon::setIds(uint8_t bus, SimCanIds ids) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_ids[bus] = ids;
}

void SimCanDaemon::attachPic(uint8_t bus, SimCanPic* pic) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_pics[{bus, pic->canId()}] = pic;
}

void SimCanDaemon::detachPic(uint8_t bus, uint8_t canId) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_pics.erase({bus, canId});
}

void SimCanDaemon::setFaults(SimCanFaults faults) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults = std::move(faults);
}

void SimCanDaemon::setOnRequest(std::function<void(const SimCanDatagram&)> onRequest) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_onRequest = std::move(onRequest);
}

void SimCanDaemon::setRegisterStatus(uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_registerStatus = status;
}

std::vector<SimCanDatagram> SimCanDaemon::received() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

// Datagrams shorter than three bytes have no request kind and are dropped; the copy is taken under
// the lock by received(), and the filtering runs outside it.
std::vector<SimCanDatagram> SimCanDaemon::received(uint8_t request) {
    std::vector<SimCanDatagram> all = received();
    all.erase(
        std::remove_if(all.begin(), all.end(),
                       [&](const SimCanDatagram& d) { return d.bytes.size() < 3 || d.bytes[2] != request; }),
        all.end());
    return all;
}

std::vector<SimCanRegistration> SimCanDaemon::registrations() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_registrations;
}

// The probe is a kProbe header followed by a running counter, high byte first, so each call looks
// for bytes that no earlier probe had. It goes out from an unnamed socket, so serve() answers
// nothing and skips the hook but still records it. Returns false when no socket or send is
// possible, or when the probe is not recorded within kSettleWait.
bool SimCanDaemon::settle() {
    std::vector<uint8_t> probe = header(kProbe, 0, 0, 0);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        uint32_t const n = ++m_probes;
        probe.insert(probe.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                   static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool const sent = fd >= 0 && Hal::DaemonSock::sendTo(fd, boundPath(), probe.data(), probe.size());
    if (fd >= 0) {
        ::close(fd);
    }
    if (!sent) {
        return false;
    }
    // The probe is served after every datagram before it; taken out of the
    // record again.
    std::unique_lock<std::mutex> lk(m_mutex);
    // Removes the probe once found, so received() never shows it; wait_for re-runs this after each
    // notify from serve() and returns its last result.
    auto seen = [&] {
        auto it = std::find_if(m_received.begin(), m_received.end(),
                               [&](const SimCanDatagram& d) { return d.bytes == probe; });
        if (it == m_received.end()) {
            return false;
        }
        m_received.erase(it);
        return true;
    };
    return m_recorded.wait_for(lk, kSettleWait, seen);
}

// Clears registrations from the record only; m_pushTo keeps them, so pushed data still reaches
// paths registered earlier.
void SimCanDaemon::clearReceived() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.clear();
    m_registrations.clear();
}

// For example kCanCmd, status 5, bus 2 and port 1041 give 08 01 01 05 00 02 04 11.
std::vector<uint8_t> SimCanDaemon::header(uint8_t request, uint8_t status, uint8_t bus, uint16_t port) {
    return {
        8, 1, request, status, 0, bus, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port & 0xff)};
}

// A CAN command needs its six-byte head to name its code (byte 1) and destination (byte 2), each
// without the top bit; every other kind needs only the header.
std::string SimCanDaemon::describe(const SimCanDatagram& d) {
    const std::vector<uint8_t>& in = d.bytes;
    if (in.size() < kHdr) {
        return "a datagram cut short: " + SimCanPic::hex(in);
    }
    std::string bus = std::to_string(in[5]);
    std::string port = std::to_string(portOf(in));
    std::vector<uint8_t> payload(in.begin() + kHdr, in.end());
    char text[64];
    switch (in[2]) {
        case kCanCmd:
            if (payload.size() < kHead) {
                return "a CAN command cut short: " + SimCanPic::hex(payload);
            }
            std::snprintf(text, sizeof text, "CAN command 0x%02x to node %u on bus %u", payload[1] & 0x7f,
                          payload[2] & 0x7f, in[5]);
            return text;
        case kRawFrame:
            return "a raw CAN frame on bus " + bus + ": " + SimCanPic::hex(payload);
        case kRegisterUns:
            return "send me the unsolicited data of port " + port + " on bus " + bus;
        case kGetCanIds:
            return "which are our CAN ids on bus " + bus + "?";
        case kEnterUartMode:
            return "bus " + bus + " into UART programming mode";
        case kLeaveUartMode:
            return "bus " + bus + " back to CAN mode";
        case kBootCmd:
            return "boot-loader packet on bus " + bus + ": " + SimCanPic::hex(payload);
        case kBootReset:
            return "reset the boot loader on bus " + bus;
        case kInjectUns:
            return "inject unsolicited data of port " + port + " on bus " + bus + ": " +
                   SimCanPic::hex(payload);
        default:
            return "request " + std::to_string(in[2]) + " on bus " + bus;
    }
}

// The registrations are copied under the lock and sent to outside it, so a send never holds
// m_mutex. A path registered twice gets the data twice and is counted twice.
std::size_t SimCanDaemon::pushUnsolicited(uint8_t bus, uint16_t port, const std::vector<uint8_t>& bytes) {
    std::vector<SimCanRegistration> to;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        to = m_pushTo;
    }
    std::vector<uint8_t> datagram = header(kInjectUns, 0, bus, port);
    datagram.insert(datagram.end(), bytes.begin(), bytes.end());
    std::size_t sent = 0;
    for (const SimCanRegistration& r : to) {
        if (r.bus == bus && r.port == port && sendNow(r.path, datagram)) {
            ++sent;
        }
    }
    return sent;
}

// Example with 14-byte frames (six head bytes, eight data bytes): the first frame adds 14 bytes
// and each further one 13. Seven frames make 8 + 14 + 6 × 13 = 100 bytes. The eighth would make
// 113, which is over kMaxUnsDatagram, so the seven go out and the eighth starts the next datagram
// whole.
std::size_t SimCanDaemon::pushFrames(uint8_t bus, uint16_t port,
                                     const std::vector<std::vector<uint8_t>>& frames) {
    std::size_t sent = 0;
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& f : frames) {
        std::vector<uint8_t> part(f.begin() + (bytes.empty() ? 0 : 1), f.end());
        // The split happens only when bytes already hold something, so a frame that overflows on
        // its own is still sent alone.
        if (!bytes.empty() && kHdr + bytes.size() + part.size() > kMaxUnsDatagram) {
            sent += pushUnsolicited(bus, port, bytes);
            bytes.clear();
            part.assign(f.begin(), f.end());
        }
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    if (!bytes.empty()) {
        sent += pushUnsolicited(bus, port, bytes);
    }
    return sent;
}

// The faults, status and hook are copied so that a test thread changing them cannot alter a
// request halfway through serving. emptyFirst runs before any check, so even silent faults and
// short datagrams get the empty datagrams, provided the sender has a name.
void SimCanDaemon::serve(const std::vector<uint8_t>& in, const std::string& sender) {
    SimCanFaults f;
    uint8_t registerStatus;
    std::function<void(const SimCanDatagram&)> onRequest;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        f = m_faults;
        registerStatus = m_registerStatus;
        onRequest = m_onRequest;
    }
    // Keeps settle()'s probes out of the hook.
    if (onRequest && !(in.size() > 2 && in[2] == kProbe)) {
        onRequest({in, sender});
    }
    for (unsigned int i = 0; i < f.emptyFirst && !sender.empty(); ++i) {
        queue(Hal::Time::now(), sender, {}, true);
    }
    // Only a complete header from a named sender is answered, since an unnamed sender has no path
    // to answer to. silent and silentRequest stop the answer but not the record below.
    if (in.size() >= kHdr && !sender.empty() && !f.silent && f.silentRequest.count(in[2]) == 0) {
        uint8_t bus = in[5];
        uint16_t port = portOf(in);
        std::vector<uint8_t> payload(in.begin() + kHdr, in.end());
        auto refused = f.requestStatus.find(in[2]);
        // A refusing status never applies to registrations, which get their own register status in
        // serveRequest(). A refused CAN command echoes its frame after the header, other kinds get
        // the header alone, and nothing is carried out.
        if (refused != f.requestStatus.end() && in[2] != kRegisterUns) {
            std::vector<uint8_t> answer = header(in[2], refused->second, bus, port);
            if (in[2] == kCanCmd) {
                answer.insert(answer.end(), payload.begin(), payload.end());
            }
            // Keeps the refusal from being bent to another command code.
            f.otherCommand = false;
            answerWith(answer, sender, f);
        } else {
            serveRequest(in, sender, f, registerStatus);
        }
    }
    // Recorded once the immediate answers are out, so that a test that saw
    // the record may rely on them.
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.push_back({in, sender});
    m_recorded.notify_all();
}

// f is a copy, so clearing otherCommand here changes this answer only. serve() has already checked
// that the header is complete.
void SimCanDaemon::serveRequest(const std::vector<uint8_t>& in, const std::string& sender, SimCanFaults f,
                                uint8_t registerStatus) {
    uint8_t bus = in[5];
    uint16_t port = portOf(in);
    std::vector<uint8_t> payload(in.begin() + kHdr, in.end());
    switch (in[2]) {
        case kCanCmd:
            command(in, sender, f);
            break;
        case kGetCanIds: {
            std::vector<uint8_t> answer = header(kGetCanIds, f.idsStatus, bus, port);
            std::lock_guard<std::mutex> g(m_mutex);
            auto it = m_ids.find(bus);
            if (it != m_ids.end()) {
                answer.insert(answer.end(), {it->second.host, it->second.pic, it->second.spr});
            }
            // otherCommand bends only CAN command answers; byte kHdr + 1 of this answer is an id,
            // not a command code.
            f.otherCommand = false;
            answerWith(answer, sender, f);
            break;
        }
        case kRegisterUns: {
            // Answered before it counts, so that data pushed once a test
            // saw the registration cannot overtake the answer.
            sendNow(sender, header(kRegisterUns, registerStatus, bus, port));
            // The payload, taken byte for byte, is the path to push to. A refused registration is
            // still listed by registrations() but never receives data.
            SimCanRegistration reg{std::string(payload.begin(), payload.end()), bus, port};
            std::lock_guard<std::mutex> g(m_mutex);
            m_registrations.push_back(reg);
            if (registerStatus == 0) {
                m_pushTo.push_back(reg);
            }
            break;
        }
        // Delivered to every registration of that bus and port before the injector gets its own
        // answer.
        case kInjectUns:
            pushUnsolicited(bus, port, payload);
            sendNow(sender, header(kInjectUns, 0, bus, port));
            break;
        // Recorded only; a raw frame gets no answer.
        case kRawFrame:
            break;
        case kEnterUartMode:
        case kLeaveUartMode:
        case kBootCmd:
        case kBootReset: {
            std::vector<uint8_t> data;
            uint8_t status = programming(in[2], bus, payload, data);
            std::vector<uint8_t> answer = header(in[2], status, bus, port);
            answer.insert(answer.end(), data.begin(), data.end());
            f.otherCommand = false;
            answerWith(answer, sender, f);
            break;
        }
        default:
            // The rest: recorded, answered with the header alone.
            sendNow(sender, header(in[2], 0, bus, port));
    }
}

// Frames shorter than the head are padded with zeros, so a short request goes to node 0 with code
// 0 instead of reading past its end. The PIC pointer is used after the lock is released, which
// depends on attachPic()'s requirement that the PIC outlives its use.
void SimCanDaemon::command(const std::vector<uint8_t>& in, const std::string& sender, const SimCanFaults& f) {
    std::vector<uint8_t> frame(in.begin() + kHdr, in.end());
    frame.resize(std::max(frame.size(), kHead));
    uint8_t bus = in[5];
    SimCanPic* pic = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_pics.find({bus, static_cast<uint8_t>(frame[2] & 0x7f)});
        pic = it != m_pics.end() ? it->second : nullptr;
    }
    uint8_t status = 0;
    std::vector<uint8_t> answer = frame;
    // In UART mode the PIC is not asked, and the request frame is echoed with status 9.
    if (uartMode(bus)) {
        status = kInProgramMode;
    } else if (pic == nullptr || !pic->answer(frame, answer)) {
        status = kCanTimeout;
        answer = frame;
    }
    // Frames the PIC queued on its own are forwarded even if it was mute or the bus is in UART
    // mode; they are sent at once, while the answer is only queued.
    if (pic != nullptr) {
        std::vector<std::vector<uint8_t>> own = pic->takeUnsolicited();
        if (!own.empty()) {
            pushFrames(bus, kUnsPort, own);
        }
    }
    // Matched by the command code without its top bit; it overrides any status chosen above, while
    // the answer bytes stay as the PIC gave them.
    auto st = f.statusFor.find(frame[1] & 0x7f);
    if (st != f.statusFor.end()) {
        status = st->second;
    }
    std::vector<uint8_t> datagram = header(kCanCmd, status, bus, portOf(in));
    datagram.insert(datagram.end(), answer.begin(), answer.end());
    answerWith(datagram, sender, f);
}

// Mode changes succeed on any bus, known or not. Boot-loader requests get kInNormalMode outside
// UART mode and otherwise go to the PIC whose CAN id is the bus's pic id in m_ids. Missing ids, no
// such PIC, or a PIC that refuses all give kBootCmdFailed.
uint8_t SimCanDaemon::programming(uint8_t request, uint8_t bus, const std::vector<uint8_t>& payload,
                                  std::vector<uint8_t>& answer) {
    SimCanPic* pic = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (request == kEnterUartMode) {
            m_uartBuses.insert(bus);
            return 0;
        }
        if (request == kLeaveUartMode) {
            m_uartBuses.erase(bus);
            return 0;
        }
        if (m_uartBuses.count(bus) == 0) {
            return kInNormalMode;
        }
        auto ids = m_ids.find(bus);
        auto it = ids != m_ids.end() ? m_pics.find({bus, ids->second.pic}) : m_pics.end();
        pic = it != m_pics.end() ? it->second : nullptr;
    }
    bool answered = false;
    if (pic != nullptr) {
        // Any request other than kBootCmd that reaches this line is kBootReset, since
        // serveRequest() passes only requests 7 to 10.
        answered = request == kBootCmd ? pic->bootPacket(payload, answer) : pic->bootReset();
    }
    return answered ? 0 : kBootCmdFailed;
}

// The faults apply in a fixed order: code change, then the cut of every answer, then the cut by
// request kind. The last one reads the already-cut answer, so it is skipped when cutTo left fewer
// than three bytes.
void SimCanDaemon::answerWith(std::vector<uint8_t> answer, const std::string& sender, const SimCanFaults& f) {
    if (f.otherCommand && answer.size() > kHdr + 1) {
        // Adds one to the seven-bit command code and keeps the top bit: 0x35 becomes 0x36, 0x7F
        // wraps to 0x00, and 0xB5 becomes 0xB6.
        uint8_t& cmd = answer[kHdr + 1];
        cmd = static_cast<uint8_t>((cmd & 0x80) | ((cmd + 1) & 0x7f));
    }
    if (f.cutTo && *f.cutTo < answer.size()) {
        answer.resize(*f.cutTo);
    }
    auto cut = answer.size() > 2 ? f.cutRequest.find(answer[2]) : f.cutRequest.end();
    if (cut != f.cutRequest.end() && cut->second < answer.size()) {
        answer.resize(cut->second);
    }
    // Every copy shares one due time and is queued in this order: foreign copies, the answer, then
    // any duplicate.
    Hal::Time::Duration due = Hal::Time::now() + f.late;
    std::vector<uint8_t> inverted = answer;
    // Only the CAN data bytes are inverted, so a foreign copy keeps the answer's header and frame
    // head; an answer of 14 bytes or fewer has nothing inverted.
    for (std::size_t i = kHdr + kHead; i < inverted.size(); ++i) {
        inverted[i] = static_cast<uint8_t>(~inverted[i]);
    }
    for (unsigned int i = 0; i < f.foreignFirst; ++i) {
        queue(due, sender, inverted, true);
    }
    queue(due, sender, answer, false);
    if (f.duplicate) {
        queue(due, sender, answer, false);
    }
}

}  // namespace HalSim
