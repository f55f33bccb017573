/*
 * Drives one framed stream between two components over a HalSocket_. Each block is a header with a
 * 16-bit big-endian type and length, followed by that many payload bytes. start() either sends
 * this side's name or first waits for the peer's HAL_COMPONENT_NAME block. After that,
 * processPollEvents() decodes headers and payloads out of one receive buffer, tracked by
 * m_decodeOffset, and queues each BINARY_ENCODED_MESSAGE block for receiveEncodedMessage().
 * Outgoing blocks wait in m_sendQueue until the socket takes them, and a failed stream this side
 * opened is reconnected within a retry limit per address type.
 */
#include "msg/TesslConnection_.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "msg/TesslLog_.h"

using libkarst::BasicBuffer_;
using libkarst::SP_BasicBuffer_;
using libkarst::SP_Utf8String_;
using libkarst::Utf8String_;

namespace {

// A block buffer of the receive size, or empty after one line naming `who`.
SP_BasicBuffer_ newBlockBuffer(char const* who) {
    // A buffer whose capacity falls short of kBlockBufferSize counts as a failed allocation, so
    // callers may copy up to a whole block buffer into its storage without checking again.
    SP_BasicBuffer_ sp(new (std::nothrow) BasicBuffer_(TesslConnection_::kBlockBufferSize));
    if (sp.isNull()) {
        TESSL_LOG(3, "%s Can't create basicBuffer_", who);
    } else if (sp->getCapacity() < TesslConnection_::kBlockBufferSize) {
        TESSL_LOG(3, "%s can't allocate basicBuffer", who);
        sp.reset();
    }
    return sp;
}

}  // namespace

// m_maxFailureRetryCount stays at 1 until setMaxFailureRetryCount() sets it for the address type.
TesslConnection_::TesslConnection_()
    : m_connectionState(IDLE),
      m_blockType(static_cast<EncodingBlockType_>(0)),
      m_blockLength(0),
      m_decodeOffset(0),
      m_maxFailureRetryCount(1),
      m_failureCount(0) {}

TesslConnection_::~TesslConnection_() = default;

unsigned int TesslConnection_::readEncodingBlockHeader(unsigned char const* p_bytes, EncodingBlockType_& type,
                                                       unsigned int& length) {
    // Bytes 0 and 1 hold the type and bytes 2 and 3 the length, high byte first: header bytes 00
    // 01 01 2C give type 1 and length 300. The return value is what callers add to their decode
    // offset.
    type = static_cast<EncodingBlockType_>((static_cast<unsigned>(p_bytes[0]) << 8) | p_bytes[1]);
    length = (static_cast<unsigned>(p_bytes[2]) << 8) | p_bytes[3];
    return kBlockHeaderSize;
}

void TesslConnection_::writeEncodingBlockHeader(unsigned char* p_bytes, EncodingBlockType_ type,
                                                unsigned int length) {
    // Only the low 16 bits of the type and of the length are written, the same fields that
    // readEncodingBlockHeader() reads back.
    unsigned int t = static_cast<unsigned int>(type);
    p_bytes[0] = static_cast<unsigned char>((t >> 8) & 0xFF);
    p_bytes[1] = static_cast<unsigned char>(t & 0xFF);
    p_bytes[2] = static_cast<unsigned char>((length >> 8) & 0xFF);
    p_bytes[3] = static_cast<unsigned char>(length & 0xFF);
}

// A missing name prints as empty text, so log calls never receive a null pointer.
char const* TesslConnection_::myNameText() const {
    return m_myName.isNull() ? "" : m_myName->c_str();
}

char const* TesslConnection_::peerNameText() const {
    return m_peerName.isNull() ? "" : m_peerName->c_str();
}

bool TesslConnection_::setMyName(SP_Utf8String_ sp_myName) {
    if (sp_myName.isNull()) {
        TESSL_LOG(3, "TesslConnection_::setMyName() null sp_myName");
        return false;
    }
    m_myName = sp_myName;
    return true;
}

// Unlike setMyName(), a null name is accepted here; it makes start() wait for the peer's name
// instead of sending this side's.
bool TesslConnection_::setPeerName(SP_Utf8String_ sp_peerName) {
    m_peerName = sp_peerName;
    return true;
}

