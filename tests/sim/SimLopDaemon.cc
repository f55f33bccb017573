/*
 * Simulates the LOP daemon on top of the datagram server: serve sends each incoming datagram to
 * answerCommand or answerRegistration by its kind byte, then records it. Command answers are built
 * from a key of object, node and sub-object, taking table or default, then a handler, then a
 * queued answer, then a failNext override, each beating the one before, and are shaped and timed
 * by the fault snapshot. Registrations with status 0 add push paths that pushUnsolicited later
 * sends to. Record readers wait on m_serving through settle, and stopped clears the registrations
 * and per-sender last answers.
 */
#include "SimLopDaemon.h"

#include <algorithm>

#include "base/HalRoot.h"

namespace HalSim {

namespace {

const uint8_t kLopCmd = 1;
const uint8_t kRegister = 5;
const std::size_t kHdr = 8;
const std::size_t kHead = 10;
// Little-endian 16-bit read; the caller must ensure at + 1 is within b.
uint16_t le16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

SimLopDaemon::SimLopDaemon() : SimDatagramServer("/var/run/trelldsvr", "/var/run/trelldsvr.other") {}

SimLopDaemon::~SimLopDaemon() {
    stop();
}

std::string SimLopDaemon::serverPath() {
    return Hal::rootedPath("/var/run/trelldsvr");
}

std::string SimLopDaemon::otherPath() {
    return Hal::rootedPath("/var/run/trelldsvr.other");
}

// Tables, handlers, faults and the record survive a restart; only what a real daemon would lose is
// dropped.
void SimLopDaemon::stopped() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_pushPaths.clear();
    m_lastAnswer.clear();
}

void SimLopDaemon::setAnswer(uint16_t objId, uint8_t node, uint8_t subObj, SimLopAnswer answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_table[Key(objId, node, subObj)] = std::move(answer);
}

void SimLopDaemon::queueAnswer(uint16_t objId, uint8_t node, uint8_t subObj, SimLopAnswer answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_queued[Key(objId, node, subObj)].push_back(std::move(answer));
}

void SimLopDaemon::setHandler(uint16_t objId, uint8_t node, SimLopHandler handler) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (handler) {
        m_handlers[std::make_pair(objId, node)] = std::move(handler);
    } else {
        m_handlers.erase(std::make_pair(objId, node));
    }
}

void SimLopDaemon::setDefaultAnswer(SimLopAnswer answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_default = std::move(answer);
}

void SimLopDaemon::setFaults(SimLopFaults faults) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults = faults;
}

void SimLopDaemon::setRegisterStatus(uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_registerStatus = status;
}

void SimLopDaemon::failNext(unsigned int n, uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failNext = n;
    m_failStatus = status;
}

// Waits up to ten seconds for every datagram in flight to be recorded, then returns regardless.
void SimLopDaemon::settle(std::unique_lock<std::mutex>& lk) {
    m_recorded.wait_for(lk, std::chrono::seconds(10), [&] { return m_serving == 0; });
}

std::size_t SimLopDaemon::requests(uint16_t objId, uint8_t node) {
    std::unique_lock<std::mutex> g(m_mutex);
    settle(g);
    std::size_t n = 0;
    // A command matches on bytes 9 to 10 (object) and 12 (node) only, whatever its action or
    // sub-object.
    for (const SimLopDatagram& d : m_received) {
        const std::vector<uint8_t>& b = d.bytes;
        if (b.size() >= kHdr + kHead && b[2] == kLopCmd && le16(b, kHdr + 1) == objId &&
            b[kHdr + 4] == node) {
            ++n;
        }
    }
    return n;
}

std::vector<SimLopDatagram> SimLopDaemon::received() {
    std::unique_lock<std::mutex> g(m_mutex);
    settle(g);
    return m_received;
}

std::vector<SimLopRegistration> SimLopDaemon::registrations() {
    std::unique_lock<std::mutex> g(m_mutex);
    settle(g);
    return m_registrations;
}

