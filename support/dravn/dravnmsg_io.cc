// The connection: sending and receiving whole frames, the local connection
// with its check of the daemon's user, and the four control calls.
//
// A frame is read exactly, never past its end, so a stream stays in step.
// What one receive could not finish (the wait ran out mid-frame), and the
// messages that arrive while a control call waits for its status, are kept
// per descriptor for the next receive there. That state is dropped when a
// connection starts (local connection, Subscribe), and it is kept with the
// socket's own identity, so a descriptor number used again for another
// socket never inherits it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/FdWait.h"
#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "dravn/dravn_internal.h"

using namespace Dravn;

namespace {

typedef std::vector<unsigned char> Frame;

struct FdState {
    dev_t dev = 0;
    ino_t ino = 0;
    Frame partial;
    std::deque<Frame> queued;
};

std::mutex& fdMutex() {
    static std::mutex* m = new std::mutex;  // outlives every static user
    return *m;
}
std::map<int, FdState>& fdStates() {
    static std::map<int, FdState>* s = new std::map<int, FdState>;
    return *s;
}

void forget(int fd) {
    std::lock_guard<std::mutex> g(fdMutex());
    fdStates().erase(fd);
}

// The state of `fd`, made for the socket it is now; null when that socket
// cannot be told (its state is then not kept).
FdState* stateOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return nullptr;
    }
    FdState& s = fdStates()[fd];
    if (s.dev != st.st_dev || s.ino != st.st_ino) {
        s = FdState();
        s.dev = st.st_dev;
        s.ino = st.st_ino;
    }
    return &s;
}

void keepPartial(int fd, Frame&& partial) {
    if (partial.empty()) {
        return;
    }
    std::lock_guard<std::mutex> g(fdMutex());
    if (FdState* s = stateOf(fd)) {
        s->partial = std::move(partial);
    }
}

void queueFrame(int fd, Frame&& f) {
    std::lock_guard<std::mutex> g(fdMutex());
    if (FdState* s = stateOf(fd)) {
        s->queued.push_back(std::move(f));
    }
}

// A frame kept for `fd` (when `queued` may be taken), or the part of one;
// false when there is neither.
bool takeKept(int fd, bool queued, Frame& whole, Frame& partial) {
    std::lock_guard<std::mutex> g(fdMutex());
    auto it = fdStates().find(fd);
    if (it == fdStates().end()) {
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
        fdStates().erase(it);  // kept for a socket that is gone
        return false;
    }
    bool got = false;
    if (queued && !it->second.queued.empty()) {
        whole = std::move(it->second.queued.front());
        it->second.queued.pop_front();
        got = true;
    } else {
        partial = std::move(it->second.partial);
        it->second.partial.clear();
    }
    if (it->second.queued.empty() && it->second.partial.empty()) {
        fdStates().erase(it);
    }
    return got;
}

Hal::Time::Duration afterMs(long ms) {
    return Hal::Time::now() + std::chrono::milliseconds(ms);
}

dravn_error_t ioStatus(int err) {
    return (err == EPIPE || err == ECONNRESET || err == ENOTCONN) ? DRAVN_E_CLOSED : DRAVN_E_IO;
}

// Reads one whole frame from `fd` by `deadline`, or takes one kept for it
// when `queued` may be taken (not by a control call, which keeps them).
dravn_error_t readFrame(int fd, bool queued, Hal::Time::Duration deadline, Frame& out) {
    Frame buf;
    if (takeKept(fd, queued, out, buf)) {
        return DRAVN_OK;
    }
    for (;;) {
        std::size_t want = DRAVN_FRAME_HEAD;
        if (buf.size() >= DRAVN_FRAME_HEAD) {
            long size = dravn_frame_size(buf.data(), buf.size());
            if (size < 0) {
                return DRAVN_E_FRAME;  // no frame of ours: the stream cannot be followed
            }
            want = static_cast<std::size_t>(size);
            if (buf.size() == want) {
                out = std::move(buf);
                return DRAVN_OK;
            }
        }
        int w = Hal::Time::waitReadyUntil(fd, POLLIN, deadline);
        if (w == 0) {
            keepPartial(fd, std::move(buf));
            return DRAVN_E_TIMEOUT;
        }
        if (w < 0) {
            int err = errno;
            keepPartial(fd, std::move(buf));
            errno = err;
            return DRAVN_E_IO;
        }
        std::size_t had = buf.size();
        buf.resize(want);
        ssize_t n = ::recv(fd, buf.data() + had, want - had, 0);
        if (n <= 0) {
            buf.resize(had);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            // The rest of a cut frame never comes once the peer has gone.
            return n == 0 ? DRAVN_E_CLOSED : ioStatus(errno);
        }
        buf.resize(had + static_cast<std::size_t>(n));
    }
}