// Installing a socket resets the decode state, because a partly read block belongs to the previous
// stream. Both queues and the failure count are kept, so queued blocks survive a reconnect.
bool TesslConnection_::setSocket(SP_HalSocket_ sp_socket) {
    m_socket = sp_socket;
    m_connectionState = IDLE;
    m_blockType = static_cast<EncodingBlockType_>(0);
    m_blockLength = 0;
    m_decodeOffset = 0;
    m_readyBuffer.reset();
    return true;
}

bool TesslConnection_::getSocket(SP_HalSocket_& sp_socket) const {
    if (m_socket.isNull()) {
        return false;
    }
    sp_socket = m_socket;
    return true;
}

// TCP gets 4 reconnect attempts, UDP 1, and any other type none; each call restarts the failure
// count at 0.
bool TesslConnection_::setMaxFailureRetryCount(HalSocketAddress_::AddressType_ type) {
    switch (type) {
        case HalSocketAddress_::INET_TCP:
            m_maxFailureRetryCount = 4;
            break;
        case HalSocketAddress_::INET_UDP:
            m_maxFailureRetryCount = 1;
            break;
        default:
            m_maxFailureRetryCount = 0;
            break;
    }
    m_failureCount = 0;
    return true;
}

bool TesslConnection_::start() {
    if (m_socket.isNull()) {
        TESSL_LOG(7, "TesslConnection_::start() Can't start without a socket");
        return false;
    }
    if (m_myName.isNull()) {
        TESSL_LOG(3, "TesslConnection_::start() Can't start without myName");
        return false;
    }
    m_blockType = static_cast<EncodingBlockType_>(0);
    m_blockLength = 0;
    // A known peer name makes this side speak first by sending its name. Otherwise it waits for
    // the peer's name block, and kNameTimeoutSec is measured from the time stamped here.
    if (!m_peerName.isNull()) {
        return sendMyName();
    }
    m_startTime.imprint();
    return startReceiving(SP_BasicBuffer_(), kBlockHeaderSize, EXPECTING_NAME_HEADER);
}

// The socket object stays attached after its cleanUp(), and any buffer waiting for decoding is
// dropped.
void TesslConnection_::stop() {
    if (!m_socket.isNull()) {
        m_socket->cleanUp();
    }
    m_connectionState = IDLE;
    m_readyBuffer.reset();
}

// The state is set before the connect check, so while the socket is still connecting,
// processPollEvents() and sendQueuedBuffers() call this again until the name can go out.
bool TesslConnection_::sendMyName() {
    m_connectionState = SENDING_MY_NAME;
    if (m_socket.isNull() || !m_socket->isConnected()) {
        return true;
    }
    SP_BasicBuffer_ sp = newBlockBuffer("TesslConnection_::sendMyName()");
    if (sp.isNull()) {
        return false;
    }
    size_t nameLength = m_myName.isNull() ? 0 : m_myName->length();
    // The payload is the name plus its terminating zero, capped at kMaxBlockPayload. A 5-character
    // name gives a payload of 6 bytes behind the header, and a capped name is cut short but still
    // ends in a zero.
    unsigned int payload =
        nameLength + 1 > kMaxBlockPayload ? kMaxBlockPayload : static_cast<unsigned>(nameLength + 1);
    unsigned char* p = sp->getStorage();
    writeEncodingBlockHeader(p, HAL_COMPONENT_NAME, payload);
    if (nameLength > 0) {
        std::memcpy(p + kBlockHeaderSize, m_myName->c_str(), payload - 1);
    }
    p[kBlockHeaderSize + payload - 1] = '\0';
    sp->setDataArea(0, kBlockHeaderSize + payload);

    // Once the name is sent, the stream goes straight to message blocks. A send left busy or
    // failing marks FAILED but still returns true; false is kept for a buffer that cannot be
    // allocated.
    switch (m_socket->send(sp)) {
        case HalSocket_::SEND_DONE:
            return startReceiving(SP_BasicBuffer_(), kBlockHeaderSize, EXPECTING_BLOCK_HEADER);
        case HalSocket_::SEND_BUSY:
            TESSL_LOG(3, "TesslConnection_::sendMyName() socket is too busy to send myName");
            m_connectionState = FAILED;
            return true;
        default:
            m_connectionState = FAILED;
            return true;
    }
}

