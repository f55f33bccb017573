/*
 * Simulates a stream daemon that speaks framed messages over a local Unix socket, a TCP socket, or
 * both. start() opens the listeners and a nonblocking wake pipe, and run() then polls them
 * together with every connection on its own thread. Incoming bytes gather per connection until
 * dravn_frame_size reports a whole frame, which serveFrame decodes, records and answers, either
 * through a test's responder or from scripted results and control statuses. Answers wait in
 * m_pending with a due time until sendDue moves them to the connection's output buffer. One mutex
 * guards all state; the serving thread releases it only around poll and the responder call, and
 * the test-side getters use settle() to wait for a responder still running.
 */
#include "SimDravnDaemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "RunningThread.h"
#include "base/HalRoot.h"

namespace HalSim {

namespace {

// How often the serving thread looks at the clock while answers wait for
// their time; the project's clock may be a test's, which no descriptor
// signals.
const int kPendingSliceMs = 2;
// Tags of the items the daemon looks at or builds; the result builder also uses 2901 to 2904 for a
// result's members.
const uint32_t kResult = 2900;
const uint32_t kQuery = 2919;
const uint32_t kQueryReply = 2920;
const uint32_t kStartTransaction = 2924;
const uint32_t kEndTransaction = 2926;
const uint32_t kStatus = 3095;
const uint32_t kPhase = 3096;

// Given the socket's own path, it stops before the last component, so only the folders are
// created: "/r/x.sock" tries "/" and "/r".
void makeDirs(const std::string& dir) {
    for (std::size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1)) {
        ::mkdir(dir.substr(0, at).c_str(), 0755);
    }
}

// A frame holding a result or a query reply is itself an answer, so answerFor gives it none and
// strayAnswers counts such frames whose ident was never pushed.
bool isAnswer(const DravnFrame& f) {
    return f.op(kResult) != nullptr || f.op(kQueryReply) != nullptr;
}

// Only this thread's effective user changes (the raw call, not the C
// library's, which would change every thread's).
bool setThreadEuid(uid_t uid) {
    // -1 leaves the real and saved users unchanged, and the saved user is what lets start() switch
    // back.
    return ::syscall(SYS_setresuid, static_cast<uid_t>(-1), uid, static_cast<uid_t>(-1)) == 0;
}

}  // namespace

// Looks only at top-level items and returns the first one with the tag.
const DravnItem* DravnFrame::op(uint32_t tag) const {
    for (const DravnItem& i : items) {
        if (i.tag == tag) {
            return &i;
        }
    }
    return nullptr;
}

SimDravnDaemon::SimDravnDaemon() = default;

SimDravnDaemon::~SimDravnDaemon() {
    stop();
}

void SimDravnDaemon::listenLocal(bool on) {
    m_local = on;
}

void SimDravnDaemon::listenTcp(std::string address, uint16_t port) {
    m_tcp = std::make_pair(std::move(address), port);
}

void SimDravnDaemon::runAs(uid_t uid) {
    m_uid = uid;
}

std::string SimDravnDaemon::localPath() const {
    return Hal::rootedPath(DRAVN_LOCAL_PATH);
}

