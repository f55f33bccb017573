/*
 * Runs the serving loop shared by the simulated datagram daemons. start() binds the server socket
 * and the foreign one, makes a wake pipe and then runs run() on its own thread. run() waits on the
 * server socket and the pipe, passes each datagram and its sender's path to serve(), and then
 * sends every queued answer whose time the project's clock has reached, from whichever socket it
 * names. A byte on the pipe is the only way run() ends, so stop() writes one, joins the thread,
 * and only then closes the descriptors and drops pending answers. waitIdle() reads the idle flag
 * and the count of ended waits that run() publishes around each poll.
 */
#include "SimDatagramServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RunningThread.h"
#include "base/HalRoot.h"
#include "dev/sock/DaemonSock.h"

namespace HalSim {

namespace {

// How often the serving thread looks at the clock while answers are pending;
// the project's clock may be a test's, which no descriptor signals.
const int kPendingSliceMs = 2;

// Calls mkdir on each prefix that ends just before a slash and ignores failures such as an
// existing folder; for "/a/b/" it tries "/", "/a" and "/a/b".
void makeDirs(const std::string& dir) {
    for (std::size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1)) {
        ::mkdir(dir.substr(0, at).c_str(), 0755);
    }
}

}  // namespace

SimDatagramServer::SimDatagramServer(std::string serverPath, std::string otherPath)
    : m_serverPath(std::move(serverPath)), m_otherPath(std::move(otherPath)) {}

SimDatagramServer::~SimDatagramServer() {
    stop();
}

std::string SimDatagramServer::boundPath() const {
    return Hal::rootedPath(m_serverPath);
}

std::string SimDatagramServer::foreignPath() const {
    return Hal::rootedPath(m_otherPath);
}

std::size_t SimDatagramServer::sentCount() {
    std::lock_guard<std::mutex> g(m_sentMutex);
    return m_sent;
}

bool SimDatagramServer::start() {
    if (running()) {
        return true;
    }
    std::string path = boundPath();
    // The folder passed keeps its trailing slash, so the last folder on the path is created too.
    makeDirs(path.substr(0, path.rfind('/') + 1));
    if (Hal::DaemonSock::openBound(path, m_fd) != Hal::DaemonSock::OpenFail::None) {
        return false;
    }
    if (Hal::DaemonSock::openBound(foreignPath(), m_otherFd) != Hal::DaemonSock::OpenFail::None ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        // Either failure closes both sockets again, so a failed start() leaves no socket open and
        // running() stays false.
        Hal::DaemonSock::closeBound(m_fd, path);
        Hal::DaemonSock::closeBound(m_otherFd, foreignPath());
        return false;
    }
    // The thread starts only once every descriptor it polls exists.
    m_thread = HalSim::runningThread([this] { run(); });
    return true;
}

bool SimDatagramServer::waitIdle(std::chrono::milliseconds limit) {
    if (!running()) {
        return true;
    }
    // Quiet means the thread says it waits with nothing pending and a zero-timeout poll finds no
    // datagram left unread.
    auto quiet = [this] {
        pollfd p = {m_fd, POLLIN, 0};
        return m_idle.load(std::memory_order_acquire) && ::poll(&p, 1, 0) == 0;
    };
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        unsigned long waits = m_waitsEnded.load(std::memory_order_acquire);
        // Two looks a moment apart, the same wait in both: a datagram taken
        // in between would have ended it.
        if (quiet()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (quiet() && m_waitsEnded.load(std::memory_order_acquire) == waits) {
                return true;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return false;
}

void SimDatagramServer::stop() {
    if (!running()) {
        return;
    }
    char c = 0;
    // One byte on the pipe gives fds[1] an event in run(), which then returns; the thread must be
    // joined before the pipe and sockets it polls are closed.
    ssize_t ignored = ::write(m_wake[1], &c, 1);
    (void)ignored;
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
    Hal::DaemonSock::closeBound(m_fd, boundPath());
    Hal::DaemonSock::closeBound(m_otherFd, foreignPath());
    // Answers not yet due are dropped unsent; stopped() comes last, so a derived daemon sees the
    // thread already gone.
    m_pending.clear();
    stopped();
}

void SimDatagramServer::queue(Hal::Time::Duration due, const std::string& to, std::vector<uint8_t> bytes,
                              bool fromOther) {
    // Sending at once lets an answer that is already due leave before serve() returns.
    m_pending.push_back({due, to, std::move(bytes), fromOther});
    sendDue();
}

bool SimDatagramServer::sendNow(const std::string& to, const std::vector<uint8_t>& bytes) {
    bool ok = Hal::DaemonSock::sendTo(m_fd, to, bytes.data(), bytes.size());
    std::lock_guard<std::mutex> g(m_sentMutex);
    // Only successful sends count; the lock is needed because sendNow may run on any thread.
    m_sent += ok ? 1 : 0;
    return ok;
}

void SimDatagramServer::run() {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Idle is claimed only when no answer waits; the poll then blocks with no timeout, and
        // otherwise wakes every slice so a moved test clock is noticed.
        m_idle.store(m_pending.empty(), std::memory_order_release);
        int r = ::poll(fds, 2, m_pending.empty() ? -1 : kPendingSliceMs);
        m_idle.store(false, std::memory_order_release);
        // Counted on every return from poll, timeouts included, so a wake between waitIdle's two
        // looks changes the count.
        m_waitsEnded.fetch_add(1, std::memory_order_acq_rel);
        if (r < 0 && errno != EINTR) {
            return;
        }
        // Any event on the pipe, a hangup included, ends the thread.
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
                // An address with no path, or one starting with a zero byte, leaves `sender`
                // empty; strnlen stops at the end of sun_path when the path fills it without a
                // terminator.
                if (fromLen > offsetof(sockaddr_un, sun_path) && from.sun_path[0] != '\0') {
                    sender.assign(from.sun_path, strnlen(from.sun_path, sizeof(from.sun_path)));
                }
                serve(in, sender);
            }
        }
        sendDue();
    }
}

// Answers not yet due move to a new vector that replaces the list; due ones go out in queue order,
// failures are dropped, and copies from the other socket are not counted in m_sent.
void SimDatagramServer::sendDue() {
    Hal::Time::Duration now = Hal::Time::now();
    std::vector<Pending> later;
    for (Pending& p : m_pending) {
        if (p.due > now) {
            later.push_back(std::move(p));
        } else if (p.fromOther) {
            Hal::DaemonSock::sendTo(m_otherFd, p.to, p.bytes.data(), p.bytes.size());
        } else {
            sendNow(p.to, p.bytes);
        }
    }
    m_pending.swap(later);
}

}  // namespace HalSim