// Counts the bytes already held past m_decodeOffset and asks the socket only for the rest. With
// count 4 and a buffer holding 10 bytes, offset 8 gives held 2 and missing 2, while offset 4 gives
// held 6 and missing 0, so the buffer is made ready at once with no read. Returns false only when
// no buffer can be allocated; a refused receive sets FAILED instead.
bool TesslConnection_::startReceiving(SP_BasicBuffer_ sp_buffer, unsigned int count, ConnectionState_ next) {
    if (m_connectionState == FAILED) {
        return true;
    }
    // Without a buffer, a fresh empty one is made and decoding restarts at offset 0.
    if (sp_buffer.isNull()) {
        sp_buffer = newBlockBuffer("TesslConnection_::startReceiving()");
        if (sp_buffer.isNull()) {
            return false;
        }
        sp_buffer->setDataArea(0, 0);
        m_decodeOffset = 0;
    }
    unsigned int length = sp_buffer->getDataLength();
    unsigned int held = length > m_decodeOffset ? length - m_decodeOffset : 0;
    unsigned int missing = count > held ? count - held : 0;
    if (missing == 0 || (held > 0 && sp_buffer->getTrailerRoom() == 0)) {
        // Nothing to wait for: an empty block, bytes already held, or a
        // buffer already full, whose decoding then tells what is wrong.
        m_readyBuffer = sp_buffer;
        m_connectionState = next;
        return true;
    }
    // Reading past the bytes wanted takes the blocks behind them in the same
    // call; they stay in the buffer for the states that follow.
    if (!m_socket.isNull() && m_socket->receive(missing, sp_buffer, true)) {
        m_connectionState = next;
    } else {
        m_connectionState = FAILED;
    }
    return true;
}

// Hands over the buffer left by startReceiving() and clears the member, so each ready buffer is
// decoded once.
SP_BasicBuffer_ TesslConnection_::takeReadyBuffer() {
    SP_BasicBuffer_ sp;
    sp.swap(m_readyBuffer);
    return sp;
}

// Errors set FAILED and still return true, so callers check m_connectionState afterwards. On
// success, m_decodeOffset moves past the header and m_blockType and m_blockLength describe the
// block.
bool TesslConnection_::extractEncodingHeader(SP_BasicBuffer_ sp_buffer) {
    unsigned int length = sp_buffer.isNull() ? 0 : sp_buffer->getDataLength();
    if (m_decodeOffset > length) {
        TESSL_LOG(3,
                  "TesslConnection_::extractEncodingHeader() data length %d is shorter than decode offset %d",
                  static_cast<int>(length), static_cast<int>(m_decodeOffset));
        m_connectionState = FAILED;
        return true;
    }
    unsigned int remaining = length - m_decodeOffset;
    if (remaining < kBlockHeaderSize) {
        TESSL_LOG(3,
                  "TesslConnection_::extractEncodingHeader() data length %d is too short for encoding header",
                  static_cast<int>(remaining));
        m_connectionState = FAILED;
        return true;
    }
    unsigned int blockLength = 0;
    m_decodeOffset +=
        readEncodingBlockHeader(sp_buffer->getData() + m_decodeOffset, m_blockType, blockLength);
    m_blockLength = blockLength;
    return true;
}

// p_payload points into the buffer itself and stays valid only while that buffer is held
// unchanged. m_decodeOffset then moves past the payload, to where the next header would start.
bool TesslConnection_::extractEncodingPayload(SP_BasicBuffer_ sp_buffer, unsigned char*& p_payload) {
    p_payload = nullptr;
    unsigned int length = sp_buffer.isNull() ? 0 : sp_buffer->getDataLength();
    if (length < m_decodeOffset) {
        TESSL_LOG(
            3, "TesslConnection_::extractEncodingPayload() data length %d is shorter than decode offset %d",
            static_cast<int>(length), static_cast<int>(m_decodeOffset));
        m_connectionState = FAILED;
        return true;
    }
    unsigned int remaining = length - m_decodeOffset;
    if (remaining < m_blockLength) {
        TESSL_LOG(3,
                  "TesslConnection_::extractEncodingPayload() data length %d is shorter than the expected "
                  "payload %d",
                  static_cast<int>(remaining), static_cast<int>(m_blockLength));
        m_connectionState = FAILED;
        return true;
    }
    p_payload = sp_buffer->getData() + m_decodeOffset;
    m_decodeOffset += m_blockLength;
    return true;
}

