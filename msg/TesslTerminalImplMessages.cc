// Sending, receiving, forwarding and ping answers of the terminal.
#include <cstring>
#include <new>
#include <string>

#include "msg/HalMessageBinary_.h"
#include "msg/TesslLog_.h"
#include "msg/TesslTerminalImpl_.h"

using libkarst::BasicBuffer_;
using libkarst::SP_BasicBuffer_;
using libkarst::SP_StdString_;

namespace {

// Level passed to TESSL_LOG for the tolerated connect failure and the unrecoverable send trace.
const int kLogDebug = 7;

// Treats a null pointer and a zero-length string alike, so callers reject both with one test.
bool isEmpty(const Utf8Char_* p_text) {
    return p_text == nullptr || p_text[0] == '\0';
}

// Hands log calls and string constructors a non-null pointer; a null name becomes an empty one.
const char* textOf(const Utf8Char_* p_text) {
    return p_text == nullptr ? "" : p_text;
}

}  // namespace

// Builds a new connection by trying the destination's directory addresses in order; the first
// stream socket that connects is kept. Unparsable, wildcard and UDP addresses are skipped. A
// failed allocation or socket initialize ends the whole attempt with null, while a failed connect
// moves on to the next address. On success the connection is started and put in
// m_activeConnections, so later lookups reuse it. A null return means no connection, and callers
// report the send as failed.
SP_TesslConnection_ TesslTerminalImpl_::connectTo(const SP_Utf8String_& sp_destination) {
    SP_TesslConnection_ sp_connection(new (std::nothrow) TesslConnection_());
    if (sp_connection.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() Can't create TesslConnection_");
        return SP_TesslConnection_();
    }
    if (!sp_connection->setMyName(m_sp_componentName) || !sp_connection->setPeerName(sp_destination)) {
        return SP_TesslConnection_();
    }
    // Only a failed lookup returns here; an empty list falls through to the null-socket branch
    // below.
    std::list<SP_StdString_> addresses;
    if (!m_nameDirectory.getTransportAddresses(sp_destination, addresses)) {
        return SP_TesslConnection_();
    }
    // Recorded before the loop empties the list, so the later branch can tell an unknown
    // destination from one whose addresses were all skipped.
    bool listed = !addresses.empty();
    SP_HalSocket_ sp_socket;
    // Address type of the socket that connected; it sets the connection's retry limit below.
    HalSocketAddress_::AddressType_ type = HalSocketAddress_::UNSPECIFIED;
    while (!addresses.empty()) {
        SP_StdString_ sp_text = addresses.front();
        addresses.pop_front();
        HalSocketAddress_ address;
        if (!address.setRealName(sp_text->c_str()) || address.isWildcard()) {
            continue;
        }
        if (address.getType() == HalSocketAddress_::INET_UDP) {
            TESSL_LOG(TESSL_LOG_WARNING,
                      "Skipped %s for destination %s because UDP binding is still under development",
                      address.c_str(), sp_destination->c_str());
            continue;
        }
        SP_HalSocket_ sp_candidate(new (std::nothrow) HalSocket_());
        if (sp_candidate.isNull()) {
            TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() Can't create halSocket_");
            return SP_TesslConnection_();
        }
        // The local end is initialized with a wildcard of the target's address type before
        // connecting to it.
        HalSocketAddress_ wildcard;
        wildcard.initializeAsWildcard(address.getType());
        if (!sp_candidate->initialize(wildcard)) {
            sp_candidate->cleanUp();
            return SP_TesslConnection_();
        }
        // A connected candidate ends the loop; any untried addresses are discarded with the list.
        if (sp_candidate->connect(address)) {
            sp_socket = sp_candidate;
            type = address.getType();
            break;
        }
        // With addresses [A, B]: A fails, B remains, so the loop logs and tries B; if B fails too,
        // the list is empty and null is returned.
        sp_candidate->cleanUp();
        if (addresses.empty()) {
            TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() Unable to send to any %s address",
                      sp_destination->c_str());
            return SP_TesslConnection_();
        }
        TESSL_LOG(kLogDebug,
                  "TesslTerminalImpl_::sendMessage() Tolerate connect failure - Use next %s address",
                  sp_destination->c_str());
    }
    // Reached when the list was empty or every address in it was skipped.
    if (sp_socket.isNull()) {
        if (!listed) {
            // A component the directory does not know: the connection has
            // nothing to start on and says so.
            sp_connection->start();
        }
        return SP_TesslConnection_();
    }
    // If any of the three steps fails, the connection is stopped and never enters the set.
    if (!sp_connection->setSocket(sp_socket) || !sp_connection->setMaxFailureRetryCount(type) ||
        !sp_connection->start()) {
        sp_connection->stop();
        return SP_TesslConnection_();
    }
    // Stored only after start succeeds, under its peer name, which findConnection uses as the key.
    m_activeConnections.insert(sp_connection);
    return sp_connection;
}