bool SimDravnDaemon::start() {
    if (running()) {
        return true;
    }
    // The pipe comes first so that the stop() on any later failure can close it along with
    // whatever else was opened.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    bool ok = true;
    if (m_local) {
        std::string path = localPath();
        makeDirs(path);
        ::unlink(path.c_str());
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The path and its terminating zero must fit in sun_path; otherwise nothing is bound and
        // start() fails.
        ok = path.size() < sizeof a.sun_path;
        if (ok) {
            std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
            m_localFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ok = m_localFd >= 0 && ::bind(m_localFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            // The path is kept only after a successful bind, so stop() never removes a file it did
            // not bind.
            m_boundPath = ok ? path : std::string();
        }
        if (ok) {
            // A stream client sees the credentials its listener had when it
            // began to listen.
            uid_t was = ::geteuid();
            // The effective user is switched only when runAs() set one, and is restored even when
            // listen fails; a failed restore also fails start().
            bool switched = m_uid.has_value();
            ok = !switched || setThreadEuid(*m_uid);
            ok = ok && ::listen(m_localFd, 16) == 0;
            if (switched && !setThreadEuid(was)) {
                ok = false;
            }
        }
    }
    if (ok && m_tcp) {
        m_tcpFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int one = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_tcp->second);
        // inet_pton accepts only a dotted IPv4 address here; SO_REUSEADDR lets a port that was
        // just in use be bound again.
        ok = m_tcpFd >= 0 && ::inet_pton(AF_INET, m_tcp->first.c_str(), &a.sin_addr) == 1 &&
             ::setsockopt(m_tcpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
             ::bind(m_tcpFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_tcpFd, 16) == 0;
        socklen_t len = sizeof a;
        // With port 0 the kernel picks a free port, and getsockname records it in m_tcpBound.
        if (ok && ::getsockname(m_tcpFd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            m_tcpBound = ntohs(a.sin_port);
        }
    }
    if (!ok) {
        stop();
        return false;
    }
    // A previous stop() left the flag set, and run() would otherwise end at once.
    m_stopping = false;
    m_thread = HalSim::runningThread([this] { run(); });
    return true;
}

void SimDravnDaemon::stop() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> g(m_mutex);
    for (Conn& c : m_conns) {
        if (c.fd >= 0) {
            ::close(c.fd);
        }
    }
    m_conns.clear();
    // Unsent answers are dropped along with the connections.
    m_pending.clear();
    for (int* fd : {&m_localFd, &m_tcpFd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    // Only the path this daemon bound: another daemon may serve the same
    // root.
    if (!m_boundPath.empty()) {
        ::unlink(m_boundPath.c_str());
        m_boundPath.clear();
    }
}

void SimDravnDaemon::wake() {
    if (m_wake[1] >= 0) {
        char b = 1;
        // The pipe is nonblocking, so a full pipe fails the write instead of blocking; a byte
        // already unread wakes the poll anyway.
        ssize_t n = ::write(m_wake[1], &b, 1);
        (void)n;
    }
}

void SimDravnDaemon::run() {
    // The lock stays held for the whole loop except while poll waits.
    std::unique_lock<std::mutex> lk(m_mutex);
    // Only the kernel monotonic clock lets poll sleep until the earliest due answer, capped at
    // 1000 ms; an answer due in 2.3 ms gives a 3 ms timeout, and an overdue one gives 0. Any other
    // time source means fixed 2 ms slices.
    bool kernelClock = dynamic_cast<Hal::Time::MonotonicSource*>(&Hal::Time::source()) != nullptr;
    while (!m_stopping) {
        std::vector<pollfd> fds;
        // Fixed slots: 0 the pipe, 1 the local listener, 2 the TCP listener (poll ignores a -1
        // descriptor), and 3 onward the connections in ids order; a connection asks for POLLOUT
        // only while it has output waiting.
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_localFd, POLLIN, 0});
        fds.push_back({m_tcpFd, POLLIN, 0});
        // Ids, not positions, are kept because flush and readFrom may close connections, so each
        // one is looked up again through conn().
        std::vector<std::size_t> ids;
        for (const Conn& c : m_conns) {
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
            ids.push_back(c.id);
        }
        int timeout = -1;
        if (!m_pending.empty()) {
            if (kernelClock) {
                Hal::Time::Duration first = m_pending.front().due;
                for (const Pending& p : m_pending) {
                    first = std::min(first, p.due);
                }
                auto ms = std::chrono::ceil<std::chrono::milliseconds>(first - Hal::Time::now()).count();
                timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(ms, 1000)));
            } else {
                timeout = kPendingSliceMs;
            }
        }
        lk.unlock();
        int r = ::poll(fds.data(), fds.size(), timeout);
        lk.lock();
        if (r < 0 && errno != EINTR) {
            break;
        }
        // Drained to empty so the next poll does not report the same wake again.
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        for (int i : {1, 2}) {
            if (fds[i].fd >= 0 && (fds[i].revents & POLLIN) != 0) {
                acceptOn(fds[i].fd);
            }
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            short ev = fds[3 + i].revents;
            Conn* c = conn(ids[i]);
            if (c == nullptr || ev == 0) {
                continue;
            }
            if ((ev & POLLOUT) != 0) {
                flush(*c);
            }
            // Looked up again because flush may have closed the connection.
            if ((c = conn(ids[i])) != nullptr && (ev & (POLLIN | POLLHUP | POLLERR)) != 0) {
                readFrom(*c);
            }
        }
        sendDue();
        // Closed connections (fd -1) leave the list only here, after every lookup of this round;
        // notify_all then wakes settle() waiters.
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const Conn& c) { return c.fd < 0; }),
                      m_conns.end());
        m_recorded.notify_all();
    }
}