// Removes the bytes in front of m_decodeOffset so the next block starts at offset 0. With nothing
// decoded the buffer stays as it is; with everything decoded it is emptied in place; otherwise the
// undecoded tail moves to a fresh block buffer. For example, 30 bytes at offset 12 give a new
// buffer holding the last 18.
bool TesslConnection_::discardAllDecodedPayload(SP_BasicBuffer_& sp_buffer) {
    if (!sp_buffer.isNull() && m_decodeOffset == 0) {
        return true;
    }
    if (!sp_buffer.isNull() && m_decodeOffset >= sp_buffer->getDataLength()) {
        if (!sp_buffer->setDataArea(0, 0)) {
            return false;
        }
        m_decodeOffset = 0;
        return true;
    }
    // A null buffer also ends up here and is replaced by a fresh empty one.
    SP_BasicBuffer_ fresh = newBlockBuffer("TesslConnection_::discardAllDecodedPayload()");
    if (fresh.isNull()) {
        return false;
    }
    unsigned int left = 0;
    if (!sp_buffer.isNull()) {
        left = sp_buffer->getDataLength() - m_decodeOffset;
        std::memcpy(fresh->getStorage(), sp_buffer->getData() + m_decodeOffset, left);
    }
    fresh->setDataArea(0, left);
    m_decodeOffset = 0;
    sp_buffer = fresh;
    return true;
}

void TesslConnection_::noteReadable(bool announced) {
    if (!m_socket.isNull()) {
        m_socket->noteReadable(announced);
    }
}

// Splits the buffer at m_decodeOffset. The original is trimmed to end where the block ends, so it
// can be queued alone, and sp_buffer moves to a fresh buffer holding the bytes after it. With
// nothing after the block, sp_buffer becomes null and the next receive makes a new buffer.
bool TesslConnection_::takeBytesAfterBlock(SP_BasicBuffer_& sp_buffer) {
    unsigned int length = sp_buffer->getDataLength();
    if (length <= m_decodeOffset) {
        sp_buffer.reset();
        return true;
    }
    SP_BasicBuffer_ fresh = newBlockBuffer("TesslConnection_::processPollEvents()");
    if (fresh.isNull()) {
        return false;
    }
    unsigned int left = length - m_decodeOffset;
    std::memcpy(fresh->getStorage(), sp_buffer->getData() + m_decodeOffset, left);
    fresh->setDataArea(0, left);
    if (!sp_buffer->setDataArea(sp_buffer->getDataOffset(), m_decodeOffset)) {
        return false;
    }
    m_decodeOffset = 0;
    sp_buffer = fresh;
    return true;
}