void SimLopDaemon::clearReceived() {
    std::unique_lock<std::mutex> g(m_mutex);
    settle(g);
    m_received.clear();
    m_registrations.clear();
}

std::size_t SimLopDaemon::pushUnsolicited(const std::vector<uint8_t>& bytes) {
    // Paths are copied under the lock so sending happens without holding it.
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        paths = m_pushPaths;
    }
    std::size_t sent = 0;
    for (const std::string& p : paths) {
        if (sendNow(p, bytes)) {
            ++sent;
        }
    }
    return sent;
}

std::vector<uint8_t> SimLopDaemon::lopDatagram(uint8_t status, uint16_t port, uint8_t action, uint16_t objId,
                                               uint8_t subObj, uint8_t node, uint8_t result, uint16_t len,
                                               const std::vector<uint8_t>& payload) {
    // Eight-byte header (8, 1, kind, status, two zeros, port big-endian), then the ten-byte LOP
    // head (action, object little-endian, sub-object, node, result, len little-endian, two zeros),
    // then the payload; a three-byte payload makes a 21-byte datagram.
    std::vector<uint8_t> d = {8,
                              1,
                              kLopCmd,
                              status,
                              0,
                              0,
                              static_cast<uint8_t>(port >> 8),
                              static_cast<uint8_t>(port & 0xff),
                              action,
                              static_cast<uint8_t>(objId & 0xff),
                              static_cast<uint8_t>(objId >> 8),
                              subObj,
                              node,
                              result,
                              static_cast<uint8_t>(len & 0xff),
                              static_cast<uint8_t>(len >> 8),
                              0,
                              0};
    d.resize(d.size() + payload.size());
    std::copy(payload.begin(), payload.end(), d.end() - static_cast<std::ptrdiff_t>(payload.size()));
    return d;
}

void SimLopDaemon::serve(const std::vector<uint8_t>& in, const std::string& sender) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Counted before answering, so settle keeps readers waiting until the record below exists.
        ++m_serving;
    }
    // Datagrams shorter than 18 bytes for commands or 10 for registrations, or of another kind,
    // get no answer but are still recorded.
    if (in.size() >= kHdr && in[2] == kLopCmd && in.size() >= kHdr + kHead) {
        answerCommand(in, sender);
    } else if (in.size() >= kHdr + 2 && in[2] == kRegister) {
        answerRegistration(in, sender);
    }
    // Recorded once the immediate answers are out, so that a test that saw
    // the record may rely on them.
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_received.push_back({in, sender});
        --m_serving;
    }
    m_recorded.notify_all();
}

