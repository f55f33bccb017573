/*
 * Wraps one non-blocking socket in a small state machine: CLOSED, INITIALIZED after initialize,
 * then LISTENING via listen or CONNECTING/CONNECTED via connect, with accept handing out CONNECTED
 * sockets. Data moves mainly in check(): receive() and send() arm m_receiveBuffer and
 * m_sendBuffer, and the owner's poll loop, fed by fillPollFd, calls check() to read into the
 * receive buffer's trailer, finish a partial send and advance a pending connect. m_startTime is
 * shared by the connect and send timeouts: initialize, connect and send imprint it, and connecting
 * and check compare its age. cleanUp closes the descriptor and resets state, addresses, buffers
 * and counters; the destructor and initialize both call it.
 */
#include "msg/HalSocket_.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "msg/TesslLog_.h"

namespace {

short const kPollIn = POLLIN | POLLPRI | POLLERR | POLLHUP | POLLNVAL;               // 0x3B
// Connect interest waits for writability, which is how a non-blocking connect reports that it
// finished.
short const kPollConnect = POLLOUT | POLLERR | POLLHUP | POLLNVAL;                   // 0x3C
short const kPollInOut = POLLIN | POLLPRI | POLLOUT | POLLERR | POLLHUP | POLLNVAL;  // 0x3F

// Errors of accept() that concern one pending connection, not the listener.
bool isTransientAcceptError(int err) {
    // accept() treats these as true with no new socket, leaving the listener open.
    switch (err) {
        case ENETDOWN:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ECONNABORTED:
            return true;
        default:
            return false;
    }
}

// Adds O_NONBLOCK unless set; one line naming `where` and `address` on failure.
bool makeNonBlocking(int fd, char const* where, char const* address) {
    // Reads the current flags so O_NONBLOCK is added without dropping the others.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::%s(%s) fcntl(F_GETFL) failed with error(%d): %s", where, address, err,
                  strerror(err));
        return false;
    }
    if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::%s(%s) fcntl(F_SETFL) failed with error(%d): %s", where, address, err,
                  strerror(err));
        return false;
    }
    return true;
}

}  // namespace

HalSocket_::HalSocket_()
    : m_state(CLOSED),
      m_fd(-1),
      m_bytesToReceive(0),
      m_receiveOrMore(false),
      m_dataToBeSent(0),
      m_accepted(false),
      m_drained(false),
      m_peerUidKnown(false),
      m_peerUid(0) {}

HalSocket_::~HalSocket_() {
    cleanUp();
}