// Each pass takes the ready buffer or reads the socket, then advances the state machine by one
// step, looping until nothing new has arrived or the stream fails. Then the name timeout is
// checked and queued blocks are sent. The result is true only while the stream is neither failed
// nor idle; allocation and state errors also give false.
bool TesslConnection_::processPollEvents(bool& hasReceivedBlocks, bool skipDrainedRead) {
    hasReceivedBlocks = false;
    if (m_socket.isNull()) {
        TESSL_LOG(3, "TesslConnection_::processPollEvents() Can't process without a socket");
        return false;
    }
    while (m_connectionState != FAILED) {
        SP_BasicBuffer_ sp = takeReadyBuffer();
        // check() may leave sp null when no receive has finished; that ends the loop below.
        if (sp.isNull() && !m_socket->check(sp, skipDrainedRead)) {
            m_connectionState = FAILED;
            break;
        }
        // A read that emptied the socket needs no second one in this pass.
        skipDrainedRead = true;
        // Until an opener's name has gone out, nothing received is decoded, and the pass ends
        // here.
        if (m_connectionState == SENDING_MY_NAME) {
            if (!sendMyName()) {
                return false;
            }
            if (m_connectionState == SENDING_MY_NAME) {
                if (!sp.isNull()) {
                    TESSL_LOG(4, "Received %u bytes of data while connecting %s to %s. Dropped",
                              sp->getDataLength(), myNameText(), peerNameText());
                }
                return true;
            }
        }
        if (sp.isNull()) {
            break;
        }
        unsigned char* payload = nullptr;
        switch (m_connectionState) {
            case EXPECTING_NAME_HEADER:
                extractEncodingHeader(sp);
                if (m_connectionState == FAILED) {
                    break;
                }
                // The first block on a waiting stream must be the peer's name, and its length must
                // fit in one block buffer.
                if (m_blockType != HAL_COMPONENT_NAME) {
                    TESSL_LOG(4, "%s is expecting HAL_COMPONENT_NAME. Got %d, length %u", myNameText(),
                              static_cast<int>(m_blockType), m_blockLength);
                    m_connectionState = FAILED;
                } else if (m_blockLength > kBlockBufferSize) {
                    TESSL_LOG(
                        3,
                        "TesslConnection_::processPollEvents() of %s is getting HAL_COMPONENT_NAME length %d",
                        myNameText(), static_cast<int>(m_blockLength));
                    m_connectionState = FAILED;
                } else if (!startReceiving(sp, m_blockLength, EXPECTING_NAME)) {
                    return false;
                }
                break;
            case EXPECTING_NAME:
                extractEncodingPayload(sp, payload);
                if (m_connectionState == FAILED) {
                    break;
                }
                // A block of any other type in place of the name is dropped, and the name is
                // awaited again.
                if (m_blockType == HAL_COMPONENT_NAME) {
                    if (m_blockLength > kBlockBufferSize) {
                        TESSL_LOG(
                            3, "TesslConnection_::processPollEvents() of %s got HAL_COMPONENT_NAME length %d",
                            myNameText(), static_cast<int>(m_blockLength));
                        return false;
                    }
                    SP_Utf8String_ name(new (std::nothrow) Utf8String_());
                    if (name.isNull()) {
                        TESSL_LOG(3, "TesslConnection_::processPollEvents() can't create Utf8String_");
                        return false;
                    }
                    // The last payload byte is overwritten with a zero, so the name ends inside
                    // the block whatever the peer sent; a length of 0 or 1 leaves the name empty.
                    if (m_blockLength > 1) {
                        payload[m_blockLength - 1] = '\0';
                        name->assign(std::string(reinterpret_cast<char const*>(payload)));
                    }
                    m_peerName = name;
                    // Discarding moves any bytes behind the name block to the front, so a message
                    // sent right after the name is decoded without another read.
                    if (!discardAllDecodedPayload(sp) ||
                        !startReceiving(sp, kBlockHeaderSize, EXPECTING_BLOCK_HEADER)) {
                        return false;
                    }
                } else if (!discardAllDecodedPayload(sp) ||
                           !startReceiving(sp, kBlockHeaderSize, EXPECTING_NAME_HEADER)) {
                    return false;
                }
                break;
            case EXPECTING_BLOCK_HEADER:
                extractEncodingHeader(sp);
                if (m_connectionState == FAILED) {
                    break;
                }
                // An over-long block fails the stream whatever its type. A block of another type
                // within the limit is still read in full and then skipped, so the next header is
                // found where it starts.
                if (m_blockLength > kMaxBlockPayload) {
                    if (m_blockType == BINARY_ENCODED_MESSAGE) {
                        TESSL_LOG(3, "connection %s to %s received BINARY_ENCODED_MESSAGE of %u (too long)",
                                  myNameText(), peerNameText(), m_blockLength);
                    } else {
                        TESSL_LOG(
                            3,
                            "Connection %s to %s is expecing BINARY_ENCODED_MESSAGE but got %d of length %u. "
                            "Failed",
                            myNameText(), peerNameText(), static_cast<int>(m_blockType), m_blockLength);
                    }
                    m_connectionState = FAILED;
                    break;
                }
                if (m_blockType != BINARY_ENCODED_MESSAGE) {
                    TESSL_LOG(4,
                              "Connection %s to %s expecting BINARY_ENCODED_MESSAGE but got %d, length %u. "
                              "Skipping "
                              "the block",
                              myNameText(), peerNameText(), static_cast<int>(m_blockType), m_blockLength);
                }
                if (!startReceiving(sp, m_blockLength, EXPECTING_BLOCK_PAYLOAD)) {
                    return false;
                }
                break;
            case EXPECTING_BLOCK_PAYLOAD:
                extractEncodingPayload(sp, payload);
                if (m_connectionState == FAILED) {
                    break;
                }
                if (m_blockType == BINARY_ENCODED_MESSAGE) {
                    if (m_blockLength == 0) {
                        // No message encodes to nothing; an empty block only
                        // stands for a peer fault.
                        TESSL_LOG(4, "Connection %s to %s dropped an empty BINARY_ENCODED_MESSAGE block",
                                  myNameText(), peerNameText());
                    } else {
                        // The block leaves with its header and payload only;
                        // bytes of the blocks after it stay to be decoded.
                        SP_BasicBuffer_ sp_block = sp;
                        if (!takeBytesAfterBlock(sp)) {
                            return false;
                        }
                        m_receivedBlocks.push_back(sp_block);
                    }
                } else {
                    TESSL_LOG(4, "Connection %s to %s dropped encoding block type %d", myNameText(),
                              peerNameText(), static_cast<int>(m_blockType));
                }
                // After a message block, sp is null or a fresh buffer at offset 0, so this call
                // only resets the offset or makes an empty buffer; after a skipped block, it drops
                // that block's bytes.
                if (!discardAllDecodedPayload(sp) ||
                    !startReceiving(sp, kBlockHeaderSize, EXPECTING_BLOCK_HEADER)) {
                    return false;
                }
                break;
            case FAILED:
                break;
            default:
                TESSL_LOG(3, "TesslConnection_::processPollEvents() invalid m_connectionState %d",
                          static_cast<int>(m_connectionState));
                return false;
        }
    }

    // Only a side still waiting for the peer's name times out, counted from start() or from the
    // time stamp taken over by swapSockets().
    if ((m_connectionState == EXPECTING_NAME_HEADER || m_connectionState == EXPECTING_NAME) &&
        m_startTime.getAgeInSec() > kNameTimeoutSec) {
        // A stream that never names its peer would hold its place for ever.
        TESSL_LOG(4, "Connection %s from %s sent no HAL_COMPONENT_NAME within %u seconds. Failed",
                  myNameText(), m_socket->getPeerAddress().c_str(), static_cast<unsigned>(kNameTimeoutSec));
        m_connectionState = FAILED;
    }

    // Sending follows receiving on every call, so queued blocks go out even when nothing arrived.
    if (!sendQueuedBuffers()) {
        return false;
    }
    // A failed stream is reconnected here only when blocks are waiting to be sent.
    if (!m_sendQueue.empty() && m_connectionState == FAILED && !reconnectFailedSocket()) {
        return false;
    }
    hasReceivedBlocks = !m_receivedBlocks.empty();
    return m_connectionState != FAILED && m_connectionState != IDLE;
}

