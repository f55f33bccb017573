#ifndef TESSL_TESSLTERMINAL_H
#define TESSL_TESSLTERMINAL_H

#include <poll.h>

#include <initializer_list>
#include <iosfwd>

#include "karst/BasicBuffer_.h"
#include "karst/Utf8String_.h"
#include "msg/HalMessage_.h"
#include "msg/TesslFilter_.h"

class TesslTerminalImpl_;

// The endpoint through which one named component talks to the others: it
// listens on the component's own addresses from the name directory, connects
// to the components it sends to, and hands over the messages addressed to it.
// All work happens inside the calls, in the caller's thread; nothing here is
// thread-safe. A terminal can exist unopened; every operation except open
// then fails with a log line. Failures are reported by results and one log
// line; nothing is thrown.
class TesslTerminal_ {
public:
    // Result of waitForMessage.
    enum WaitResult_ : int {
        WAIT_ERROR = 0,  // also: the terminal is not open
        WAIT_TIMEOUT = 1,
        WAIT_MESSAGE_READY = 2,
    };
    // Result of pollFd: one of the three values below, or a positive count of
    // the caller's descriptors that have events.
    typedef int PollResult_;
    static constexpr PollResult_ POLL_ERROR = -2;
    static constexpr PollResult_ POLL_TIMEOUT = -1;
    static constexpr PollResult_ POLL_MESSAGE_READY = 0;
    // The most caller descriptors one pollFd call takes.
    static constexpr unsigned int kMaxCallerPollFds = 128;

    TesslTerminal_();
    TesslTerminal_(const TesslTerminal_&) = delete;
    TesslTerminal_& operator=(const TesslTerminal_&) = delete;

    // Opens the terminal as the named component. A null directory path means
    // the system's name directory. A failed open still leaves the terminal
    // half open; close or destroy it.
    virtual bool open(const Utf8Char_* p_componentName, const char* p_nameDirectoryPath = nullptr);
    // Drops every connection and every message not yet received.
    virtual void close();
    virtual bool createMessage(SP_HalMessage_& sp_message);
    // Queues the message for its destination component. An empty source
    // becomes this component's name.
    virtual bool sendMessage(SP_HalMessage_ sp_message);
    // The next message for this component, or an empty pointer (and true)
    // when there is none.
    virtual bool receiveMessage(SP_HalMessage_& sp_message);
    virtual bool isConnected(const Utf8Char_* p_componentName) const;
    // Waits until a message for this component is ready or the budget of
    // milliseconds, spent in idle polls, runs out.
    virtual WaitResult_ waitForMessage(unsigned int timeoutMs);
    // The descriptors to watch for this terminal. In: the array's capacity
    // (at least 3); out: the records written.
    virtual bool fillPollFdArray(pollfd* p_pollFds, unsigned int& count);
    // A null filter removes the filter.
    virtual bool setSendFilter(SP_TesslFilter_ sp_filter);
    virtual bool setReceiveFilter(SP_TesslFilter_ sp_filter);
    // A tracing filter writing to the stream, for setSendFilter or
    // setReceiveFilter; the stream must outlive it.
    virtual bool CreateMessagePrinter(std::ostream* p_ostrm, const char* p_note,
                                      SP_TesslFilter_& sp_printer) const;
    // Does not close first; close is the orderly way.
    virtual ~TesslTerminal_();
    // Sends an already encoded payload (the buffer's data area) under the
    // given schema. The buffer is not copied: when it has room in front of
    // its data, the message is encoded around the payload in it, so it cannot
    // be sent a second time.
    virtual bool sendRawPayload(const Utf8Char_* p_destination, const Utf8Char_* p_schema,
                                libkarst::SP_BasicBuffer_ sp_payload);
    // The next message's source, schema and encoded payload; empty texts and
    // no payload when nothing is waiting.
    virtual bool receiveRawPayload(SP_Utf8String_& sp_source, SP_Utf8String_& sp_schema,
                                   libkarst::SP_BasicBuffer_& sp_payload);

    // Waits on the caller's descriptors (at most kMaxCallerPollFds; may be
    // null) and on the terminals together. The terminal list ends at its
    // count or at its first null entry; every terminal in it must have been
    // opened at least once.
    static PollResult_ pollFd(pollfd* p_callerFds, unsigned int callerCount, unsigned int timeoutMs,
                              TesslTerminal_* const* p_terminals, unsigned int terminalCount);
    static PollResult_ pollFd(pollfd* p_callerFds, unsigned int callerCount, unsigned int timeoutMs,
                              std::initializer_list<TesslTerminal_*> terminals);
    // The working half of the terminal the argument points to; null while it
    // has none.
    static TesslTerminalImpl_* getImplementation(const void* p_terminal);

private:
    TesslTerminalImpl_* m_p_implementation;
};

// A new, unopened terminal on the heap, for programs that bind the library
// by name; the caller deletes it.
extern "C" void* createTesslTerminal();

#endif