// Resetting m_fd stops later closes from closing a descriptor number that may have been reused.
void HalSocket_::closeDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Picks family and socket kind from the address type: UDP becomes a datagram socket, local and TCP
// stream sockets. On any failure the new descriptor is closed and false returned; on success the
// state is INITIALIZED and the result is that of imprinting m_startTime.
bool HalSocket_::initialize(HalSocketAddress_ const& localAddress) {
    int kind;
    int family;
    switch (localAddress.getType()) {
        case HalSocketAddress_::INET_TCP:
            family = AF_INET;
            kind = SOCK_STREAM;
            break;
        case HalSocketAddress_::INET_UDP:
            family = AF_INET;
            kind = SOCK_DGRAM;
            break;
        case HalSocketAddress_::LOCAL:
            family = AF_UNIX;
            kind = SOCK_STREAM;
            break;
        default:
            TESSL_LOG(3, "HalSocket_::initialize() invalid address type %d",
                      static_cast<int>(localAddress.getType()));
            return false;
    }
    // Runs only after the type is known to be valid, so a bad address leaves an existing socket
    // untouched.
    cleanUp();

    // Close-on-exec: the processes that host the library run shell commands,
    // which must not inherit the component's streams.
    m_fd = ::socket(family, kind | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::initialize(%s) socket() failed with error(%d): %s", localAddress.c_str(),
                  err, strerror(err));
        return false;
    }
    if (!makeNonBlocking(m_fd, "initialize", localAddress.c_str())) {
        closeDescriptor();
        return false;
    }
    int err = 0;
    m_localAddress = localAddress;

    // A wildcard address is not bound; the kernel chooses the local end when connect runs.
    if (!localAddress.isWildcard()) {
        int one = 1;
        // Failure here is only logged; binding is still attempted.
        if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) < 0) {
            err = errno;
            TESSL_LOG(4, "setsockopt(SOL_SOCKET, SO_REUSEADDR) on %s failed with error(%d): %s",
                      localAddress.c_str(), err, strerror(err));
        }
        bool local = localAddress.getType() == HalSocketAddress_::LOCAL;
        std::string path = localAddress.getLocalPath();
        if (local) {
            // A socket file left by an earlier run is replaced. Anything else
            // at the path is not ours to delete.
            struct stat st;
            // lstat, not stat, so a symbolic link at the path counts as a non-socket and is left
            // alone.
            if (::lstat(path.c_str(), &st) == 0) {
                if (!S_ISSOCK(st.st_mode)) {
                    TESSL_LOG(3, "HalSocket_::initialize() unlink(%s) failed with error(%d): %s",
                              path.c_str(), ENOTSOCK, "existing file is not a socket");
                    closeDescriptor();
                    return false;
                }
                if (::unlink(path.c_str()) < 0) {
                    err = errno;
                    TESSL_LOG(3, "HalSocket_::initialize() unlink(%s) failed with error(%d): %s",
                              path.c_str(), err, strerror(err));
                    closeDescriptor();
                    return false;
                }
            }
        }
        HalSockNativeAddr_ native;
        std::memset(&native, 0, sizeof(native));
        if (!localAddress.fillInNative(&native)) {
            closeDescriptor();
            return false;
        }
        // The length passed is the type's native size, the same number of bytes fillInNative
        // copied.
        if (::bind(m_fd, &native.sa, localAddress.getNativeLength()) < 0) {
            err = errno;
            TESSL_LOG(7, "HalSocket_::initialize() bind(%s) failed with error(%d): %s", localAddress.c_str(),
                      err, strerror(err));
            closeDescriptor();
            return false;
        }
        // Components of every user must reach a local listener.
        if (local && ::chmod(path.c_str(), 0777) < 0) {
            err = errno;
            TESSL_LOG(3, "HalSocket_::initialize(%s) chmod failed with error(%d): %s", path.c_str(), err,
                      strerror(err));
            closeDescriptor();
            return false;
        }
    }
    m_state = INITIALIZED;
    return m_startTime.imprint();
}

void HalSocket_::cleanUp() {
    closeDescriptor();
    // Only a listener removes its socket file; this test reads m_state and m_localAddress, so it
    // must run before they are reset below.
    if (m_state == LISTENING && m_localAddress.getType() == HalSocketAddress_::LOCAL) {
        std::string path = m_localAddress.getLocalPath();
        if (!path.empty() && ::unlink(path.c_str()) < 0) {
            int err = errno;
            TESSL_LOG(4, "HalSocket_::cleanUp() unlink(%s) failed with error(%d): %s", path.c_str(), err,
                      strerror(err));
        }
    }
    m_state = CLOSED;
    m_localAddress.initializeAsWildcard(HalSocketAddress_::UNSPECIFIED);
    m_peerAddress.initializeAsWildcard(HalSocketAddress_::UNSPECIFIED);
    m_receiveBuffer.reset();
    m_sendBuffer.reset();
    m_bytesToReceive = 0;
    m_dataToBeSent = 0;
    m_accepted = false;
    m_drained = false;
    m_peerUidKnown = false;
}

// Only an INITIALIZED socket may listen; on failure the state stays INITIALIZED.
bool HalSocket_::listen(unsigned int backlog) {
    if (m_state != INITIALIZED) {
        TESSL_LOG(3, "HalSocket_::listen() wrong state %d", static_cast<int>(m_state));
        return false;
    }
    if (::listen(m_fd, static_cast<int>(backlog)) < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::listen() listen(%s) failed with error(%d): %s", m_localAddress.c_str(), err,
                  strerror(err));
        return false;
    }
    m_state = LISTENING;
    return true;
}

