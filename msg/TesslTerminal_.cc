/*
 * Forwards each public call of the terminal to a heap-allocated TesslTerminalImpl_, which open
 * creates on first use and which close or the destructor deletes. Every forwarding method first
 * checks for a missing implementation, logs one error line and returns that call's failure value,
 * so calls on an unopened or closed terminal fail instead of dereferencing null. The raw-payload
 * helpers are built only from createMessage, sendMessage and receiveMessage. pollFd checks the
 * terminal list and then hands it to the implementation's static pollFd, together with an accessor
 * that turns each list entry into its implementation.
 */
#include "msg/TesslTerminal_.h"

#include <new>

#include "msg/TesslLog_.h"
#include "msg/TesslTerminalImpl_.h"

using libkarst::SP_BasicBuffer_;

namespace {

// Used as the accessor for TesslTerminalImpl_::pollFd. The opaque list is the caller's
// TesslTerminal_* array, so entry `index` is read and mapped to its implementation, which may be
// null for a terminal that was never opened.
TesslTerminalImpl_* implementationOf(const void* p_terminals, unsigned int index) {
    return TesslTerminal_::getImplementation(static_cast<TesslTerminal_* const*>(p_terminals)[index]);
}

}  // namespace

TesslTerminal_::TesslTerminal_() : m_p_implementation(nullptr) {}

// Deletes without calling close, so connections and queued messages go away only as the
// implementation's own destructor releases them.
TesslTerminal_::~TesslTerminal_() {
    delete m_p_implementation;
}

bool TesslTerminal_::open(const Utf8Char_* p_componentName, const char* p_nameDirectoryPath) {
    if (m_p_implementation == nullptr) {
        // An existing implementation is reused, so a second open after a failed one works on the
        // same half-open object. The nothrow form turns an allocation failure into this null check
        // and log line instead of an exception.
        m_p_implementation = new (std::nothrow) TesslTerminalImpl_();
        if (m_p_implementation == nullptr) {
            TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::open() can't create tesslTerminalImpl_");
            return false;
        }
    }
    return m_p_implementation->open(p_componentName, p_nameDirectoryPath);
}

// Deleting and nulling the implementation here means the next open starts from a fresh one. A
// second close finds null and does nothing.
void TesslTerminal_::close() {
    if (m_p_implementation != nullptr) {
        m_p_implementation->close();
        delete m_p_implementation;
        m_p_implementation = nullptr;
    }
}

bool TesslTerminal_::createMessage(SP_HalMessage_& sp_message) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::createMessage() not open yet");
        return false;
    }
    return m_p_implementation->createMessage(sp_message);
}

bool TesslTerminal_::sendMessage(SP_HalMessage_ sp_message) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::sendMessage() not open yet");
        return false;
    }
    return m_p_implementation->sendMessage(sp_message);
}

bool TesslTerminal_::receiveMessage(SP_HalMessage_& sp_message) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::receiveMessage() not open yet");
        return false;
    }
    return m_p_implementation->receiveMessage(sp_message);
}

bool TesslTerminal_::isConnected(const Utf8Char_* p_componentName) const {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::isConnected() not open yet");
        return false;
    }
    return m_p_implementation->isConnected(p_componentName);
}

TesslTerminal_::WaitResult_ TesslTerminal_::waitForMessage(unsigned int timeoutMs) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::waitForMessage() not open yet");
        return WAIT_ERROR;
    }
    return m_p_implementation->waitForMessage(timeoutMs);
}

bool TesslTerminal_::fillPollFdArray(pollfd* p_pollFds, unsigned int& count) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::fillPollFdArray() not open yet");
        return false;
    }
    return m_p_implementation->fillPollFdArray(p_pollFds, count);
}

bool TesslTerminal_::setSendFilter(SP_TesslFilter_ sp_filter) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::setSendFilter() not open yet");
        return false;
    }
    return m_p_implementation->setSendFilter(sp_filter);
}

bool TesslTerminal_::setReceiveFilter(SP_TesslFilter_ sp_filter) {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::setReceiveFilter() not open yet");
        return false;
    }
    return m_p_implementation->setReceiveFilter(sp_filter);
}