void SimDravnDaemon::acceptOn(int listener) {
    for (;;) {
        // Accepts until the nonblocking listener has nothing left. Ids start at 1 and are never
        // reused, so 0 can mean "any connection" in push.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        Conn c;
        c.id = ++m_accepted;
        c.fd = fd;
        m_conns.push_back(std::move(c));
    }
}

SimDravnDaemon::Conn* SimDravnDaemon::conn(std::size_t id) {
    for (Conn& c : m_conns) {
        if (c.id == id && c.fd >= 0) {
            return &c;
        }
    }
    return nullptr;
}

// The entry stays in the list with fd -1 until run() removes it, so references to it stay valid
// meanwhile.
void SimDravnDaemon::closeConn(std::size_t id) {
    Conn* c = conn(id);
    if (c != nullptr) {
        ::close(c->fd);
        c->fd = -1;
        c->in.clear();
        c->out.clear();
    }
}

void SimDravnDaemon::readFrom(Conn& c) {
    std::size_t id = c.id;
    uint8_t buf[65536];
    // With closeOnFrame, up to 8 bytes are read and then the connection is closed, so the client
    // sees it drop right after sending.
    if (m_faults.closeOnFrame) {
        ssize_t n = ::recv(c.fd, buf, 8, MSG_DONTWAIT);
        (void)n;
        closeConn(id);
        return;
    }
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // Zero is the end of the stream and closes the connection too.
    if (n <= 0) {
        closeConn(id);
        return;
    }
    c.in.insert(c.in.end(), buf, buf + n);
    for (;;) {
        Conn* cur = conn(id);
        if (cur == nullptr) {
            return;
        }
        long size = dravn_frame_size(cur->in.data(), cur->in.size());
        // Zero, or a size larger than what is buffered, means more bytes are needed; a negative
        // size rejects the whole stream.
        if (size == 0 || (size > 0 && cur->in.size() < static_cast<std::size_t>(size))) {
            return;
        }
        if (size < 0) {
            // No frame of ours: nothing after it can be followed.
            ++m_rejected;
            closeConn(id);
            return;
        }
        std::vector<uint8_t> frame(cur->in.begin(), cur->in.begin() + size);
        cur->in.erase(cur->in.begin(), cur->in.begin() + size);
        // serveFrame may release the lock for the responder, which is why each round looks the
        // connection up again.
        serveFrame(*cur, frame);
    }
}