// True with an empty sp_newSocket means nothing to accept now: not listening, no pending
// connection, or an error concerning only one connection. False means the listener itself failed.
// Every failure after accept4 closes the new descriptor here; on success the new socket owns it.
bool HalSocket_::accept(SP_HalSocket_& sp_newSocket) {
    sp_newSocket.reset();
    if (m_state != LISTENING) {
        return true;
    }
    HalSockNativeAddr_ native;
    std::memset(&native, 0, sizeof(native));
    socklen_t len = m_localAddress.getNativeLength();
    int fd = ::accept4(m_fd, &native.sa, &len, SOCK_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            return true;
        }
        if (isTransientAcceptError(err)) {
            TESSL_LOG(4, "accept(%s) returned with error(%d): %s", m_localAddress.c_str(), err,
                      strerror(err));
            return true;
        }
        TESSL_LOG(3, "HalSocket_::accept() accept(%s) failed with error(%d): %s", m_localAddress.c_str(), err,
                  strerror(err));
        return false;
    }
    // accept4 was given only SOCK_CLOEXEC, so non-blocking mode is set separately.
    if (!makeNonBlocking(fd, "accept", m_localAddress.c_str())) {
        ::close(fd);
        return false;
    }
    // nothrow new turns allocation failure into a null pointer, which is logged and returned as
    // false.
    SP_HalSocket_ sp(new (std::nothrow) HalSocket_());
    if (sp.isNull()) {
        TESSL_LOG(3, "HalSocket_::accept() Can't create halSocket_");
        ::close(fd);
        return false;
    }
    if (!sp->accepted(fd, m_localAddress.getType())) {
        ::close(fd);
        return false;
    }
    sp_newSocket = sp;
    return true;
}

// Only stream types accept connections, so UDP is refused. Both addresses are read and converted
// before this object changes, so a failure leaves it as it was and accept() closes fd.
bool HalSocket_::accepted(int fd, HalSocketAddress_::AddressType_ type) {
    if (type != HalSocketAddress_::LOCAL && type != HalSocketAddress_::INET_TCP) {
        TESSL_LOG(3, "HalSocket_::accepted() invalid address type %d", static_cast<int>(type));
        return false;
    }
    HalSockNativeAddr_ localNative;
    HalSockNativeAddr_ peerNative;
    std::memset(&localNative, 0, sizeof(localNative));
    std::memset(&peerNative, 0, sizeof(peerNative));
    // The full union size is offered so any family's address fits.
    socklen_t len = sizeof(localNative);
    if (::getsockname(fd, &localNative.sa, &len) < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::accepted() getsockname() failed with error(%d): %s", err, strerror(err));
        return false;
    }
    len = sizeof(peerNative);
    if (::getpeername(fd, &peerNative.sa, &len) < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::accepted() getpeername() failed with error(%d): %s", err, strerror(err));
        return false;
    }
    HalSocketAddress_ local;
    HalSocketAddress_ peer;
    bool ok;
    if (type == HalSocketAddress_::LOCAL) {
        ok = local.extractFromNative(&localNative.un) && peer.extractFromNative(&peerNative.un);
    } else {
        ok = local.extractFromNative(&localNative.in, false) && peer.extractFromNative(&peerNative.in, false);
    }
    if (!ok) {
        return false;
    }
    // Any descriptor this object held is closed before it takes fd.
    closeDescriptor();
    m_fd = fd;
    m_localAddress = local;
    m_peerAddress = peer;
    m_receiveBuffer.reset();
    m_sendBuffer.reset();
    m_bytesToReceive = 0;
    m_dataToBeSent = 0;
    m_drained = false;
    m_state = CONNECTED;
    m_accepted = true;
    notePeerCredentials();
    return true;
}

// Records the peer's user id for local sockets through SO_PEERCRED; for other types, or if the
// call fails or returns a short reply, getPeerUid returns false.
void HalSocket_::notePeerCredentials() {
    m_peerUidKnown = false;
    if (m_fd < 0 || m_localAddress.getType() != HalSocketAddress_::LOCAL) {
        return;
    }
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred)) {
        m_peerUid = cred.uid;
        m_peerUidKnown = true;
    }
}

bool HalSocket_::getPeerUid(uid_t& uid) const {
    if (!m_peerUidKnown) {
        return false;
    }
    uid = m_peerUid;
    return true;
}