dravn_error_t sendAll(int fd, const unsigned char* p, std::size_t n) {
    Hal::Time::Duration deadline = afterMs(DRAVN_RECEIVE_WAIT_MS);
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                int r = Hal::Time::waitReadyUntil(fd, POLLOUT, deadline);
                if (r == 0) {
                    return DRAVN_E_TIMEOUT;
                }
                if (r < 0) {
                    return DRAVN_E_IO;
                }
                continue;
            }
            return ioStatus(errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return DRAVN_OK;
}

dravn_error_t sendRecord(dravnmsg_t* m, int fd) {
    if (m->mode == kModeBuild && m->level != 0) {
        return DRAVN_E_NOT_OPEN;
    }
    writeHead(m);
    return sendAll(fd, m->data, DRAVN_FRAME_HEAD + m->length);
}

// Leaves a record whose receive failed empty, its message ended by `st`.
dravn_error_t failReceive(dravnmsg_t* m, dravn_error_t st) {
    loadBody(m, m->ident, DRAVN_FRAME_MESSAGE, 0, nullptr, 0);
    return endRead(m, st);
}

// One control call: the call frame, then its status.
dravn_error_t control(const char* fn, uint32_t call, const char* name, const uint32_t* words, int count, int fd) {
    if (name == nullptr || std::strlen(name) > DRAVN_MAX_NAME || fd < 0) {
        return DRAVN_E_ARGUMENT;
    }
    dravn_error_t st;
    if (failHere(fn, st)) {
        return st;
    }
    // The calls made here on the caller's behalf do not count for the test
    // switch: only the control call itself does.
    InsideLibrary inside;
    dravnmsg_t m;
    std::memset(&m, 0, sizeof m);
    if ((st = dravnmsg_wake(&m)) != DRAVN_OK) {
        dravnmsg_sleep(&m);
        return st;
    }
    m.frame_kind = DRAVN_FRAME_CALL;
    m.frame_code = call;
    st = dravnmsg_set_string_item(&m, 1, name);
    for (int i = 0; i < count && st == DRAVN_OK; ++i) {
        st = dravnmsg_set_ulong_item(&m, 2, words[i]);
    }
    uint32_t ident = m.ident;
    if (st == DRAVN_OK) {
        st = sendRecord(&m, fd);
    }
    dravnmsg_sleep(&m);
    if (st != DRAVN_OK) {
        return st;
    }
    Hal::Time::Duration deadline = afterMs(DRAVN_CONTROL_WAIT_MS);
    for (;;) {
        Frame f;
        if ((st = readFrame(fd, false, deadline, f)) != DRAVN_OK) {
            return st;
        }
        if (f[7] == DRAVN_FRAME_MESSAGE) {
            queueFrame(fd, std::move(f));
        } else if (f[7] == DRAVN_FRAME_STATUS && get32(f.data() + 8) == ident) {
            return get32(f.data() + 12);
        }
        // A status for an earlier call that gave up waiting is dropped.
    }
}

}  // namespace