void SimDravnDaemon::serveFrame(Conn& c, const std::vector<uint8_t>& bytes) {
    std::size_t id = c.id;
    dravnmsg_t m;
    std::memset(&m, 0, sizeof m);
    DravnFrame f;
    // Status frames sent by a client are refused. A refused frame is counted but neither recorded
    // nor answered.
    bool ok = dravnmsg_wake(&m) == DRAVN_OK && dravnmsg_load_frame(&m, bytes.data(), bytes.size()) == DRAVN_OK;
    if (ok) {
        f.conn = id;
        f.kind = m.frame_kind;
        f.ident = m.ident;
        f.code = m.frame_code;
        ok = dravnRead(&m, f.items) && f.kind != DRAVN_FRAME_STATUS;
    }
    dravnmsg_sleep(&m);
    if (!ok) {
        ++m_rejected;
        return;
    }
    m_received.push_back(f);
    // Calls get only a status answer, with no transaction tracking or responder.
    if (f.kind == DRAVN_FRAME_CALL) {
        answerControl(f);
        return;
    }
    // A start frame opens a new transaction, and a second start with no end opens another. An end
    // frame marks the last one ended only while one is open. Frames in between are added; the
    // start and end frames themselves are not.
    if (f.op(kStartTransaction) != nullptr) {
        m_transactions.push_back(DravnTransaction());
        m_inTransaction = true;
    } else if (f.op(kEndTransaction) != nullptr) {
        if (m_inTransaction) {
            m_transactions.back().ended = true;
        }
        m_inTransaction = false;
    } else if (m_inTransaction) {
        m_transactions.back().frames.push_back(f);
    }
    std::optional<DravnItems> answer;
    // The responder is copied and called without the lock, so it can call back into the daemon
    // (push takes the lock) without blocking; m_serving lets settle() wait for it. A nullopt falls
    // back to the scripted answer, and empty items send nothing.
    if (m_responder) {
        Responder r = m_responder;
        ++m_serving;
        m_mutex.unlock();
        answer = r(f);
        m_mutex.lock();
        --m_serving;
    }
    if (!answer) {
        answer = answerFor(f);
    }
    if (answer && !answer->empty()) {
        queueAnswer(id, dravnFrameBytes(*answer, f.ident));
    }
}

void SimDravnDaemon::answerControl(const DravnFrame& f) {
    dravn_error_t status = 0;
    // A queued status is used once and comes first, then a standing one, otherwise 0.
    auto q = m_controlQueued.find(f.code);
    if (q != m_controlQueued.end() && !q->second.empty()) {
        status = q->second.front();
        q->second.pop_front();
    } else if (m_controlStatus.count(f.code) != 0) {
        status = m_controlStatus[f.code];
    }
    queueAnswer(f.conn, dravnFrameBytes({}, f.ident, DRAVN_FRAME_STATUS, status));
}

// The same order as control statuses: a queued one-shot result, then a standing one, otherwise a
// default result.
DravnResult SimDravnDaemon::resultFor(uint32_t tag) {
    auto q = m_resultsQueued.find(tag);
    if (q != m_resultsQueued.end() && !q->second.empty()) {
        DravnResult r = q->second.front();
        q->second.pop_front();
        return r;
    }
    auto s = m_results.find(tag);
    return s != m_results.end() ? s->second : DravnResult();
}

// Ops made unanswered by setAnswered are skipped. A query asking for status gets the phase when
// one is set. Every other op gets one result per struct item it holds, looked up by that item's
// tag, or a single result looked up by its own tag when it holds none: an op with struct items 10
// and 11 gets resultFor(10) and resultFor(11).
std::optional<DravnItems> SimDravnDaemon::answerFor(const DravnFrame& f) {
    DravnItems answer;
    if (isAnswer(f)) {
        return answer;
    }
    auto result = [](uint32_t op, uint32_t type, const DravnResult& r) {
        DravnItems members = {DravnItem::ulong(2901, r.code), DravnItem::string(2902, r.text),
                              DravnItem::tagItem(2903, op)};
        if (type != 0) {
            members.push_back(DravnItem::tagItem(2904, type));
        }
        return DravnItem::structure(kResult, members);
    };
    for (const DravnItem& op : f.items) {
        if (m_unanswered.count(op.tag) != 0) {
            continue;
        }
        if (op.tag == kQuery && m_phase && op.find(kStatus) != nullptr) {
            answer.push_back(DravnItem::structure(
                kQueryReply, {DravnItem::structure(kStatus, {DravnItem::ulong(kPhase, *m_phase)})}));
            continue;
        }
        bool objects = false;
        for (const DravnItem& obj : op.items) {
            if (obj.type == DRAVN_TYPE_STRUCT) {
                objects = true;
                answer.push_back(result(op.tag, obj.tag, resultFor(obj.tag)));
            }
        }
        if (!objects) {
            answer.push_back(result(op.tag, 0, resultFor(op.tag)));
        }
    }
    return answer;
}