// Calling connect again for the peer already in progress or connected returns true, while a
// different peer fails. Only INITIALIZED starts a connect. Peers are compared by their text names.
bool HalSocket_::connect(HalSocketAddress_ const& peerAddress) {
    switch (m_state) {
        case CONNECTING:
            if (peerAddress.getRealName() == m_peerAddress.getRealName()) {
                TESSL_LOG(4, "Socket is connecting to %s", peerAddress.c_str());
                return true;
            }
            TESSL_LOG(3, "HalSocket_::connect(%s) failed because it's connecting to %s", peerAddress.c_str(),
                      m_peerAddress.c_str());
            return false;
        case CONNECTED:
            if (peerAddress.getRealName() == m_peerAddress.getRealName()) {
                TESSL_LOG(4, "Socket is already connected to %s", peerAddress.c_str());
                return true;
            }
            TESSL_LOG(3, "HalSocket_::connect(%s) failed because it's already connected to %s",
                      peerAddress.c_str(), m_peerAddress.c_str());
            return false;
        case INITIALIZED:
            break;
        default:
            TESSL_LOG(3, "HalSocket_::connect(%s) failed because of the wrong state %d", peerAddress.c_str(),
                      static_cast<int>(m_state));
            return false;
    }
    m_peerAddress = peerAddress;
    HalSockNativeAddr_ native;
    std::memset(&native, 0, sizeof(native));
    if (!m_peerAddress.fillInNative(&native)) {
        return false;
    }
    // An immediate success goes straight to CONNECTED and reads the peer's credentials.
    if (::connect(m_fd, &native.sa, m_peerAddress.getNativeLength()) == 0) {
        m_state = CONNECTED;
        notePeerCredentials();
        return true;
    }
    int err = errno;
    // The non-blocking connect goes on in the background; the imprint starts the timeout that
    // connecting() checks.
    if (err == EINPROGRESS || err == EALREADY) {
        m_state = CONNECTING;
        return m_startTime.imprint();
    }
    TESSL_LOG(7, "HalSocket_::connect(%s) failed with error(%d): %s", peerAddress.c_str(), err,
              strerror(err));
    return false;
}

// Advances a pending connect for check(). Returns true while still in progress or once connected;
// returns false with state CLOSED on an error, or when the attempt's age exceeds
// kConnectTimeoutSec (an age equal to the limit still waits). Reading SO_ERROR also clears it.
bool HalSocket_::connecting() {
    int pending = 0;
    socklen_t len = sizeof(pending);
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &len) < 0) {
        int err = errno;
        TESSL_LOG(3, "HalSocket_::connecting(%s) getsockopt() failed with error(%d): %s",
                  m_peerAddress.c_str(), err, strerror(err));
        m_state = CLOSED;
        return false;
    }
    if (pending == 0) {
        // SO_ERROR is 0 both for a finished connect and for one still under
        // way; only a writable descriptor with a peer is connected.
        struct pollfd pfd = {m_fd, POLLOUT, 0};
        if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT) != 0) {
            m_state = CONNECTED;
            notePeerCredentials();
            return true;
        }
        // Not yet writable is treated as still in progress, so the timeout below applies.
        pending = EINPROGRESS;
    }
    if (pending == EINPROGRESS || pending == EALREADY) {
        unsigned long age = m_startTime.getAgeInSec();
        if (age <= kConnectTimeoutSec) {
            return true;
        }
        TESSL_LOG(3, "Attempt to connect to %s timed out after %u seconds", m_peerAddress.c_str(),
                  static_cast<unsigned>(age));
        m_state = CLOSED;
        return false;
    }
    TESSL_LOG(7, "HalSocket_::connecting(%s) async failure with error(%d): %s", m_peerAddress.c_str(),
              pending, strerror(pending));
    m_state = CLOSED;
    return false;
}