// Validates the message, runs the send filter, serializes it into one block behind an encoding
// block header and hands that block to a connection for the destination. It reuses a connection
// from the set or opens one with connectTo. A filter that consumes the message counts as success.
// route and answerPing also forward through this method.
bool TesslTerminalImpl_::sendMessage(SP_HalMessage_ sp_message) {
    if (sp_message.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() null sp_message");
        return false;
    }
    if (isEmpty(sp_message->getDestination())) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() null destination");
        return false;
    }
    if (m_sp_componentName.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() null m_sp_componentName");
        return false;
    }
    // route handles messages for this name before it forwards anything, so only local callers
    // reach this refusal.
    if (std::strcmp(sp_message->getDestination(), nameText()) == 0) {
        TESSL_LOG(TESSL_LOG_ERROR, "Can't send a message to itself (%s)", nameText());
        return false;
    }
    // A missing source is filled with this terminal's name; an existing source, as on a forwarded
    // message, is kept.
    if (isEmpty(sp_message->getSource()) && !sp_message->setSource(nameText())) {
        return false;
    }
    // A false result blocks the send; a null sp_message afterwards means the filter took the
    // message, and the send ends as a success.
    if (!m_sp_sendFilter.isNull()) {
        if (!m_sp_sendFilter->process(sp_message)) {
            return false;
        }
        if (sp_message.isNull()) {
            return true;
        }
    }
    // Only HalMessageBinary_ can be serialized into a block; any other message type is rejected.
    SP_HalMessageBinary_ sp_binary = sp_message.dynamicCast<HalMessageBinary_>();
    if (sp_binary.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() sp_message is not binary encoded");
        return false;
    }
    // Wrapped as a Utf8String_ because connection lookup and connectTo take the name in that form.
    SP_Utf8String_ sp_destination(new (std::nothrow) Utf8String_(textOf(sp_binary->getDestination())));
    if (sp_destination.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::sendMessage() can't create Utf8String_");
        return false;
    }
    // A stream whose connect is still under way carries what is queued on it
    // once it completes; building another would drop that queue.
    SP_TesslConnection_ sp_connection = findUsableConnection(sp_destination, true);
    if (sp_connection.isNull()) {
        sp_connection = connectTo(sp_destination);
        if (sp_connection.isNull()) {
            return false;
        }
    }

    SP_BasicBuffer_ sp_block;
    // serialize fills sp_block and returns the payload byte count; zero means it failed.
    unsigned int size = sp_binary->serialize(sp_block);
    if (size == 0) {
        return false;
    }
    if (size > TesslConnection_::kMaxBlockPayload) {
        // The receiving connection would fail on the block and lose every
        // message queued behind it.
        TESSL_LOG(TESSL_LOG_ERROR, "Message (%s -> %s) of %u bytes does not fit in a block of %u",
                  textOf(sp_binary->getSource()), sp_destination->c_str(), size,
                  TesslConnection_::kMaxBlockPayload);
        return false;
    }
    // The header is written into the space in front of the payload, so that space must hold at
    // least headerSize bytes.
    unsigned int headerSize = TesslConnection_::getEncodingBlockHeaderSize();
    if (sp_block->getHeaderRoom() < headerSize) {
        // Encoded in place in a buffer with too little room in front (a
        // forwarded message whose header records grew): move it once.
        SP_BasicBuffer_ sp_roomy(new (std::nothrow) BasicBuffer_(headerSize + size));
        if (sp_roomy.isNull() || !sp_roomy->setDataArea(headerSize, size)) {
            TESSL_LOG(TESSL_LOG_ERROR,
                      "Not enough header space %u left to encode message (%s -> %s) in a block",
                      sp_block->getHeaderRoom(), textOf(sp_binary->getSource()), sp_destination->c_str());
            return false;
        }
        std::memcpy(sp_roomy->getData(), sp_block->getData(), size);
        sp_block = sp_roomy;
    }
    // With a 100-byte payload and header size h, the header is written h bytes before the data,
    // and extendDataIntoHeader widens the data area backwards to h+100 bytes that go out as one
    // buffer.
    TesslConnection_::writeEncodingBlockHeader(sp_block->getData() - headerSize,
                                               TesslConnection_::BINARY_ENCODED_MESSAGE, size);
    if (!sp_block->extendDataIntoHeader(static_cast<int>(headerSize))) {
        return false;
    }
    // A failed send is not final; sendOnNewStream decides whether the queue can move to a fresh
    // stream, and its result becomes the send result.
    if (!sp_connection->sendEncodedMessage(sp_block)) {
        TESSL_LOG(kLogDebug, "TesslTerminalImpl_::sendMessage() Unrecoverable send error at %s", nameText());
        return sendOnNewStream(sp_connection);
    }
    return true;
}

