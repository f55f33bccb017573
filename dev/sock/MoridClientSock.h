#ifndef HAL_DEV_SOCK_MORIDCLIENTSOCK_H
#define HAL_DEV_SOCK_MORIDCLIENTSOCK_H

#include <cstddef>
#include <string>
#include <vector>

#include "dev/sock/CanUdp.h"
#include "dev/sock/DaemonSock.h"
#include "dev/sock/MoridClientSockErr.h"
#include "dev/sock/MoridPktHdr.h"
#include "dev/sock/PktLenErr.h"

// The client end of the CAN daemon: a Unix-domain datagram socket bound to a
// path of its own, sending to the daemon's server socket. Only datagrams whose
// sender is the server socket are taken. Every wait is measured on the
// project's clock. One thread at a time; the CAN PIC command device
// serialises its users.
class MoridClientSock {
public:
    // Seconds of the wait for a reply; silence after which unsolicited data is
    // registered for again, and the pause after a failed registration or
    // receive.
    static constexpr int kReplyWaitSec = 5;
    static constexpr int kUnsSilenceSec = 20;
    static constexpr int kUnsRetrySec = 2;

    // Binds to `clientPath` (rooted), replacing whatever file is there.
    explicit MoridClientSock(const std::string& clientPath);
    ~MoridClientSock();
    MoridClientSock(const MoridClientSock&) = delete;
    MoridClientSock& operator=(const MoridClientSock&) = delete;

    // Closes the socket and removes its file; the object is then only
    // destroyed.
    void close();

    // `text` followed by both paths and the current system error.
    std::string errnoerr(const std::string& text) const;

    // One datagram to the daemon; returns the bytes sent.
    std::size_t socksend(const void* buf, std::size_t len);
    std::size_t socksend(const std::vector<unsigned char>& buf);
    std::size_t socksend(const std::string& buf);

    // Waits at most the given time (without limit when both are 0) for one
    // datagram from the daemon; `buf` is empty when none came.
    void sockrecv(std::vector<unsigned char>& buf, int sec, int usec);

    // Takes one datagram from the daemon that is already waiting, without
    // waiting; false (and `buf` empty) when there is none.
    bool takeWaiting(std::vector<unsigned char>& buf);

    // Sends the header and the frame's head and data bytes (or the payload),
    // then waits up to 5 s for the reply. Returns the reply's size, 0 when
    // none came. A frame naming more than 8 data bytes is refused unsent.
    unsigned int sendcmd(morid::MoridPktHdr& hdr, morid::CanUdp frame, std::vector<unsigned char>& reply);
    unsigned int sendcmd(morid::MoridPktHdr& hdr, std::vector<unsigned char>& data,
                         std::vector<unsigned char>& reply);

    // Registers `path` (sent as given), or this socket's own path, for the
    // unsolicited data of `bus` and `port`; true, or throws.
    bool regunsdata(const std::string& path, int bus, int port);
    bool regunsdata(int bus, int port);

    // The next unsolicited datagram: registers first, again after 20 s of
    // silence, and retries every 2 s after any failure.
    void sockrecvuns(std::vector<unsigned char>& buf, int bus, int port);

    // The daemon header at the start of a received datagram.
    static morid::MoridPktHdr gethdr(const std::vector<unsigned char>& pkt);

    const std::string& getServerAddr() const { return serverAddr; }
    const std::string& getClientAddr() const { return clientAddr; }
    int getSockFd() const { return sockFd; }

private:
    // One wait for a datagram from the daemon, foreign senders dropped.
    Hal::DaemonSock::Recv recvOne(std::vector<unsigned char>& buf, const Hal::DaemonSock::Deadline& deadline);
    unsigned int exchange(const std::vector<unsigned char>& datagram, std::vector<unsigned char>& reply);

    std::string serverAddr;
    std::string clientAddr;
    int sockFd = -1;
    bool unsRegPending = true;
};

#endif
