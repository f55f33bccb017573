#include "SimLopDaemon.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/HalRoot.h"
#include "dev/sock/DaemonSock.h"

namespace HalSim {

namespace {

const uint8_t kLopCmd = 1;
const uint8_t kRegister = 5;
const std::size_t kHdr = 8;
const std::size_t kHead = 10;
// How often the serving thread looks at the clock while answers are pending;
// the project's clock may be a test's, which no descriptor signals.
const int kPendingSliceMs = 2;

void makeDirs(const std::string& dir) {
    for (std::size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1)) {
        ::mkdir(dir.substr(0, at).c_str(), 0755);
    }
    ::mkdir(dir.c_str(), 0755);
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

uint16_t le16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

SimLopDaemon::SimLopDaemon() = default;

SimLopDaemon::~SimLopDaemon() {
    stop();
}

std::string SimLopDaemon::serverPath() {
    return Hal::rootedPath("/var/run/trelldsvr");
}

std::string SimLopDaemon::otherPath() {
    return Hal::rootedPath("/var/run/trelldsvr.other");
}

bool SimLopDaemon::start() {
    if (running()) {
        return true;
    }
    makeDirs(folderOf(serverPath()));
    if (Hal::DaemonSock::openBound(serverPath(), m_fd) != Hal::DaemonSock::OpenFail::None) {
        return false;
    }
    if (Hal::DaemonSock::openBound(otherPath(), m_otherFd) != Hal::DaemonSock::OpenFail::None ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        Hal::DaemonSock::closeBound(m_fd, serverPath());
        Hal::DaemonSock::closeBound(m_otherFd, otherPath());
        return false;
    }
    m_thread = std::thread(&SimLopDaemon::run, this);
    return true;
}

void SimLopDaemon::stop() {
    if (!running()) {
        return;
    }
    char c = 0;
    ssize_t ignored = ::write(m_wake[1], &c, 1);
    (void)ignored;
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
    Hal::DaemonSock::closeBound(m_fd, serverPath());
    Hal::DaemonSock::closeBound(m_otherFd, otherPath());
    m_pending.clear();
    std::lock_guard<std::mutex> g(m_mutex);
    m_pushPaths.clear();
}

void SimLopDaemon::setAnswer(uint16_t objId, uint8_t node, uint8_t subObj, SimLopAnswer answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_table[Key(objId, node, subObj)] = std::move(answer);
}

void SimLopDaemon::queueAnswer(uint16_t objId, uint8_t node, uint8_t subObj, SimLopAnswer answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_queued[Key(objId, node, subObj)].push_back(std::move(answer));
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

std::size_t SimLopDaemon::requests(uint16_t objId, uint8_t node) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::size_t n = 0;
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
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

std::vector<SimLopRegistration> SimLopDaemon::registrations() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_registrations;
}

void SimLopDaemon::clearReceived() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.clear();
    m_registrations.clear();
}

std::size_t SimLopDaemon::pushUnsolicited(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        paths = m_pushPaths;
    }
    std::size_t sent = 0;
    for (const std::string& p : paths) {
        if (Hal::DaemonSock::sendTo(m_fd, p, bytes.data(), bytes.size())) {
            ++sent;
        }
    }
    return sent;
}