// Returns true without acting when the connection is still functional or is not the object stored
// in the set for its peer. Otherwise it removes and stops the broken connection, opens a
// replacement through connectTo, moves the old queue onto it and sends that queue.
bool TesslTerminalImpl_::sendOnNewStream(const SP_TesslConnection_& sp_broken) {
    // The stream ended under the connection (typically: the peer closed and
    // opened again) and the connection cannot re-establish it. Left alone,
    // its queue would be lost with it while the send reported success; a
    // new stream through the directory carries the queue instead.
    if (sp_broken->isFunctional()) {
        return true;
    }
    ConnectionSet::iterator it = m_activeConnections.find(sp_broken);
    // find matches by peer name, so the pointer check makes sure the entry is this object and not
    // a newer connection to the same peer.
    if (it == m_activeConnections.end() || it->get() != sp_broken.get()) {
        return true;
    }
    // Removed and stopped first, so the connection from connectTo becomes the only entry for this
    // peer.
    m_activeConnections.erase(it);
    sp_broken->stop();
    SP_TesslConnection_ sp_fresh = connectTo(sp_broken->getPeerName());
    if (sp_fresh.isNull()) {
        return false;
    }
    sp_fresh->mergeQueues(sp_broken.get());
    return sp_fresh->sendQueuedBuffers();
}

