#ifndef TESSL_HALSOCKET_H
#define TESSL_HALSOCKET_H

#include <poll.h>
#include <sys/types.h>

#include <cstdint>

#include "karst/BasicBuffer_.h"
#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"
#include "karst/TimeStamp_.h"
#include "msg/HalSocketAddress_.h"

class HalSocket_;
typedef libkarst::SmartPointer_<HalSocket_> SP_HalSocket_;

// One non-blocking socket: a listening socket of a terminal or one stream
// between two components. Never blocks; the owner polls the descriptor that
// fillPollFd reports and then calls check() or accept(). At most one receive
// and one send are in progress, each working in the caller's buffer.
class HalSocket_ : public libkarst::BasicObject_ {
public:
    enum SocketState_ : int32_t { CLOSED = 0, INITIALIZED = 1, LISTENING = 2, CONNECTING = 3, CONNECTED = 4 };
    enum SendResult_ : int32_t { SEND_FAILED = 0, SEND_DONE = 1, SEND_BUSY = 2 };

    // Whole seconds a connect may stay in progress, and a send may stay
    // unfinished, before they fail.
    static constexpr unsigned long kConnectTimeoutSec = 5;
    static constexpr unsigned long kSendTimeoutSec = 7;

    HalSocket_();
    ~HalSocket_() override;
    HalSocket_(HalSocket_ const&) = delete;
    HalSocket_& operator=(HalSocket_ const&) = delete;

    bool initialize(HalSocketAddress_ const& localAddress);
    void cleanUp();
    bool listen(unsigned int backlog);
    bool accept(SP_HalSocket_& sp_newSocket);
    bool accepted(int fd, HalSocketAddress_::AddressType_ type);
    bool connect(HalSocketAddress_ const& peerAddress);
    bool connecting();
    // Reads what has come in and goes on sending. With skipDrainedRead, no
    // read is tried when the last one emptied the socket and no poll has
    // announced data since (noteReadable).
    bool check(libkarst::SP_BasicBuffer_& sp_received, bool skipDrainedRead = false);
    // Asks for count more bytes in the buffer; check() completes the receive
    // once they are there. With orMore, each read also takes whatever else
    // has come in, as far as the buffer has room: a caller that parses the
    // stream itself saves a call per block.
    bool receive(unsigned int count, libkarst::SP_BasicBuffer_ sp_buffer, bool orMore = false);
    // What a poll reported of the descriptor: whether it is readable (or hung
    // up, or in error). A read that skips drained sockets then reads only
    // those announced.
    void noteReadable(bool announced) { m_drained = !announced; }
    SendResult_ send(libkarst::SP_BasicBuffer_ sp_buffer);
    bool fillPollFd(bool wantsOutput, struct pollfd* p_pollFd, struct pollfd*& p_next) const;
    bool isConnected() const { return m_state == CONNECTED; }
    bool isSendDataPending() const { return !m_sendBuffer.isNull() && m_dataToBeSent != 0; }

    SocketState_ getState() const { return m_state; }
    int getDescriptor() const { return m_fd; }
    HalSocketAddress_ const& getLocalAddress() const { return m_localAddress; }
    HalSocketAddress_ const& getPeerAddress() const { return m_peerAddress; }
    // True when this stream was made by accepting it (the peer opened it).
    bool wasAccepted() const { return m_accepted; }
    // Owner of the process at the other end of a local stream, recorded when
    // the stream was established; false when unknown (TCP, or not connected).
    bool getPeerUid(uid_t& uid) const;

private:
    void closeDescriptor();
    void notePeerCredentials();

    SocketState_ m_state;
    libkarst::TimeStamp_ m_startTime;
    int m_fd;
    HalSocketAddress_ m_localAddress;
    HalSocketAddress_ m_peerAddress;
    libkarst::SP_BasicBuffer_ m_receiveBuffer;
    uint32_t m_bytesToReceive;
    bool m_receiveOrMore;
    libkarst::SP_BasicBuffer_ m_sendBuffer;
    uint32_t m_dataToBeSent;
    bool m_accepted;
    // The last read found fewer bytes than it had room for.
    bool m_drained;
    bool m_peerUidKnown;
    uid_t m_peerUid;
};

#endif
