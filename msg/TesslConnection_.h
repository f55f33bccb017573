#ifndef TESSL_TESSLCONNECTION_H
#define TESSL_TESSLCONNECTION_H

#include <poll.h>

#include <cstdint>
#include <list>

#include "karst/BasicBuffer_.h"
#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"
#include "karst/TimeStamp_.h"
#include "karst/Utf8String_.h"
#include "msg/HalSocketAddress_.h"
#include "msg/HalSocket_.h"

class TesslConnection_;
typedef libkarst::SmartPointer_<TesslConnection_> SP_TesslConnection_;

// Carries encoded messages between two named components over one stream.
// Everything on the stream travels in blocks: a 4-byte header (type, payload
// length, both 16-bit big-endian) and the payload. The side that opened the
// stream names itself first; the accepting side learns the peer's name from
// that block. Driven by the terminal after each poll; never blocks.
class TesslConnection_ : public libkarst::BasicObject_ {
public:
    enum EncodingBlockType_ : int32_t { HAL_COMPONENT_NAME = 1, BINARY_ENCODED_MESSAGE = 2 };
    enum ConnectionState_ : int32_t {
        IDLE = 0,
        SENDING_MY_NAME = 1,
        EXPECTING_NAME_HEADER = 2,
        EXPECTING_NAME = 3,
        EXPECTING_BLOCK_HEADER = 4,
        EXPECTING_BLOCK_PAYLOAD = 5,
        FAILED = 6
    };

    static constexpr unsigned int kBlockHeaderSize = 4;
    // Every block is received into a buffer of this size.
    static constexpr unsigned int kBlockBufferSize = 9400;
    static constexpr unsigned int kMaxBlockPayload = kBlockBufferSize - kBlockHeaderSize;  // 9396
    // An accepted stream must name its peer within this many whole seconds.
    static constexpr unsigned long kNameTimeoutSec = 10;

    TesslConnection_();
    ~TesslConnection_() override;
    TesslConnection_(TesslConnection_ const&) = delete;
    TesslConnection_& operator=(TesslConnection_ const&) = delete;

    static unsigned int getEncodingBlockHeaderSize() { return kBlockHeaderSize; }
    static unsigned int readEncodingBlockHeader(unsigned char const* p_bytes, EncodingBlockType_& type,
                                                unsigned int& length);
    static void writeEncodingBlockHeader(unsigned char* p_bytes, EncodingBlockType_ type,
                                         unsigned int length);

    bool setMyName(libkarst::SP_Utf8String_ sp_myName);
    bool setPeerName(libkarst::SP_Utf8String_ sp_peerName);
    libkarst::SP_Utf8String_ getMyName() const { return m_myName; }
    libkarst::SP_Utf8String_ getPeerName() const { return m_peerName; }
    bool setSocket(SP_HalSocket_ sp_socket);
    bool getSocket(SP_HalSocket_& sp_socket) const;
    bool setMaxFailureRetryCount(HalSocketAddress_::AddressType_ type);

    bool start();
    void stop();
    bool sendMyName();
    bool startReceiving(libkarst::SP_BasicBuffer_ sp_buffer, unsigned int count, ConnectionState_ next);
    bool extractEncodingHeader(libkarst::SP_BasicBuffer_ sp_buffer);
    bool extractEncodingPayload(libkarst::SP_BasicBuffer_ sp_buffer, unsigned char*& p_payload);
    bool discardAllDecodedPayload(libkarst::SP_BasicBuffer_& sp_buffer);
    // Reads and sends what the stream allows without blocking. With
    // skipDrainedRead, a stream that was emptied by its last read and not
    // announced by a poll since is not read (a poll is about to follow).
    bool processPollEvents(bool& hasReceivedBlocks, bool skipDrainedRead = false);
    // What a poll reported of this connection's descriptor (announced: data,
    // hang-up or error); false before a poll, so that nothing is read.
    void noteReadable(bool announced);
    bool fillPollFd(struct pollfd* p_pollFd, struct pollfd*& p_next);
    bool sendEncodedMessage(libkarst::SP_BasicBuffer_ sp_block);
    bool sendQueuedBuffers();
    bool receiveEncodedMessage(libkarst::SP_BasicBuffer_& sp_block);
    bool reconnectFailedSocket();

    bool isFunctional() const;
    bool isConnected() const;
    bool isLess(TesslConnection_ const* p_other) const;
    bool mergeQueues(TesslConnection_* p_connection);
    bool swapSockets(TesslConnection_* p_connection);

    // Whether the other connection's stream plausibly comes from the same
    // peer as this one's: the same IPv4 host, or a local peer process of the
    // same user. A stream that merely claims a component's name must pass
    // this before it takes over that component's connection or queue.
    bool isSamePeer(TesslConnection_ const* p_other) const;

    ConnectionState_ getState() const { return m_connectionState; }
    unsigned int getFailureCount() const { return m_failureCount; }
    unsigned int getMaxFailureRetryCount() const { return m_maxFailureRetryCount; }
    size_t getSendQueueLength() const { return m_sendQueue.size(); }
    size_t getReceivedBlockCount() const { return m_receivedBlocks.size(); }

private:
    char const* myNameText() const;
    char const* peerNameText() const;
    // Completes the current block when the bytes it needs are already held
    // (a block of zero length), since the socket never completes an empty read.
    libkarst::SP_BasicBuffer_ takeReadyBuffer();
    // Cuts the buffer after the block just decoded; the bytes past it move
    // to a new buffer that takes the old one's place (null when none).
    bool takeBytesAfterBlock(libkarst::SP_BasicBuffer_& sp_buffer);

    libkarst::SP_Utf8String_ m_myName;
    libkarst::SP_Utf8String_ m_peerName;
    SP_HalSocket_ m_socket;
    ConnectionState_ m_connectionState;
    EncodingBlockType_ m_blockType;
    uint32_t m_blockLength;
    uint32_t m_decodeOffset;
    std::list<libkarst::SP_BasicBuffer_> m_receivedBlocks;
    std::list<libkarst::SP_BasicBuffer_> m_sendQueue;
    uint32_t m_maxFailureRetryCount;
    uint32_t m_failureCount;
    libkarst::SP_BasicBuffer_ m_readyBuffer;
    libkarst::TimeStamp_ m_startTime;
};

// Orders connections by peer name, as the terminal's set of active ones.
struct TesslConnectionLess_ {
    bool operator()(SP_TesslConnection_ const& a, SP_TesslConnection_ const& b) const {
        return a->isLess(b.get());
    }
};

#endif