// Hands back at most one message per call and leaves sp_message null when nothing is ready.
// Messages already queued come first. Otherwise it looks for blocks the connections already hold,
// polls only when there are none, then drains each connection through takeBlocks, which queues
// local messages and forwards the rest. A terminal with no name returns true with no message, and
// false comes only from a poll or decoding failure.
bool TesslTerminalImpl_::receiveMessage(SP_HalMessage_& sp_message) {
    sp_message.reset();
    if (m_sp_componentName.isNull()) {
        return true;
    }
    if (!m_receivedMessages.empty()) {
        sp_message = m_receivedMessages.front();
        m_receivedMessages.pop_front();
        return true;
    }
    // Blocks that an earlier pass (waitForMessage's, typically) left with the
    // connections are taken without going to the sockets again.
    bool ready = false;
    for (const SP_TesslConnection_& sp_connection : m_activeConnections) {
        if (sp_connection->getReceivedBlockCount() > 0) {
            ready = true;
            break;
        }
    }
    // processPollEvents sets ready when some connection now has data; its failure is the only
    // false from this step.
    if (!ready && !processPollEvents(ready)) {
        return false;
    }
    if (!ready) {
        return true;
    }
    // Forwarding and ping answers may add connections to the set or drop
    // failed ones, so the walk finds its next connection by name each time.
    ConnectionSet::iterator it = m_activeConnections.begin();
    while (it != m_activeConnections.end()) {
        SP_TesslConnection_ sp_connection = *it;
        SP_BasicBuffer_ sp_buffer;
        // A connection whose receive fails is stopped and erased; erase returns the next entry, so
        // this path skips upper_bound.
        if (!sp_connection->receiveEncodedMessage(sp_buffer)) {
            sp_connection->stop();
            it = m_activeConnections.erase(it);
            continue;
        }
        if (!sp_buffer.isNull()) {
            SP_Utf8String_ sp_peer = sp_connection->getPeerName();
            if (!takeBlocks(sp_buffer, sp_peer.isNull() ? "" : sp_peer->c_str())) {
                return false;
            }
        }
        // upper_bound on the held connection finds its successor even when forwarding inside
        // takeBlocks erased this entry.
        it = m_activeConnections.upper_bound(sp_connection);
    }
    // Only the first message is returned; the rest wait in m_receivedMessages for later calls.
    if (!m_receivedMessages.empty()) {
        sp_message = m_receivedMessages.front();
        m_receivedMessages.pop_front();
    }
    return true;
}

// Splits one received buffer into encoding blocks and turns each block into a message. On each
// pass it reads the header, strips it, copies anything past blockLength into sp_rest, deserializes
// and filters the message, routes it, then carries on with sp_rest. Given h+40+h+20 bytes, the
// first pass handles 40 bytes and leaves h+20 for a second pass. Malformed data is logged and
// drops the rest of the buffer with true; allocation, buffer or filter failures return false.
bool TesslTerminalImpl_::takeBlocks(SP_BasicBuffer_ sp_buffer, const char* p_peer) {
    while (!sp_buffer.isNull()) {
        SP_HalMessage_ sp_message;
        if (!createMessage(sp_message)) {
            return false;
        }
        SP_HalMessageBinary_ sp_binary = sp_message.dynamicCast<HalMessageBinary_>();
        if (sp_binary.isNull()) {
            TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::receiveMessage() invalid sp_impMessage");
            return false;
        }
        unsigned int headerSize = TesslConnection_::getEncodingBlockHeaderSize();
        // Too short to hold a header, so the remainder is dropped.
        if (sp_buffer->getDataLength() < headerSize) {
            TESSL_LOG(TESSL_LOG_WARNING,
                      "TesslTerminalImpl_::receiveMessage(%s) invalid data length %d from %s", nameText(),
                      static_cast<int>(sp_buffer->getDataLength()), p_peer);
            return true;
        }
        TesslConnection_::EncodingBlockType_ type;
        unsigned int blockLength = 0;
        TesslConnection_::readEncodingBlockHeader(sp_buffer->getData(), type, blockLength);
        // A negative extension moves the data start past the header, so getData now points at the
        // payload.
        if (!sp_buffer->extendDataIntoHeader(-static_cast<int>(headerSize))) {
            return false;
        }
        unsigned int dataLength = sp_buffer->getDataLength();
        // A block that claims more bytes than were received is dropped along with everything after
        // it.
        if (dataLength < blockLength) {
            TESSL_LOG(TESSL_LOG_ERROR,
                      "TesslTerminalImpl_::receiveMessage(%s) encoding block length %d > data %d from %s",
                      nameText(), static_cast<int>(blockLength), static_cast<int>(dataLength), p_peer);
            return true;
        }
        SP_BasicBuffer_ sp_rest;
        // sp_rest keeps the bytes after this block, and sp_buffer is trimmed to exactly
        // blockLength, so the deserializer sees one message.
        if (dataLength > blockLength) {
            sp_rest = sp_buffer->copy();
            if (sp_rest.isNull() || !sp_rest->extendDataIntoHeader(-static_cast<int>(blockLength)) ||
                !sp_buffer->setDataArea(sp_buffer->getDataOffset(), blockLength)) {
                return false;
            }
        }
        unsigned int used = sp_binary->deserialize(sp_buffer);
        if (used == 0) {
            TESSL_LOG(TESSL_LOG_WARNING, "%s deserializer failed to handle data from %s", nameText(), p_peer);
            return true;
        }
        // A count that differs is only logged; the next block still starts at blockLength.
        if (used != blockLength) {
            TESSL_LOG(TESSL_LOG_WARNING, "%s message deserializer used %u out of %u data from %s", nameText(),
                      used, blockLength, p_peer);
        }
        // The filter may null sp_message to consume it, and then nothing is routed.
        if (!m_sp_receiveFilter.isNull() && !m_sp_receiveFilter->process(sp_message)) {
            return false;
        }
        if (!sp_message.isNull()) {
            route(sp_message, p_peer);
        }
        sp_buffer = sp_rest;
        // An empty remainder ends the loop just as no remainder does.
        if (!sp_buffer.isNull() && sp_buffer->getDataLength() == 0) {
            sp_buffer.reset();
        }
    }
    return true;
}

