#include "SimCanDaemon.h"

#include <algorithm>

namespace HalSim {

namespace {

const std::size_t kHdr = 8;
const std::size_t kHead = 6;

uint16_t portOf(const std::vector<uint8_t>& in) {
    return static_cast<uint16_t>((in[6] << 8) | in[7]);
}

}  // namespace

SimCanDaemon::SimCanDaemon() : SimDatagramServer("/var/run/moridsvr", "/var/run/moridsvr.other") {
    m_ids[1] = {13, 14, 15};
    m_ids[2] = {13, 14, 15};
}

SimCanDaemon::~SimCanDaemon() {
    stop();
}

void SimCanDaemon::stopped() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_pushTo.clear();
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

void SimCanDaemon::setRegisterStatus(uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_registerStatus = status;
}

std::vector<SimCanDatagram> SimCanDaemon::received() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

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

void SimCanDaemon::clearReceived() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.clear();
    m_registrations.clear();
}

std::vector<uint8_t> SimCanDaemon::header(uint8_t request, uint8_t status, uint8_t bus, uint16_t port) {
    return {
        8, 1, request, status, 0, bus, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port & 0xff)};
}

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

void SimCanDaemon::serve(const std::vector<uint8_t>& in, const std::string& sender) {
    SimCanFaults f;
    uint8_t registerStatus;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        f = m_faults;
        registerStatus = m_registerStatus;
    }
    if (in.size() >= kHdr && !sender.empty() && !f.silent) {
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
                f.otherCommand = false;
                answerWith(answer, sender, f);
                break;
            }
            case kRegisterUns: {
                // Answered before it counts, so that data pushed once a test
                // saw the registration cannot overtake the answer.
                sendNow(sender, header(kRegisterUns, registerStatus, bus, port));
                SimCanRegistration reg{std::string(payload.begin(), payload.end()), bus, port};
                std::lock_guard<std::mutex> g(m_mutex);
                m_registrations.push_back(reg);
                if (registerStatus == 0) {
                    m_pushTo.push_back(reg);
                }
                break;
            }
            case kInjectUns:
                pushUnsolicited(bus, port, payload);
                sendNow(sender, header(kInjectUns, 0, bus, port));
                break;
            case kRawFrame:
                break;
            default:
                // Boot-loader requests and the rest: recorded, answered with
                // the header alone.
                sendNow(sender, header(in[2], 0, bus, port));
        }
    }
    // Recorded once the immediate answers are out, so that a test that saw
    // the record may rely on them.
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.push_back({in, sender});
}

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
    if (pic == nullptr || pic->mute()) {
        status = kCanTimeout;
    } else {
        answer = pic->answer(frame);
    }
    auto st = f.statusFor.find(frame[1] & 0x7f);
    if (st != f.statusFor.end()) {
        status = st->second;
    }
    std::vector<uint8_t> datagram = header(kCanCmd, status, bus, portOf(in));
    datagram.insert(datagram.end(), answer.begin(), answer.end());
    uint8_t code = frame[1] & 0x7f;
    if (f.silentFor.count(code) != 0) {
        return;
    }
    auto cut = f.cutFor.find(code);
    if (cut != f.cutFor.end() && cut->second < datagram.size()) {
        datagram.resize(cut->second);
    }
    answerWith(datagram, sender, f);
}

void SimCanDaemon::answerWith(std::vector<uint8_t> answer, const std::string& sender, const SimCanFaults& f) {
    if (f.otherCommand && answer.size() > kHdr + 1) {
        uint8_t& cmd = answer[kHdr + 1];
        cmd = static_cast<uint8_t>((cmd & 0x80) | ((cmd + 1) & 0x7f));
    }
    if (f.cutTo && *f.cutTo < answer.size()) {
        answer.resize(*f.cutTo);
    }
    Hal::Time::Duration due = Hal::Time::now() + f.late;
    std::vector<uint8_t> inverted = answer;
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
