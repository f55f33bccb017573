#ifndef TESSL_TESSLTERMINALIMPL_H
#define TESSL_TESSLTERMINALIMPL_H

#include <poll.h>

#include <iosfwd>
#include <list>
#include <set>

#include "karst/BasicBuffer_.h"
#include "karst/Utf8String_.h"
#include "msg/HalMessage_.h"
#include "msg/HalSocketAddress_.h"
#include "msg/HalSocket_.h"
#include "msg/NameDirectory_.h"
#include "msg/TesslConnection_.h"
#include "msg/TesslFilter_.h"
#include "msg/TesslTerminal_.h"

// The working half of a terminal: listening sockets on the component's own
// addresses, one connection per peer component, and the messages received
// for this component. Driven only from inside its calls; no thread, timer or
// lock of its own.
class TesslTerminalImpl_ {
public:
    // The implementation of entry `index` of pollFd's terminal list, which
    // the caller passes as an opaque pointer.
    typedef TesslTerminalImpl_* (*Accessor_)(const void* p_terminals, unsigned int index);

    static const char* const kPingRequestSchema;  // "HAL Pinger Request Format version 1.0"
    static const char* const kPingReplySchema;    // "HAL Pinger Reply Format version 1.0"
    static constexpr unsigned int kListenBacklog = 20;
    static constexpr unsigned int kMinPollFds = 3;
    static constexpr unsigned int kWaitPollFds = 100;
    static constexpr unsigned int kMultiPollFds = 256;
    static constexpr unsigned int kMaxCallerPollFds = TesslTerminal_::kMaxCallerPollFds;
    static constexpr unsigned int kMaxPollMs = 1000;

    TesslTerminalImpl_();
    ~TesslTerminalImpl_();
    TesslTerminalImpl_(const TesslTerminalImpl_&) = delete;
    TesslTerminalImpl_& operator=(const TesslTerminalImpl_&) = delete;

    bool open(const Utf8Char_* p_componentName, const char* p_nameDirectoryPath);
    void close();
    bool createMessage(SP_HalMessage_& sp_message);
    bool setSendFilter(SP_TesslFilter_ sp_filter);
    bool setReceiveFilter(SP_TesslFilter_ sp_filter);
    bool isConnected(const Utf8Char_* p_componentName) const;
    bool CreateMessagePrinter(std::ostream* p_ostrm, const char* p_note, SP_TesslFilter_& sp_printer) const;

    bool sendMessage(SP_HalMessage_ sp_message);
    bool receiveMessage(SP_HalMessage_& sp_message);

    bool processPollEvents(bool& messageReady);
    // A pass of waitForMessage around its own poll, which tells it what to
    // skip: before the poll, nothing the poll would announce is tried (no
    // accept, no read); after it, only what the poll announced in p_polled.
    // Bytes already read, sends and time-outs are handled in both.
    enum PassKind_ { BEFORE_POLL, AFTER_POLL };
    bool processPollEvents(bool& messageReady, PassKind_ kind, const pollfd* p_polled, unsigned int polledCount);
    bool fillPollFdArray(pollfd* p_pollFds, unsigned int& count);
    TesslTerminal_::WaitResult_ waitForMessage(unsigned int timeoutMs);
    // Every entry of the terminal list must map to an implementation.
    static TesslTerminal_::PollResult_ pollFd(pollfd* p_callerFds, unsigned int callerCount,
                                              unsigned int timeoutMs, Accessor_ accessor,
                                              const void* p_terminals, unsigned int terminalCount);

    // The active connection to the component if it is functional; one that is
    // not is dropped. Never creates a connection.
    SP_TesslConnection_ findActiveConnection(SP_Utf8String_ sp_componentName);

    SP_Utf8String_ getComponentName() const { return m_sp_componentName; }
    bool isOpen() const { return !m_sp_componentName.isNull(); }
    const HalSocketAddress_& getDefaultTransportAddress() const { return m_defaultTransportAddress; }
    size_t getListeningSocketCount() const { return m_listeningSockets.size(); }
    size_t getUnresolvedConnectionCount() const { return m_unresolvedConnections.size(); }
    size_t getActiveConnectionCount() const { return m_activeConnections.size(); }
    size_t getReceivedMessageCount() const { return m_receivedMessages.size(); }

private:
    typedef std::set<SP_TesslConnection_, TesslConnectionLess_> ConnectionSet;

    // The set's entry for the component, or end(); null when no search key
    // can be made.
    ConnectionSet::iterator findConnection(const SP_Utf8String_& sp_componentName, bool& ok) const;
    // The active connection to the component if it is functional or, with
    // orConnecting, if its stream is still being connected. Anything else
    // found is dropped from the set.
    SP_TesslConnection_ findUsableConnection(const SP_Utf8String_& sp_componentName, bool orConnecting);
    SP_TesslConnection_ connectTo(const SP_Utf8String_& sp_destination);
    // After a send that the connection could not recover from.
    bool sendOnNewStream(const SP_TesslConnection_& sp_broken);
    // Without p_polled, asks the listeners itself whether anyone is waiting.
    bool acceptNewConnections(const pollfd* p_polled = nullptr, unsigned int polledCount = 0);
    bool acceptOn(const SP_HalSocket_& sp_listener);
    void resolveConnections(bool skipDrainedRead);
    bool passOverSockets(bool& messageReady, bool accept, bool skipDrainedRead, const pollfd* p_polled,
                         unsigned int polledCount);
    void resolveDuplicate(const SP_TesslConnection_& sp_existing, const SP_TesslConnection_& sp_new);
    // Takes every block of one received buffer; false ends receiveMessage.
    bool takeBlocks(libkarst::SP_BasicBuffer_ sp_buffer, const char* p_peer);
    void route(SP_HalMessage_ sp_message, const char* p_peer);
    void answerPing(SP_HalMessage_ sp_message, const char* p_peer);
    const char* nameText() const;

    SP_Utf8String_ m_sp_componentName;
    std::list<SP_HalSocket_> m_listeningSockets;
    std::list<SP_TesslConnection_> m_unresolvedConnections;
    mutable ConnectionSet m_activeConnections;
    std::list<SP_HalMessage_> m_receivedMessages;
    HalSocketAddress_ m_defaultTransportAddress;
    NameDirectory_ m_nameDirectory;
    SP_TesslFilter_ m_sp_sendFilter;
    SP_TesslFilter_ m_sp_receiveFilter;
};

#endif
