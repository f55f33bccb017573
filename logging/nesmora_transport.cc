// Per-thread channels to the loopback collectors, and the sockets under them.
#include "logging/nesmora_transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// One open endpoint: the descriptor, the transport it was opened with and the destination in
// network byte order. A UDP endpoint borrows the thread's shared descriptor, so fd belongs to the
// endpoint only for TCP.
struct nesmora_socket {
    int fd;
    int transport;
    struct sockaddr_in addr;
};

// Holds the framing protocol and the prefix text put in front of every message sent through the
// handle. The prefix buffer belongs to the handle and is freed by nesmora_hsl_close.
struct nesmora_hsl_handle {
    int protocol;
    nesmora_buf_t* prefix;
};

namespace {

// How long opening a TCP channel may wait for the loopback handshake.
constexpr int kConnectWaitMs = 1000;

// All UDP channels of a thread send through one socket, kept for the
// thread's life.
struct SharedUdp {
    // Stays -1 until the first UDP channel of the thread opens. sharedUdpSocket creates the socket
    // lazily and retries on its next call if creation failed.
    int fd = -1;
    ~SharedUdp() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};
// The destructor runs at thread exit, and it is the only place the shared UDP descriptor is
// closed, because nesmora_socket_close leaves UDP descriptors open.
thread_local SharedUdp t_udp;

// One logical channel: the settings used to reopen it, its socket (null until opened, or after a
// fatal error or a hangup) and at most one message that could not be sent yet.
struct Channel {
    nesmora_socket_settings_t settings;
    nesmora_socket_t* socket;
    nesmora_buf_t* pending;
};

struct Channels {
    Channel ch[3];
    // Entries follow enum nesmora_channel, so channel n lives at ch[n - 1]. Kind 0 selects IPv4,
    // and addresses are in host byte order as the settings require.
    Channels()
        : ch{{{0, NESMORA_TRANSPORT_UDP, INADDR_LOOPBACK, 514}, nullptr, nullptr},
             {{0, NESMORA_TRANSPORT_TCP, INADDR_LOOPBACK, 6889}, nullptr, nullptr},
             {{0, NESMORA_TRANSPORT_UDP, 0x7f0101feu /* 127.1.1.254 */, 60911}, nullptr, nullptr}} {}
    // At thread exit this closes each TCP socket and frees any pending message, so a message still
    // undelivered at that point is dropped.
    ~Channels() {
        for (Channel& c : ch) {
            nesmora_socket_close(&c.socket);
            nesmora_buf_free(&c.pending);
        }
    }
};
thread_local Channels t_channels;

// Only SYSLOG (1) through HSL (3) are accepted. For example, channel 2 maps to ch[1], the TCP
// file-log channel, while 0 or 4 give null.
Channel* channelOf(int channel) {
    if (channel < NESMORA_CHANNEL_SYSLOG || channel > NESMORA_CHANNEL_HSL) {
        return nullptr;
    }
    return &t_channels.ch[channel - 1];
}

int sharedUdpSocket() {
    // The socket is non-blocking so that sendto never stalls the logging thread.
    if (t_udp.fd < 0) {
        t_udp.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    return t_udp.fd;
}

// A collector that closed its end is noticed before the next line is written
// into a connection that would swallow it.
bool peerHungUp(const nesmora_socket_t* s) {
    if (s->transport != NESMORA_TRANSPORT_TCP) {
        return false;
    }
    // A zero timeout makes this a snapshot of the current state. Readable data alone does not
    // count as a hangup; only the hangup and error bits in revents do.
    struct pollfd p = {s->fd, POLLIN | POLLRDHUP, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    // A poll error returns false, which leaves the socket in place so that the next send can
    // report the problem.
    return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Tries to deliver the channel's held message, and frees the copy once it goes out so new messages
// may follow. On a fatal error the socket is dropped, and the next nesmora_local_accepting reopens
// it and resends the same bytes, already trimmed by any partial send.
bool sendPending(Channel* c) {
    bool fatal = false;
    if (nesmora_socket_send(c->socket, c->pending, &fatal)) {
        nesmora_buf_free(&c->pending);
        return true;
    }
    if (fatal) {
        nesmora_socket_close(&c->socket);
    }
    return false;
}

}  // namespace

extern "C" {

bool nesmora_socket_open(const nesmora_socket_settings_t* settings, nesmora_socket_t** socket) {
    if (settings == nullptr || socket == nullptr || settings->kind != 0 ||
        (settings->transport != NESMORA_TRANSPORT_TCP && settings->transport != NESMORA_TRANSPORT_UDP)) {
        return false;
    }
    auto* s = static_cast<nesmora_socket_t*>(std::calloc(1, sizeof(nesmora_socket_t)));
    if (s == nullptr) {
        return false;
    }
    s->transport = settings->transport;
    s->addr.sin_family = AF_INET;
    // The settings hold the address in host order, but sockaddr_in needs network order. For
    // example, 0x7f000001 becomes the bytes 7f 00 00 01.
    s->addr.sin_addr.s_addr = htonl(settings->address);
    s->addr.sin_port = htons(settings->port);
    if (settings->transport == NESMORA_TRANSPORT_UDP) {
        // UDP needs no connect, because every sendto names the destination. That is why all UDP
        // channels of a thread can share one descriptor.
        s->fd = sharedUdpSocket();
        if (s->fd < 0) {
            std::free(s);
            return false;
        }
        *socket = s;
        return true;
    }
    // Because the socket is non-blocking, connect may return EINPROGRESS; the handshake is then
    // awaited below for at most kConnectWaitMs.
    s->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = s->fd >= 0;
    if (ok && ::connect(s->fd, reinterpret_cast<struct sockaddr*>(&s->addr), sizeof(s->addr)) != 0) {
        ok = false;
        if (errno == EINPROGRESS) {
            struct pollfd p = {s->fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof(err);
            // POLLOUT signals that the handshake has finished, and SO_ERROR holds its outcome.
            // That value is copied into errno so that perror names the real cause; a poll timeout
            // or poll failure is reported as ETIMEDOUT.
            if (::poll(&p, 1, kConnectWaitMs) == 1 &&
                ::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0) {
                errno = err;
                ok = err == 0;
            } else {
                errno = ETIMEDOUT;
            }
        }
    }
    if (!ok) {
        std::perror("TCP socket open failed");
        const uint32_t a = settings->address;
        std::printf("Socket error connecting to %d.%d.%d.%d:%d\n", static_cast<int>(a >> 24),
                    static_cast<int>((a >> 16) & 0xff), static_cast<int>((a >> 8) & 0xff),
                    static_cast<int>(a & 0xff), static_cast<int>(settings->port));
        std::fflush(stdout);
        if (s->fd >= 0) {
            ::close(s->fd);
        }
        std::free(s);
        return false;
    }
    *socket = s;
    return true;
}

bool nesmora_socket_send(nesmora_socket_t* socket, nesmora_buf_t* buffer, bool* fatal) {
    // The dummy lets callers pass a null fatal pointer; the flag still starts out false on every
    // call.
    bool dummy = false;
    bool& isFatal = fatal != nullptr ? *fatal : dummy;
    isFatal = false;
    if (socket == nullptr || buffer == nullptr) {
        return false;
    }
    ssize_t n;
    size_t total = buffer->length;
    if (socket->transport == NESMORA_TRANSPORT_TCP) {
        // length itself is left unchanged, so a resend writes the newline again after whatever
        // bytes remain. For example, with length 10 the total is 11; if 4 bytes go out, length
        // becomes 6, and the resend puts the newline at data[6] and sends 7 bytes.
        buffer->data[buffer->length] = '\n';  // in the spare bytes
        total += 1;
        do {
            n = ::send(socket->fd, buffer->data, total, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
    } else {
        do {
            n = ::sendto(socket->fd, buffer->data, total, MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const struct sockaddr*>(&socket->addr), sizeof(socket->addr));
        } while (n < 0 && errno == EINTR);
    }
    if (n >= 0 && static_cast<size_t>(n) == total) {
        return true;
    }
    if (n >= 0) {
        // Part of the line went out: keep only the rest, so that a resend
        // completes it instead of repeating its start.
        const size_t sent = static_cast<size_t>(n);
        std::memmove(buffer->data, buffer->data + sent, buffer->length - sent);
        buffer->length -= sent;
        // A partial send is reported as EAGAIN so that the caller treats it as transient and never
        // mistakes it for EMSGSIZE.
        errno = EAGAIN;
        return false;
    }
    // perror may change errno, so the send error is saved and restored for callers that test errno
    // afterwards.
    const int err = errno;
    std::perror("nesmora_socket_send: error writing");
    errno = err;
    // Out of room in the socket buffer or in memory is treated as transient, so the socket is
    // kept; any other error marks it unusable.
    isFatal = !(err == EAGAIN || err == EWOULDBLOCK || err == ENOMEM || err == ENOBUFS);
    return false;
}

void nesmora_socket_close(nesmora_socket_t** socket) {
    if (socket == nullptr || *socket == nullptr) {
        return;
    }
    // A UDP descriptor is the thread's shared one and must stay open for the other UDP channels.
    if ((*socket)->transport == NESMORA_TRANSPORT_TCP && (*socket)->fd >= 0) {
        ::close((*socket)->fd);
    }
    std::free(*socket);
    *socket = nullptr;
}

// The order matters: drop a hung-up socket, reopen if needed, then flush the held message. This
// returns false while a message is still held, so a new message never overtakes an older one.
bool nesmora_local_accepting(int channel) {
    Channel* c = channelOf(channel);
    if (c == nullptr) {
        return false;
    }
    if (c->socket != nullptr && peerHungUp(c->socket)) {
        nesmora_socket_close(&c->socket);
    }
    if (c->socket == nullptr && !nesmora_socket_open(&c->settings, &c->socket)) {
        return false;
    }
    if (c->pending != nullptr && !sendPending(c)) {
        return false;
    }
    return true;
}

bool nesmora_local_send(int channel, nesmora_buf_t* buffer) {
    Channel* c = channelOf(channel);
    // The accepting check may have just delivered the held message. If a message is still held at
    // this point, its delivery failed again, and the new message is refused rather than replacing
    // it.
    if (c == nullptr || buffer == nullptr || !nesmora_local_accepting(channel) || c->pending != nullptr) {
        return false;
    }
    bool fatal = false;
    if (nesmora_socket_send(c->socket, buffer, &fatal)) {
        return true;
    }
    if (errno == EMSGSIZE) {
        // Too large for one datagram: it can never go out, so it must not
        // block the channel as its pending message.
        return false;
    }
    if (fatal) {
        nesmora_socket_close(&c->socket);
    }
    // The caller keeps ownership of buffer, so the channel stores its own copy. True here means
    // the copy was stored for a later nesmora_local_accepting to send, even when the socket was
    // just closed as fatal.
    if (!nesmora_buf_init(&c->pending)) {
        return false;
    }
    if (!nesmora_buf_append_buf(c->pending, buffer)) {
        nesmora_buf_free(&c->pending);
        return false;
    }
    return true;
}

bool nesmora_hsl_open(const char* pool, int protocol, nesmora_hsl_handle_t** handle) {
    if (handle == nullptr) {
        return false;
    }
    *handle = nullptr;
    if (pool == nullptr || (protocol != NESMORA_TRANSPORT_TCP && protocol != NESMORA_TRANSPORT_UDP)) {
        return false;
    }
    auto* h = static_cast<nesmora_hsl_handle_t*>(std::calloc(1, sizeof(nesmora_hsl_handle_t)));
    if (h == nullptr) {
        return false;
    }
    h->protocol = protocol;
    // The prefix is the tag, the pool and a space; for example, pool "web" over UDP gives "Uweb ".
    const char* tag = protocol == NESMORA_TRANSPORT_TCP ? "T" : "U";
    if (!nesmora_buf_init(&h->prefix) || !nesmora_buf_append(h->prefix, tag, 1) ||
        !nesmora_buf_append(h->prefix, pool, std::strlen(pool)) || !nesmora_buf_append(h->prefix, " ", 1)) {
        nesmora_buf_free(&h->prefix);
        std::free(h);
        return false;
    }
    *handle = h;
    return true;
}

bool nesmora_hsl_send(nesmora_hsl_handle_t* handle, const nesmora_buf_t* buffer) {
    if (handle == nullptr || buffer == nullptr) {
        return false;
    }
    nesmora_buf_t* out = nullptr;
    // The message is built in a fresh buffer, so the caller's buffer stays untouched. The newline
    // is added for TCP framing, but the HSL channel itself is UDP, so the whole text leaves as one
    // datagram.
    bool ok = nesmora_buf_init(&out) && nesmora_buf_append_buf(out, handle->prefix) &&
              nesmora_buf_append_buf(out, buffer) &&
              (handle->protocol != NESMORA_TRANSPORT_TCP || nesmora_buf_append(out, "\n", 1)) &&
              nesmora_local_send(NESMORA_CHANNEL_HSL, out);
    // out is freed on every path; if sending failed, the channel already holds its own copy.
    nesmora_buf_free(&out);
    return ok;
}

void nesmora_hsl_close(nesmora_hsl_handle_t** handle) {
    if (handle == nullptr || *handle == nullptr) {
        return;
    }
    nesmora_buf_free(&(*handle)->prefix);
    std::free(*handle);
    *handle = nullptr;
}

}  // extern "C"