// Faults apply in order: silent drops the answer, garbage replaces it, cutAnswers truncates
// whatever remains (junk included) and may close afterwards, and late shifts its due time.
void SimDravnDaemon::queueAnswer(std::size_t id, std::vector<uint8_t> bytes) {
    if (m_faults.silent) {
        return;
    }
    if (m_faults.garbageAnswers) {
        const char junk[] = "this is no frame of the daemon";
        bytes.assign(junk, junk + sizeof junk - 1);
    }
    bool closeAfter = false;
    if (m_faults.cutAnswers && *m_faults.cutAnswers < bytes.size()) {
        bytes.resize(*m_faults.cutAnswers);
        closeAfter = m_faults.closeAfterCut;
    }
    m_pending.push_back(Pending{Hal::Time::now() + m_faults.late, id, std::move(bytes), closeAfter});
}

void SimDravnDaemon::sendDue() {
    Hal::Time::Duration now = Hal::Time::now();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        // An answer whose connection has gone is dropped.
        Conn* c = conn(it->conn);
        if (c != nullptr) {
            c->out.insert(c->out.end(), it->bytes.begin(), it->bytes.end());
            // Once set, the close flag stays set for that connection.
            c->closeWhenSent = c->closeWhenSent || it->closeAfter;
            flush(*c);
        }
        it = m_pending.erase(it);
    }
}

void SimDravnDaemon::flush(Conn& c) {
    while (!c.out.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; after a partial send the rest
        // waits for POLLOUT.
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;
            }
            closeConn(c.id);
            return;
        }
        c.out.erase(c.out.begin(), c.out.begin() + n);
    }
    // The connection closes only after its whole output has gone out.
    if (c.closeWhenSent) {
        closeConn(c.id);
    }
}

void SimDravnDaemon::setControlStatus(uint32_t call, dravn_error_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_controlStatus[call] = status;
}

void SimDravnDaemon::queueControlStatus(uint32_t call, dravn_error_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_controlQueued[call].push_back(status);
}

void SimDravnDaemon::setResult(uint32_t tag, DravnResult result) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_results[tag] = std::move(result);
}

void SimDravnDaemon::queueResult(uint32_t tag, DravnResult result) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_resultsQueued[tag].push_back(std::move(result));
}

void SimDravnDaemon::setAnswered(uint32_t op, bool answered) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (answered) {
        m_unanswered.erase(op);
    } else {
        m_unanswered.insert(op);
    }
}

void SimDravnDaemon::setPhase(std::optional<uint32_t> phase) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_phase = phase;
}

void SimDravnDaemon::setResponder(Responder responder) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_responder = std::move(responder);
}

void SimDravnDaemon::setFaults(SimDravnFaults faults) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults = faults;
}

// Id 0 picks the last open connection in the list, and the result is 0 when there is none. The
// ident is recorded so that strayAnswers can tell answers to pushes from the rest; wake() makes
// the thread send now instead of when its poll ends.
uint32_t SimDravnDaemon::push(const DravnItems& items, std::size_t id) {
    std::vector<uint8_t> bytes;
    uint32_t ident;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        ident = m_nextIdent++;
    }
    bytes = dravnFrameBytes(items, ident);
    std::lock_guard<std::mutex> g(m_mutex);
    if (id == 0 && !m_conns.empty()) {
        for (const Conn& c : m_conns) {
            id = c.fd >= 0 ? c.id : id;
        }
    }
    if (id == 0 || conn(id) == nullptr) {
        return 0;
    }
    m_pushed.insert(ident);
    m_pending.push_back(Pending{Hal::Time::now(), id, std::move(bytes), false});
    wake();
    return ident;
}