// A message addressed to this terminal is handled locally: a ping request is answered, and
// anything else is queued for receiveMessage. Any other message is forwarded with its time to live
// lowered by one, so TTL 3 goes on with 2 and TTL 0 is dropped.
void TesslTerminalImpl_::route(SP_HalMessage_ sp_message, const char* p_peer) {
    const Utf8Char_* p_destination = sp_message->getDestination();
    if (isEmpty(p_destination)) {
        TESSL_LOG(TESSL_LOG_WARNING, "%s dropped a message with NULL destination", nameText());
        return;
    }
    if (std::strcmp(p_destination, nameText()) == 0) {
        const Utf8Char_* p_schema = sp_message->getPayloadSchema();
        if (p_schema != nullptr && std::strcmp(p_schema, kPingRequestSchema) == 0) {
            answerPing(sp_message, p_peer);
        } else {
            m_receivedMessages.push_back(sp_message);
        }
        return;
    }
    unsigned int timeToLive = sp_message->getTimeToLive();
    // Copied first so the failure log shows the values the message arrived with, whatever
    // sendMessage or its filter does to it.
    std::string destination(p_destination);
    std::string source(textOf(sp_message->getSource()));
    if (timeToLive == 0) {
        TESSL_LOG(TESSL_LOG_WARNING, "%s can't route a message from %s because TTL = %u, dest %s src %s",
                  nameText(), p_peer, timeToLive, destination.c_str(), source.c_str());
        return;
    }
    sp_message->setTimeToLive(timeToLive - 1);
    if (!sendMessage(sp_message)) {
        TESSL_LOG(TESSL_LOG_WARNING, "%s failed to route a message from %s with dest %s, src %s, TTL %u",
                  nameText(), p_peer, destination.c_str(), source.c_str(), timeToLive);
    }
}

// Turns the request into its reply in place by swapping source and destination and setting the
// reply schema. sendMessage then finds or opens a connection back to the requester. Every failure
// here is only logged.
void TesslTerminalImpl_::answerPing(SP_HalMessage_ sp_message, const char* p_peer) {
    if (!sp_message->swapSourceDestination()) {
        TESSL_LOG(TESSL_LOG_WARNING, "%s failed to generate ping response to %s with dest %s, src %s",
                  nameText(), p_peer, textOf(sp_message->getDestination()), textOf(sp_message->getSource()));
        return;
    }
    if (!sp_message->setPayloadSchema(kPingReplySchema, HalMessage_::SCHEMA_TYPE_LITERAL)) {
        TESSL_LOG(TESSL_LOG_WARNING, "%s failed to set ping response uri to %s with dest %s, src %s",
                  nameText(), p_peer, textOf(sp_message->getDestination()), textOf(sp_message->getSource()));
        return;
    }
    std::string source(textOf(sp_message->getSource()));
    std::string destination(textOf(sp_message->getDestination()));
    if (!sendMessage(sp_message)) {
        TESSL_LOG(TESSL_LOG_WARNING, "%s failed to respond to ping from %s with dest %s, src %s", nameText(),
                  p_peer, source.c_str(), destination.c_str());
    }
}