// An idle or failed connection adds no entry and leaves p_next equal to p_pollFd. Output readiness
// is asked for only while blocks wait in the queue.
bool TesslConnection_::fillPollFd(struct pollfd* p_pollFd, struct pollfd*& p_next) {
    p_next = p_pollFd;
    if (m_socket.isNull() || m_connectionState == IDLE || m_connectionState == FAILED) {
        return true;
    }
    if (!m_socket->fillPollFd(!m_sendQueue.empty(), p_pollFd, p_next)) {
        m_connectionState = FAILED;
    }
    return true;
}

// The block is queued before any send is tried, and it stays queued through a failure, so it can
// still go out after a successful reconnect.
bool TesslConnection_::sendEncodedMessage(SP_BasicBuffer_ sp_block) {
    if (sp_block.isNull()) {
        TESSL_LOG(3, "TesslConnection_::sendEncodedMessage() null sp_buffer");
        return false;
    }
    m_sendQueue.push_back(sp_block);
    if (!sendQueuedBuffers()) {
        return false;
    }
    if (m_connectionState == FAILED) {
        return reconnectFailedSocket();
    }
    return true;
}

bool TesslConnection_::sendQueuedBuffers() {
    // Messages wait behind this side's name: while the name is pending, nothing from the queue is
    // sent.
    if (m_connectionState == SENDING_MY_NAME) {
        if (!sendMyName()) {
            return false;
        }
        if (m_connectionState == SENDING_MY_NAME) {
            return true;
        }
    }
    // A send still in progress on the socket holds back the whole queue.
    if (m_connectionState == FAILED || m_socket.isNull() || m_socket->isSendDataPending()) {
        return true;
    }
    // Blocks leave in queue order. A block is popped only on SEND_DONE; on SEND_BUSY it stays at
    // the front.
    while (!m_sendQueue.empty()) {
        switch (m_socket->send(m_sendQueue.front())) {
            case HalSocket_::SEND_DONE:
                m_sendQueue.pop_front();
                break;
            case HalSocket_::SEND_BUSY:
                return true;
            default:
                m_connectionState = FAILED;
                return true;
        }
    }
    return true;
}

