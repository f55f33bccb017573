#ifndef HAL_DEV_HALUDPSOCK_H
#define HAL_DEV_HALUDPSOCK_H

#include <netinet/in.h>
#include <sys/time.h>

#include <string>

#include "dev/mp/HalUdpMsg.h"

namespace Hal {

// The UDP socket under the remote HAL datagram device: bound to a local
// address, sending whole datagrams to one remote address and taking answers
// only from there. Waits run on the project's clock.
class HalUdpSock {
public:
    HalUdpSock() = default;
    ~HalUdpSock();
    HalUdpSock(const HalUdpSock&) = delete;
    HalUdpSock& operator=(const HalUdpSock&) = delete;

    // Stores the endpoints and the receive time-out, opens and binds the
    // socket; the descriptor, or -1 (errno tells why).
    int create(const std::string& localAddr, unsigned short localPort, const std::string& remoteAddr,
               unsigned short remotePort, timeval timeout);
    // Turns the header words to network order in place and sends the whole
    // datagram; the bytes sent or the negative failure.
    int send(hal_udp_msg_t* msg);
    // Waits for one datagram from the remote endpoint (others are dropped
    // and the wait goes on); its size with the header words in host order,
    // 0 when the time-out passed, -1 when the wait failed.
    int recv(hal_udp_msg_t* msg);

    int fd() const { return sockFd; }

private:
    int sockFd = -1;
    std::string localAddr;
    std::string remoteAddr;
    sockaddr_in remoteSa{};
    unsigned short localPort = 0;
    unsigned short remotePort = 0;
    timeval timeout{};
};

}  // namespace Hal

#endif