extern "C" {

dravn_error_t dravnmsg_send(dravnmsg_t* msg, int fd) {
    if (msg == nullptr || fd < 0) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    dravn_error_t st;
    if (failHere("dravnmsg_send", st)) {
        return st;
    }
    return sendRecord(msg, fd);
}

dravn_error_t dravnmsg_receive(dravnmsg_t* msg, int fd) {
    if (msg == nullptr || fd < 0) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    dravn_error_t st;
    if (failHere("dravnmsg_receive", st)) {
        return failReceive(msg, st);
    }
    try {
        Hal::Time::Duration deadline = afterMs(DRAVN_RECEIVE_WAIT_MS);
        for (;;) {
            Frame f;
            if ((st = readFrame(fd, true, deadline, f)) != DRAVN_OK) {
                return failReceive(msg, st);
            }
            if (f[7] == DRAVN_FRAME_STATUS) {
                continue;  // the answer to a control call that gave up waiting
            }
            uint32_t blen = static_cast<uint32_t>(f.size() - DRAVN_FRAME_HEAD);
            if (f[7] != DRAVN_FRAME_MESSAGE || !bodyValid(f.data() + DRAVN_FRAME_HEAD, blen)) {
                return failReceive(msg, DRAVN_E_FRAME);
            }
            return loadBody(msg, get32(f.data() + 8), DRAVN_FRAME_MESSAGE, 0, f.data() + DRAVN_FRAME_HEAD, blen);
        }
    } catch (const std::bad_alloc&) {
        return failReceive(msg, DRAVN_E_NO_MEMORY);
    }
}

dravn_error_t dravn_local_connection_init(dravnSock_t* sock) {
    if (sock == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    sock->fd = -1;
    dravn_error_t st;
    if (failHere("dravn_local_connection_init", st)) {
        return st;
    }
    std::string path;
    try {
        path = Hal::rootedPath(DRAVN_LOCAL_PATH);
    } catch (const std::bad_alloc&) {
        return DRAVN_E_NO_MEMORY;
    }
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return DRAVN_E_CONNECT;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return DRAVN_E_IO;
    }
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return DRAVN_E_CONNECT;
    }
    // Only a daemon of root or of our own user may be taken for the
    // configuration daemon: anyone could have put a socket at that path.
    ucred cred;
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        (cred.uid != 0 && cred.uid != ::geteuid())) {
        ::close(fd);
        return DRAVN_E_PEER;
    }
    forget(fd);
    sock->fd = fd;
    sock->addr_len = static_cast<int>(sizeof addr);
    sock->local = 1;
    sock->flags = 0;
    return DRAVN_OK;
}

dravn_error_t Subscribe(const char* name, const dravn_subscription_t* words, dravnSock_t* sock) {
    if (words == nullptr || sock == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    try {
        if (sock->fd >= 0) {
            forget(sock->fd);
        }
        return control("Subscribe", DRAVN_CALL_SUBSCRIBE, name, words->word, 4, sock->fd);
    } catch (const std::bad_alloc&) {
        return DRAVN_E_NO_MEMORY;
    }
}

dravn_error_t Unsubscribe(const char* name, int fd) {
    try {
        return control("Unsubscribe", DRAVN_CALL_UNSUBSCRIBE, name, nullptr, 0, fd);
    } catch (const std::bad_alloc&) {
        return DRAVN_E_NO_MEMORY;
    }
}

dravn_error_t StartPublication(const char* name, uint32_t first, uint32_t second, dravnSock_t* sock) {
    if (sock == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    uint32_t words[2] = {first, second};
    try {
        return control("StartPublication", DRAVN_CALL_START_PUBLICATION, name, words, 2, sock->fd);
    } catch (const std::bad_alloc&) {
        return DRAVN_E_NO_MEMORY;
    }
}

dravn_error_t StopPublication(const char* name, int first, int second, int fd) {
    uint32_t words[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(second)};
    try {
        return control("StopPublication", DRAVN_CALL_STOP_PUBLICATION, name, words, 2, fd);
    } catch (const std::bad_alloc&) {
        return DRAVN_E_NO_MEMORY;
    }
}

}  // extern "C"