// Blocks already queued are served first; only when none is queued does this run
// processPollEvents() itself. True with a null sp_block means nothing has arrived yet, and false
// follows whenever processPollEvents() returns false, which includes a failed or idle stream.
bool TesslConnection_::receiveEncodedMessage(SP_BasicBuffer_& sp_block) {
    if (!m_receivedBlocks.empty()) {
        sp_block = m_receivedBlocks.front();
        m_receivedBlocks.pop_front();
        return true;
    }
    sp_block.reset();
    bool ready = false;
    if (!processPollEvents(ready)) {
        return false;
    }
    if (!m_receivedBlocks.empty()) {
        sp_block = m_receivedBlocks.front();
        m_receivedBlocks.pop_front();
    }
    return true;
}

// m_failureCount counts attempts. With a limit of 4, the first four calls each try a reconnect,
// the fifth logs once and raises the count to 5, and every later call returns false at once. Once
// the count passes the limit, isFunctional() is false as well.
bool TesslConnection_::reconnectFailedSocket() {
    if (m_failureCount > m_maxFailureRetryCount) {
        return false;
    }
    if (m_failureCount == m_maxFailureRetryCount) {
        TESSL_LOG(7, "Unable to reconnect failed socket between %s and %s after %u attempts", myNameText(),
                  peerNameText(), m_failureCount);
        ++m_failureCount;
        return false;
    }
    ++m_failureCount;
    if (m_socket.isNull()) {
        TESSL_LOG(3, "Unable to reconnect socket between %s and %s after %u attempts because of null socket",
                  myNameText(), peerNameText(), m_failureCount);
        return false;
    }
    // The peer address is copied before stop(), and the new socket is bound to a wildcard address
    // of the same type.
    HalSocketAddress_ peer = m_socket->getPeerAddress();
    if (peer.isWildcard()) {
        TESSL_LOG(3, "Unable to reconnect socket between %s and %s after %u attempts due to wildcard address",
                  myNameText(), peerNameText(), m_failureCount);
        return false;
    }
    if (m_socket->wasAccepted()) {
        // The far end of an accepted stream is the peer's outgoing port, not
        // a place where it listens; the peer re-opens such a stream itself.
        TESSL_LOG(3, "Unable to reconnect socket between %s and %s after %u attempts: the peer opened it",
                  myNameText(), peerNameText(), m_failureCount);
        return false;
    }
    stop();
    SP_HalSocket_ sp(new (std::nothrow) HalSocket_());
    if (sp.isNull()) {
        TESSL_LOG(3, "TesslConnection_::reconnectFailedSocket() Can't create halSocket_");
        return false;
    }
    HalSocketAddress_ wildcard;
    wildcard.initializeAsWildcard(peer.getType());
    if (!sp->initialize(wildcard)) {
        return false;
    }
    TESSL_LOG(7, "Reconnecting socket between %s and %s after %u failures", myNameText(), peerNameText(),
              m_failureCount);
    bool connected = sp->connect(peer);
    setSocket(sp);
    if (!connected) {
        // Keep the new socket, which knows the peer, so that a later call
        // can try again within the remaining attempts.
        m_connectionState = FAILED;
        return false;
    }
    // Because the peer name is kept, start() sends this side's name first again on the new stream.
    return start();
}