// Writes at most one pollfd entry and points p_next past what it wrote: INITIALIZED writes none
// and p_next stays at p_pollFd, so a caller can fill an array by chaining p_next. CONNECTED asks
// for output only when the caller wants it or isSendDataPending reports data.
bool HalSocket_::fillPollFd(bool wantsOutput, struct pollfd* p_pollFd, struct pollfd*& p_next) const {
    p_next = p_pollFd;
    if (p_pollFd == nullptr) {
        TESSL_LOG(3, "HalSocket_::fillPollFd() null p_pollFd");
        return false;
    }
    short events;
    switch (m_state) {
        case INITIALIZED:
            return true;
        case LISTENING:
            events = kPollIn;
            break;
        case CONNECTING:
            events = kPollConnect;
            break;
        case CONNECTED:
            events = (wantsOutput || isSendDataPending()) ? kPollInOut : kPollIn;
            break;
        default:
            TESSL_LOG(3, "HalSocket_::fillPollFd() failed because of the wrong state %d",
                      static_cast<int>(m_state));
            return false;
    }
    p_pollFd->fd = m_fd;
    p_pollFd->events = events;
    p_pollFd->revents = 0;
    p_next = p_pollFd + 1;
    return true;
}

// One I/O step after poll. Returns false when the socket failed or the peer closed, true
// otherwise, with sp_received set only when an armed receive completed. In CONNECTING it only
// advances the connect, and no data moves in that call.
bool HalSocket_::check(libkarst::SP_BasicBuffer_& sp_received, bool skipDrainedRead) {
    sp_received.reset();
    switch (m_state) {
        case LISTENING:
            TESSL_LOG(3, "HalSocket_::check() Shouldn't call check() in listening mode");
            return false;
        case INITIALIZED:
            return true;
        case CONNECTING:
            return connecting();
        case CONNECTED:
            break;
        default:
            TESSL_LOG(3, "HalSocket_::check() failed because of the wrong state %d",
                      static_cast<int>(m_state));
            return false;
    }

    // Receive part.
    if (m_receiveBuffer.isNull() || m_bytesToReceive == 0) {
        return true;
    }
    // The receive is capped to what still fits: with 50 bytes of trailer room and 80 wanted, only
    // 50 are read.
    unsigned int room = m_receiveBuffer->getTrailerRoom();
    if (room < m_bytesToReceive) {
        m_bytesToReceive = room;
    }
    // skipDrainedRead lets a caller skip the read when the previous one returned less than it
    // asked for.
    if (m_bytesToReceive > 0 && !(skipDrainedRead && m_drained)) {
        unsigned char* tail = m_receiveBuffer->getData() + m_receiveBuffer->getDataLength();
        // In orMore mode up to the whole trailer room is read at once, so more than the requested
        // count can arrive.
        unsigned int asked = m_receiveOrMore ? room : m_bytesToReceive;
        ssize_t got = ::recv(m_fd, tail, asked, 0);
        if (got < 0) {
            int err = errno;
            if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
                TESSL_LOG(7, "HalSocket_::check() recv(%s) failed with error(%d): %s", m_peerAddress.c_str(),
                          err, strerror(err));
                return false;
            }
            got = 0;
        } else if (got == 0) {
            closeDescriptor();
            return false;
        }
        // Example: asked 100, got 40, so m_drained becomes true and, without orMore, 60 bytes
        // remain; with orMore and 10 requested, the 40 bytes complete the receive.
        m_drained = static_cast<unsigned int>(got) < asked;
        if (!m_receiveBuffer->extendDataIntoTrailer(static_cast<int>(got))) {
            return false;
        }
        // min keeps the count from wrapping when orMore read more than was requested.
        m_bytesToReceive -= std::min(static_cast<uint32_t>(got), m_bytesToReceive);
    }
    // A completed buffer goes to the caller, and the slot is freed for the next receive().
    if (m_bytesToReceive == 0) {
        sp_received = m_receiveBuffer;
        m_receiveBuffer.reset();
    }

    // Send part.
    if (m_dataToBeSent == 0) {
        m_sendBuffer.reset();
        return true;
    }
    if (m_sendBuffer.isNull()) {
        return true;
    }
    unsigned int dataLength = m_sendBuffer->getDataLength();
    if (m_dataToBeSent > dataLength) {
        TESSL_LOG(4, "HalSocket_::check() m_dataToBeSent=%d is greater than dataLength()=%d",
                  static_cast<int>(m_dataToBeSent), static_cast<int>(dataLength));
        m_dataToBeSent = dataLength;
    }
    // Unsent bytes are the tail of the data area: with 100 bytes and 70 unsent, sending resumes at
    // offset 30.
    unsigned char const* from = m_sendBuffer->getData() + (dataLength - m_dataToBeSent);
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal.
    ssize_t sent = ::send(m_fd, from, m_dataToBeSent, MSG_NOSIGNAL);
    if (sent < 0) {
        int err = errno;
        if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
            TESSL_LOG(3, "HalSocket_::send(%s) failed with error(%d): %s", m_peerAddress.c_str(), err,
                      strerror(err));
            return false;
        }
        sent = 0;
    }
    if (static_cast<uint32_t>(sent) >= m_dataToBeSent) {
        m_dataToBeSent = 0;
        m_sendBuffer.reset();
        return true;
    }
    m_dataToBeSent -= static_cast<uint32_t>(sent);
    // The timeout counts from the imprint in send(), so it covers the whole message and is checked
    // only while bytes remain.
    unsigned long age = m_startTime.getAgeInSec();
    if (age <= kSendTimeoutSec) {
        return true;
    }
    TESSL_LOG(3, "Attempt to send %u bytes to %s timed out after %u seconds",
              static_cast<unsigned>(m_dataToBeSent), m_peerAddress.c_str(), static_cast<unsigned>(age));
    return false;
}