// Picks a connection the same way as push, but sends the bytes as given and records no ident.
bool SimDravnDaemon::pushRaw(const std::vector<uint8_t>& bytes, std::size_t id) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (id == 0) {
        for (const Conn& c : m_conns) {
            id = c.fd >= 0 ? c.id : id;
        }
    }
    if (id == 0 || conn(id) == nullptr) {
        return false;
    }
    m_pending.push_back(Pending{Hal::Time::now(), id, bytes, false});
    wake();
    return true;
}

void SimDravnDaemon::dropConnections() {
    std::lock_guard<std::mutex> g(m_mutex);
    // Shutting down wakes the serving thread's poll, which then sees the end
    // of each stream and closes its descriptor itself.
    for (Conn& c : m_conns) {
        if (c.fd >= 0) {
            ::shutdown(c.fd, SHUT_RDWR);
        }
    }
}

void SimDravnDaemon::settle(std::unique_lock<std::mutex>& lk) {
    // Waits at most two seconds for responder calls in progress and returns either way.
    m_recorded.wait_for(lk, std::chrono::seconds(2), [this] { return m_serving == 0; });
}

std::vector<DravnFrame> SimDravnDaemon::received() {
    std::unique_lock<std::mutex> lk(m_mutex);
    settle(lk);
    return m_received;
}

std::vector<DravnFrame> SimDravnDaemon::messages() {
    std::vector<DravnFrame> out;
    for (DravnFrame& f : received()) {
        if (f.kind == DRAVN_FRAME_MESSAGE) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

// Item tag 1 gives the name and each tag-2 item adds a word; all other items are ignored.
std::vector<DravnControl> SimDravnDaemon::controls() {
    std::vector<DravnControl> out;
    for (const DravnFrame& f : received()) {
        if (f.kind != DRAVN_FRAME_CALL) {
            continue;
        }
        DravnControl c;
        c.conn = f.conn;
        c.call = f.code;
        c.ident = f.ident;
        for (const DravnItem& i : f.items) {
            if (i.tag == 1) {
                c.name = i.text;
            } else if (i.tag == 2) {
                c.words.push_back(static_cast<uint32_t>(i.number));
            }
        }
        out.push_back(c);
    }
    return out;
}

std::vector<DravnTransaction> SimDravnDaemon::transactions() {
    std::unique_lock<std::mutex> lk(m_mutex);
    settle(lk);
    return m_transactions;
}

// Messages carrying the ident, such as a client's answers to a push that returned it.
std::vector<DravnFrame> SimDravnDaemon::answersTo(uint32_t ident) {
    std::vector<DravnFrame> out;
    for (DravnFrame& f : messages()) {
        if (f.ident == ident) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

std::size_t SimDravnDaemon::pendingAnswers() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_pending.size();
}

std::size_t SimDravnDaemon::strayAnswers() {
    // messages() locks by itself, so it runs before the lock is taken.
    std::vector<DravnFrame> all = messages();
    std::lock_guard<std::mutex> g(m_mutex);
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [this](const DravnFrame& f) {
        return isAnswer(f) && m_pushed.count(f.ident) == 0;
    }));
}

std::size_t SimDravnDaemon::rejected() {
    std::unique_lock<std::mutex> lk(m_mutex);
    settle(lk);
    return m_rejected;
}

// Counts every connection ever accepted; openConnections() counts only those not yet closed.
std::size_t SimDravnDaemon::connections() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_accepted;
}

std::size_t SimDravnDaemon::openConnections() {
    std::lock_guard<std::mutex> g(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_conns.begin(), m_conns.end(), [](const Conn& c) { return c.fd >= 0; }));
}

// Clears only what was recorded; scripts, faults and connections stay as they are.
void SimDravnDaemon::clearReceived() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.clear();
    m_transactions.clear();
    m_inTransaction = false;
    m_rejected = 0;
}

}  // namespace HalSim