// True once both names are known and the stream is past the name exchange, within the retry limit;
// isConnected() also asks the socket.
bool TesslConnection_::isFunctional() const {
    return !m_socket.isNull() && !m_myName.isNull() && !m_peerName.isNull() &&
           (m_connectionState == EXPECTING_BLOCK_HEADER || m_connectionState == EXPECTING_BLOCK_PAYLOAD) &&
           m_failureCount <= m_maxFailureRetryCount;
}

bool TesslConnection_::isConnected() const {
    return isFunctional() && m_socket->isConnected();
}

// Orders connections by the bytes of their peer names, with a shorter prefix first. A connection
// without a peer name sorts before any named one, and one compared with an unnamed connection is
// never less.
bool TesslConnection_::isLess(TesslConnection_ const* p_other) const {
    if (p_other == nullptr || p_other->m_peerName.isNull()) {
        return false;
    }
    if (m_peerName.isNull()) {
        return true;
    }
    std::string const& a = m_peerName->str();
    std::string const& b = p_other->m_peerName->str();
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0) {
        return c < 0;
    }
    return a.size() < b.size();
}

// splice moves the other connection's blocks behind this one's in both queues, leaving its queues
// empty.
bool TesslConnection_::mergeQueues(TesslConnection_* p_connection) {
    if (p_connection == nullptr) {
        TESSL_LOG(3, "TesslConnection_::mergeQueues() null p_connection");
        return false;
    }
    m_receivedBlocks.splice(m_receivedBlocks.end(), p_connection->m_receivedBlocks);
    m_sendQueue.splice(m_sendQueue.end(), p_connection->m_sendQueue);
    return true;
}

// Exchanges the socket together with its stream state, decode position, retry counters and name
// time stamp. Names and both queues stay with their own connection.
bool TesslConnection_::swapSockets(TesslConnection_* p_connection) {
    if (p_connection == nullptr) {
        TESSL_LOG(3, "TesslConnection_::swapSockets() null p_connection");
        return false;
    }
    m_socket.swap(p_connection->m_socket);
    std::swap(m_connectionState, p_connection->m_connectionState);
    std::swap(m_blockType, p_connection->m_blockType);
    std::swap(m_blockLength, p_connection->m_blockLength);
    std::swap(m_decodeOffset, p_connection->m_decodeOffset);
    std::swap(m_maxFailureRetryCount, p_connection->m_maxFailureRetryCount);
    std::swap(m_failureCount, p_connection->m_failureCount);
    m_readyBuffer.swap(p_connection->m_readyBuffer);
    std::swap(m_startTime, p_connection->m_startTime);
    return true;
}

// Peers reached over IP match when their getInetAddress() values are equal and both addresses are
// filled in. Local peers match on the owner uid recorded for each stream, and never when either
// uid is unknown. Any other address type never matches.
bool TesslConnection_::isSamePeer(TesslConnection_ const* p_other) const {
    if (p_other == nullptr || m_socket.isNull() || p_other->m_socket.isNull()) {
        return false;
    }
    HalSocketAddress_ const& a = m_socket->getPeerAddress();
    HalSocketAddress_ const& b = p_other->m_socket->getPeerAddress();
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
        case HalSocketAddress_::INET_TCP:
        case HalSocketAddress_::INET_UDP:
            return a.getNativeLength() != 0 && b.getNativeLength() != 0 &&
                   a.getInetAddress() == b.getInetAddress();
        case HalSocketAddress_::LOCAL: {
            uid_t ua = 0;
            uid_t ub = 0;
            return m_socket->getPeerUid(ua) && p_other->m_socket->getPeerUid(ub) && ua == ub;
        }
        default:
            return false;
    }
}