std::vector<uint8_t> SimLopDaemon::lopDatagram(uint8_t status, uint16_t port, uint8_t action, uint16_t objId,
                                               uint8_t subObj, uint8_t node, uint8_t result, uint16_t len,
                                               const std::vector<uint8_t>& payload) {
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

void SimLopDaemon::run() {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int r = ::poll(fds, 2, m_pending.empty() ? -1 : kPendingSliceMs);
        if (r < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (r > 0 && (fds[0].revents & POLLIN) != 0) {
            std::vector<uint8_t> in(Hal::DaemonSock::kMaxDatagram);
            sockaddr_un from;
            std::memset(&from, 0, sizeof(from));
            socklen_t fromLen = sizeof(from);
            ssize_t n =
                ::recvfrom(m_fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n >= 0) {
                in.resize(static_cast<std::size_t>(n));
                std::string sender;
                if (fromLen > offsetof(sockaddr_un, sun_path) && from.sun_path[0] != '\0') {
                    sender.assign(from.sun_path, strnlen(from.sun_path, sizeof(from.sun_path)));
                }
                serve(in, sender);
            }
        }
        sendDue();
    }
}

void SimLopDaemon::serve(const std::vector<uint8_t>& in, const std::string& sender) {
    if (in.size() >= kHdr && in[2] == kLopCmd && in.size() >= kHdr + kHead) {
        answerCommand(in, sender);
    } else if (in.size() >= kHdr + 2 && in[2] == kRegister) {
        answerRegistration(in, sender);
    }
    // Recorded once the immediate answers are out, so that a test that saw
    // the record may rely on them.
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.push_back({in, sender});
}

void SimLopDaemon::answerCommand(const std::vector<uint8_t>& in, const std::string& sender) {
    SimLopFaults f;
    SimLopAnswer a;
    uint8_t action = in[kHdr];
    uint16_t obj = le16(in, kHdr + 1);
    uint8_t sub = in[kHdr + 3];
    uint8_t node = in[kHdr + 4];
    uint16_t port = static_cast<uint16_t>((in[6] << 8) | in[7]);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        f = m_faults;
        auto it = m_table.find(Key(obj, node, sub));
        a = it != m_table.end() ? it->second : m_default;
        auto q = m_queued.find(Key(obj, node, sub));
        if (q != m_queued.end() && !q->second.empty()) {
            a = q->second.front();
            q->second.pop_front();
        }
        if (m_failNext > 0) {
            --m_failNext;
            a = SimLopAnswer{m_failStatus, 0, {}};
        }
    }
    if (f.silent || sender.empty()) {
        return;
    }
    std::vector<Pending> out;
    for (unsigned int i = 0; i < f.foreignFirst; ++i) {
        out.push_back({{},
                       sender,
                       lopDatagram(0, port, action, static_cast<uint16_t>(obj + 1 + i), sub, node, 0, 0, {}),
                       false});
    }
    std::vector<uint8_t> inverted = a.payload;
    for (uint8_t& b : inverted) {
        b = static_cast<uint8_t>(~b);
    }
    for (unsigned int i = 0; i < f.otherSocketFirst; ++i) {
        out.push_back({{},
                       sender,
                       lopDatagram(a.status, port, action, obj, sub, node, static_cast<uint8_t>(~a.result),
                                   static_cast<uint16_t>(inverted.size()), inverted),
                       true});
    }
    std::vector<uint8_t> answer =
        lopDatagram(a.status, port, action, obj, sub, node, a.result,
                    f.len ? *f.len : static_cast<uint16_t>(a.payload.size()), a.payload);
    if (f.cutTo && *f.cutTo < answer.size()) {
        answer.resize(*f.cutTo);
    }
    out.push_back({{}, sender, answer, false});
    if (f.duplicate) {
        out.push_back({{}, sender, answer, false});
    }
    Hal::Time::Duration due = Hal::Time::now() + f.late;
    for (Pending& p : out) {
        p.due = due;
        m_pending.push_back(std::move(p));
    }
    sendDue();
}

void SimLopDaemon::answerRegistration(const std::vector<uint8_t>& in, const std::string& sender) {
    SimLopRegistration reg;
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
    if (!silent && !sender.empty()) {
        std::vector<uint8_t> reply = {8, 1, kRegister, status, 0, 0, 0, 0};
        sendFrom(m_fd, sender, reply);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    if (!silent && status == 0 &&
        std::find(m_pushPaths.begin(), m_pushPaths.end(), reg.path) == m_pushPaths.end()) {
        m_pushPaths.push_back(reg.path);
    }
    m_registrations.push_back(std::move(reg));
}

void SimLopDaemon::sendFrom(int fd, const std::string& to, const std::vector<uint8_t>& bytes) {
    Hal::DaemonSock::sendTo(fd, to, bytes.data(), bytes.size());
}

void SimLopDaemon::sendDue() {
    Hal::Time::Duration now = Hal::Time::now();
    std::vector<Pending> later;
    for (Pending& p : m_pending) {
        if (p.due <= now) {
            sendFrom(p.fromOther ? m_otherFd : m_fd, p.to, p.bytes);
        } else {
            later.push_back(std::move(p));
        }
    }
    m_pending.swap(later);
}

}  // namespace HalSim