void SimLopDaemon::answerCommand(const std::vector<uint8_t>& in, const std::string& sender) {
    SimLopFaults f;
    SimLopAnswer a;
    uint8_t action = in[kHdr];
    uint16_t obj = le16(in, kHdr + 1);
    uint8_t sub = in[kHdr + 3];
    uint8_t node = in[kHdr + 4];
    uint16_t port = static_cast<uint16_t>((in[6] << 8) | in[7]);
    // Each later step overrides the earlier ones: table or default, then a handler, then a queued
    // answer, then a failNext answer; the last two also discard the handler.
    SimLopHandler handler;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        f = m_faults;
        auto it = m_table.find(Key(obj, node, sub));
        a = it != m_table.end() ? it->second : m_default;
        auto h = m_handlers.find(std::make_pair(obj, node));
        if (h != m_handlers.end()) {
            handler = h->second;
        }
        auto q = m_queued.find(Key(obj, node, sub));
        if (q != m_queued.end() && !q->second.empty()) {
            a = q->second.front();
            q->second.pop_front();
            handler = nullptr;
        }
        if (m_failNext > 0) {
            --m_failNext;
            a = SimLopAnswer{m_failStatus, 0, {}};
            handler = nullptr;
        }
    }
    // The handler runs outside the lock with the bytes after the 18-byte head.
    if (handler) {
        a = handler(action, sub, std::vector<uint8_t>(in.begin() + kHdr + kHead, in.end()));
    }
    // Empty datagrams go out at once, before the silence check, so they arrive even when nothing
    // else does; an unnamed sender cannot be answered at all.
    for (unsigned int i = 0; i < f.emptyFirst && !sender.empty(); ++i) {
        queue(Hal::Time::now(), sender, {}, true);
    }
    if (f.silent || a.silent || sender.empty()) {
        return;
    }
    Hal::Time::Duration due = Hal::Time::now() + f.late;
    // Each reply names the next object: with object 0x81 and two of them, replies for 0x82 and
    // 0x83, empty, at the same due time.
    for (unsigned int i = 0; i < f.foreignFirst; ++i) {
        queue(due, sender,
              lopDatagram(0, port, action, static_cast<uint16_t>(obj + 1 + i), sub, node, 0, 0, {}), false);
    }
    std::vector<uint8_t> inverted = a.payload;
    for (uint8_t& b : inverted) {
        b = static_cast<uint8_t>(~b);
    }
    // These copies carry the inverted result and payload with a len that matches the inverted
    // bytes.
    for (unsigned int i = 0; i < f.otherSocketFirst; ++i) {
        queue(due, sender,
              lopDatagram(a.status, port, action, obj, sub, node, static_cast<uint8_t>(~a.result),
                          static_cast<uint16_t>(inverted.size()), inverted),
              true);
    }
    // A len fault overrides the field only; the payload is still the answer's own.
    std::vector<uint8_t> answer =
        lopDatagram(a.status, port, action, obj, sub, node, a.result,
                    f.len ? *f.len : static_cast<uint16_t>(a.payload.size()), a.payload);
    // The cut happens after len is written, so len can describe bytes that are no longer there.
    if (f.cutTo && *f.cutTo < answer.size()) {
        answer.resize(*f.cutTo);
    }
    std::vector<uint8_t> earlier;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The stored last answer is the cut one and is replaced even when the fault is off, so
        // turning it on later still replays the previous answer.
        std::vector<uint8_t>& last = m_lastAnswer[sender];
        earlier = last;
        last = answer;
    }
    // The first command a sender makes has nothing earlier, so only its own answer goes.
    if (f.earlierAnswerFirst && !earlier.empty()) {
        queue(due, sender, earlier, false);
    }
    queue(due, sender, answer, false);
    if (f.duplicate) {
        queue(due, sender, answer, false);
    }
}

void SimLopDaemon::answerRegistration(const std::vector<uint8_t>& in, const std::string& sender) {
    SimLopRegistration reg;
    // Two bytes of count at offset 8, then that many object ids, stopping early if the bytes run
    // out; whatever follows the last id is the path, taken as raw bytes.
    std::size_t count = le16(in, kHdr);
    std::size_t at = kHdr + 2;
    for (std::size_t i = 0; i < count && at + 2 <= in.size(); ++i, at += 2) {
        reg.objIds.push_back(le16(in, at));
    }
    if (at < in.size()) {
        reg.path.assign(in.begin() + static_cast<std::ptrdiff_t>(at), in.end());
    }
    bool silent;
    uint8_t status;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        silent = m_faults.silent;
        status = m_registerStatus;
    }
    // The reply is only the eight-byte header carrying the configured status.
    if (!silent && !sender.empty()) {
        std::vector<uint8_t> reply = {8, 1, kRegister, status, 0, 0, 0, 0};
        sendNow(sender, reply);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    // Only an answered, successful registration adds its path, once however often it repeats;
    // every registration is recorded either way.
    if (!silent && status == 0 &&
        std::find(m_pushPaths.begin(), m_pushPaths.end(), reg.path) == m_pushPaths.end()) {
        m_pushPaths.push_back(reg.path);
    }
    m_registrations.push_back(std::move(reg));
}

}  // namespace HalSim