bool TesslTerminal_::CreateMessagePrinter(std::ostream* p_ostrm, const char* p_note,
                                          SP_TesslFilter_& sp_printer) const {
    if (m_p_implementation == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::CreateMessagePrinter() not open yet");
        return false;
    }
    return m_p_implementation->CreateMessagePrinter(p_ostrm, p_note, sp_printer);
}

bool TesslTerminal_::sendRawPayload(const Utf8Char_* p_destination, const Utf8Char_* p_schema,
                                    SP_BasicBuffer_ sp_payload) {
    SP_HalMessage_ sp_message;
    if (!createMessage(sp_message)) {
        return false;
    }
    // Any failed step returns before sendMessage, so a partly built message is dropped with the
    // local pointer. The result of setRawPayload is not checked.
    if (!sp_message->setDestination(p_destination) ||
        !sp_message->setPayloadSchema(p_schema, HalMessage_::SCHEMA_TYPE_LITERAL)) {
        return false;
    }
    sp_message->setRawPayload(sp_payload);
    return sendMessage(sp_message);
}

bool TesslTerminal_::receiveRawPayload(SP_Utf8String_& sp_source, SP_Utf8String_& sp_schema,
                                       SP_BasicBuffer_& sp_payload) {
    // All outputs are reset before anything can fail. Both strings are allocated before receiving,
    // so an allocation failure cannot consume a queued message. Example: with nothing waiting,
    // receiveMessage returns true with an empty pointer, and the result is true with both texts
    // empty and no payload.
    sp_payload.reset();
    sp_source.reset(new (std::nothrow) Utf8String_());
    if (!sp_source.isNull()) {
        sp_schema.reset(new (std::nothrow) Utf8String_());
    }
    if (sp_source.isNull() || sp_schema.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::receiveRawPayload() can't create Utf8String_");
        return false;
    }
    SP_HalMessage_ sp_message;
    if (!receiveMessage(sp_message)) {
        return false;
    }
    if (sp_message.isNull()) {
        return true;
    }
    const Utf8Char_* p_source = sp_message->getSource();
    const Utf8Char_* p_schema = sp_message->getPayloadSchema();
    // A null source or schema in the message becomes empty text rather than leaving the string
    // unset.
    sp_source->assign(p_source != nullptr ? p_source : "");
    sp_schema->assign(p_schema != nullptr ? p_schema : "");
    sp_payload = sp_message->getRawPayload();
    return true;
}

TesslTerminal_::PollResult_ TesslTerminal_::pollFd(pollfd* p_callerFds, unsigned int callerCount,
                                                   unsigned int timeoutMs, TesslTerminal_* const* p_terminals,
                                                   unsigned int terminalCount) {
    unsigned int count = 0;
    // Counting stops at terminalCount or at the first null entry, and a null array gives zero.
    // Example: {a, b, nullptr, c} with terminalCount 4 hands on only a and b. Any counted terminal
    // without an implementation fails the whole call with POLL_ERROR before anything is polled.
    while (p_terminals != nullptr && count < terminalCount && p_terminals[count] != nullptr) {
        if (getImplementation(p_terminals[count]) == nullptr) {
            TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminal_::pollFd() terminal %u not open yet", count);
            return POLL_ERROR;
        }
        ++count;
    }
    return TesslTerminalImpl_::pollFd(p_callerFds, callerCount, timeoutMs, implementationOf, p_terminals,
                                      count);
}

TesslTerminal_::PollResult_ TesslTerminal_::pollFd(pollfd* p_callerFds, unsigned int callerCount,
                                                   unsigned int timeoutMs,
                                                   std::initializer_list<TesslTerminal_*> terminals) {
    // begin() of an initializer_list points into a contiguous array, so it can be used directly as
    // TesslTerminal_* const*.
    return pollFd(p_callerFds, callerCount, timeoutMs, terminals.begin(),
                  static_cast<unsigned int>(terminals.size()));
}

// Takes void* so that the same function can serve accessors over untyped arrays. A null terminal
// and a terminal without an implementation both give null.
TesslTerminalImpl_* TesslTerminal_::getImplementation(const void* p_terminal) {
    if (p_terminal == nullptr) {
        return nullptr;
    }
    return static_cast<const TesslTerminal_*>(p_terminal)->m_p_implementation;
}

// The caller receives void* and must convert it back to TesslTerminal_* before deleting it, so
// that the destructor runs.
extern "C" void* createTesslTerminal() {
    return new TesslTerminal_();
}
