#ifndef HAL_DEV_SOCK_TRELLDCLIENTSOCK_H
#define HAL_DEV_SOCK_TRELLDCLIENTSOCK_H

#include <cstddef>
#include <string>
#include <vector>

#include "dev/sock/DaemonSock.h"
#include "dev/sock/LopUdp.h"
#include "dev/sock/TrelldClientSockErr.h"
#include "dev/sock/TrelldPktHdr.h"
#include "dev/sock/TrelldPktLenErr.h"

// The client end of the LOP daemon: a Unix-domain datagram socket bound to a
// path of its own, sending to the daemon's server socket. Only datagrams whose
// sender is the server socket are taken. Every wait is measured on the
// project's clock. One thread at a time; the LOP command device serialises
// its users.
class TrelldClientSock {
public:
    // Seconds of each wait for a reply, and how many datagrams a LOP command
    // looks at for its reply.
    static constexpr int kReplyWaitSec = 3;
    static constexpr int kMatchTries = 11;
    // Silence after which unsolicited data is registered for again, and the
    // pause after a failed registration or receive.
    static constexpr int kUnsSilenceSec = 20;
    static constexpr int kUnsRetrySec = 2;

    // Binds to `clientPath` (rooted), replacing whatever file is there.
    explicit TrelldClientSock(const std::string& clientPath);
    ~TrelldClientSock();
    TrelldClientSock(const TrelldClientSock&) = delete;
    TrelldClientSock& operator=(const TrelldClientSock&) = delete;

    // Closes the socket and removes its file; the object is then only
    // destroyed.
    void close();

    // `text` followed by both paths and the current system error.
    std::string errnoerr(const std::string& text) const;

    // One datagram to the daemon; returns the bytes sent.
    std::size_t socksend(const void* data, std::size_t length);
    std::size_t socksend(const std::vector<unsigned char>& data);
    std::size_t socksend(const std::string& data);

    // Waits at most the given time (without limit when both are 0) for one
    // datagram from the daemon; `buffer` is empty when none came.
    void sockrecv(std::vector<unsigned char>& buffer, int seconds, int microseconds);

    // Sends the header and the payload; a LOP command then waits for its
    // matching reply, anything else for the first datagram within 3 s.
    // Returns the reply's size.
    unsigned int sendcmd(morid::TrelldPktHdr& header, std::vector<unsigned char>& payload,
                         std::vector<unsigned char>& reply);

    // Receives until the reply to `request` arrives; throws when a wait ends
    // empty or the eleventh datagram does not match either.
    void sockrecvLopCmdMatch(morid::TrelldPktHdr& header, const morid::LopUdp& request,
                             std::vector<unsigned char>& reply);

    // The LOP command in a received datagram, after its length tests.
    static morid::LopUdp getrcvpkt(const std::vector<unsigned char>& datagram);

    // Registers `path` (sent as given) for the unsolicited data of `objIds`.
    bool regunssensdata(const std::string& path, std::vector<unsigned short>& objIds);
    bool regunssensdata(std::vector<unsigned short>& objIds);

    // The next unsolicited datagram: registers first, again after 20 s of
    // silence, and retries every 2 s after any failure. Throws only for a list
    // of object ids that no registration can carry.
    void sockrecvunssensdata(std::vector<unsigned char>& buffer, std::vector<unsigned short>& objIds);

    const std::string& getServerAddr() const { return serverAddr; }
    const std::string& getClientAddr() const { return clientAddr; }
    int getSockFd() const { return sockFd; }

private:
    // The length tests every received LOP reply passes.
    static void checkLengths(const std::vector<unsigned char>& datagram);
    // One wait for a datagram from the daemon, foreign senders dropped.
    Hal::DaemonSock::Recv recvOne(std::vector<unsigned char>& buffer,
                                  const Hal::DaemonSock::Deadline& deadline);

    std::string serverAddr;
    std::string clientAddr;
    int sockFd = -1;
    bool unsRegPending = true;
};

#endif