// Arms a receive; nothing is read until check(), which appends after the buffer's existing data. A
// receive still pending is dropped, and count is cut to the trailer room, so asking for 200 with
// 128 free gives 128.
bool HalSocket_::receive(unsigned int count, libkarst::SP_BasicBuffer_ sp_buffer, bool orMore) {
    if (sp_buffer.isNull()) {
        TESSL_LOG(3, "HalSocket_::receive() null sp_buffer");
        return false;
    }
    if (!m_receiveBuffer.isNull()) {
        TESSL_LOG(4, "HalSocket_::receive() discard pending receive buffer");
        m_receiveBuffer.reset();
    }
    unsigned int room = sp_buffer->getTrailerRoom();
    if (count > room) {
        TESSL_LOG(4, "HalSocket_::receive() requested data size %d is greater than free space %d",
                  static_cast<int>(count), static_cast<int>(room));
        count = room;
    }
    m_bytesToReceive = count;
    m_receiveOrMore = orMore;
    m_receiveBuffer = sp_buffer;
    return true;
}

// Tries to send the whole data area at once. SEND_BUSY when not connected or a previous send is
// still pending; SEND_DONE when everything went out or the rest was left for check(); SEND_FAILED
// on a null buffer, a hard error or a zero-byte send. An empty buffer counts as done without a
// call.
HalSocket_::SendResult_ HalSocket_::send(libkarst::SP_BasicBuffer_ sp_buffer) {
    if (sp_buffer.isNull()) {
        TESSL_LOG(3, "HalSocket_::send() null sp_buffer");
        return SEND_FAILED;
    }
    if (m_state != CONNECTED || !m_sendBuffer.isNull()) {
        return SEND_BUSY;
    }
    unsigned int length = sp_buffer->getDataLength();
    if (length == 0) {
        TESSL_LOG(4, "HalSocket_::send() nothing to send");
        return SEND_DONE;
    }
    // Set before the send call so a partial send leaves its remainder in place for check().
    m_sendBuffer = sp_buffer;
    m_dataToBeSent = length;
    // This imprint starts the send timeout that check() measures.
    if (!m_startTime.imprint()) {
        return SEND_FAILED;
    }
    ssize_t sent = ::send(m_fd, sp_buffer->getData(), length, MSG_NOSIGNAL);
    if (sent < 0) {
        int err = errno;
        if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
            TESSL_LOG(7, "send(to %s) failed with error(%d): %s", m_peerAddress.c_str(), err, strerror(err));
            return SEND_FAILED;
        }
        sent = 0;
    } else if (sent == 0) {
        TESSL_LOG(4, "send(to %s) failed due to closed socket", m_peerAddress.c_str());
        return SEND_FAILED;
    }
    // Partial send: of 100 bytes with 30 sent, 70 stay pending, and check() resumes at offset 30.
    if (static_cast<uint32_t>(sent) < length) {
        m_dataToBeSent -= static_cast<uint32_t>(sent);
        return SEND_DONE;
    }
    m_sendBuffer.reset();
    m_dataToBeSent = 0;
    return SEND_DONE;
}
