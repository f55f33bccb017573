// Event processing and waiting of the terminal: the only places it blocks.
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "msg/TesslLog_.h"
#include "msg/TesslTerminalImpl_.h"

namespace {

// Log level for routine removal of connections, passed to TESSL_LOG beside TESSL_LOG_ERROR and
// TESSL_LOG_WARNING.
const int kLogDebug = 7;

// What a poll over the array reported for the descriptor; 0 when it was not
// in the array.
short reventsOf(int fd, const pollfd* p_polled, unsigned int polledCount) {
    // The first entry with a matching descriptor wins. A descriptor that was polled but had no
    // events also yields 0, so callers treat both cases as nothing to do.
    for (unsigned int i = 0; i < polledCount; ++i) {
        if (p_polled[i].fd == fd) {
            return p_polled[i].revents;
        }
    }
    return 0;
}

// Caps each poll at kMaxPollMs so that a long wait runs as several shorter polls.
unsigned int smaller(unsigned int a, unsigned int b) {
    return a < b ? a : b;
}

// Gives an empty text for a null string, so the log calls never get a null pointer for %s.
const char* textOf(const SP_Utf8String_& sp_text) {
    return sp_text.isNull() ? "" : sp_text->c_str();
}

}  // namespace

// When the caller passes a poll report, only the listeners it flags are accepted on. A false from
// acceptOn ends the loop, and later listeners wait for the next pass.
bool TesslTerminalImpl_::acceptNewConnections(const pollfd* p_polled, unsigned int polledCount) {
    if (p_polled != nullptr) {
        for (const SP_HalSocket_& sp_listener : m_listeningSockets) {
            if (reventsOf(sp_listener->getDescriptor(), p_polled, polledCount) != 0 &&
                !acceptOn(sp_listener)) {
                return false;
            }
        }
        return true;
    }
    // accept() on an idle Unix listener still builds and frees a socket
    // inode, file and dentry in the kernel, which is most of the cost of a
    // round trip; one zero-time poll over the listeners tells which of them
    // have a connection pending.
    const unsigned int kBatch = 16;
    // Polls the listeners in batches of at most kBatch, so 20 listeners become a poll of 16 and
    // then a poll of 4.
    std::list<SP_HalSocket_>::const_iterator it = m_listeningSockets.begin();
    while (it != m_listeningSockets.end()) {
        // batch[i] holds the listener whose descriptor sits in pollFds[i], so a reported event
        // maps back to its socket.
        SP_HalSocket_ batch[kBatch];
        pollfd pollFds[kBatch];
        unsigned int count = 0;
        for (; it != m_listeningSockets.end() && count < kBatch; ++it) {
            batch[count] = *it;
            pollFds[count] = pollfd{(*it)->getDescriptor(), POLLIN, 0};
            ++count;
        }
        // A zero timeout makes this poll report readiness without blocking.
        if (::poll(pollFds, count, 0) < 0) {
            // Unknown: accept on every listener, which answers for itself.
            for (unsigned int i = 0; i < count; ++i) {
                pollFds[i].revents = POLLIN;
            }
        }
        for (unsigned int i = 0; i < count; ++i) {
            // Any nonzero revents leads to an accept, including POLLERR or POLLHUP, and the
            // listener's accept then reports the outcome.
            if (pollFds[i].revents != 0 && !acceptOn(batch[i])) {
                return false;
            }
        }
    }
    return true;
}

bool TesslTerminalImpl_::acceptOn(const SP_HalSocket_& sp_listener) {
    SP_HalSocket_ sp_socket;
    // A false from accept is a failure. True with an empty socket means nothing was pending and is
    // not an error.
    if (!sp_listener->accept(sp_socket)) {
        return false;
    }
    if (sp_socket.isNull()) {
        return true;
    }
    // Allocates without throwing. If the allocation fails, the accepted socket is cleaned up here
    // because nothing else holds it.
    SP_TesslConnection_ sp_connection(new (std::nothrow) TesslConnection_());
    if (sp_connection.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::processPollEvents() Can't create TesslConnection_");
        sp_socket->cleanUp();
        return false;
    }
    // The setup calls run in order and stop at the first failure. The connection is then stopped,
    // which drops it along with its socket. The peer name starts empty, and resolveConnections
    // treats that as not yet known.
    if (!sp_connection->setSocket(sp_socket) || !sp_connection->setMyName(m_sp_componentName) ||
        !sp_connection->setPeerName(SP_Utf8String_()) ||
        !sp_connection->setMaxFailureRetryCount(sp_socket->getLocalAddress().getType()) ||
        !sp_connection->start()) {
        sp_connection->stop();
        return false;
    }
    // Stays unresolved until its peer name arrives, and resolveConnections then moves it to the
    // active set.
    m_unresolvedConnections.push_back(sp_connection);
    return true;
}

void TesslTerminalImpl_::resolveDuplicate(const SP_TesslConnection_& sp_existing,
                                          const SP_TesslConnection_& sp_new) {
    // sp_existing stays in the active set, and the caller stops sp_new afterwards. Every
    // swapSockets therefore moves the new stream into the existing connection and lets the old one
    // close with sp_new.
    SP_Utf8String_ sp_peer = sp_new->getPeerName();
    if (!sp_existing->isSamePeer(sp_new.get())) {
        // Anyone may connect and claim a name; only the peer already known
        // under that name may take over its stream and its queues.
        TESSL_LOG(TESSL_LOG_WARNING,
                  "Connection to %s claims the name %s from another peer. Closing the new one", nameText(),
                  textOf(sp_peer));
        return;
    }
    // Queued messages are merged before any choice of stream, so nothing queued on the new
    // connection is lost whichever stream wins.
    sp_existing->mergeQueues(sp_new.get());
    if (!sp_existing->isFunctional()) {
        sp_existing->swapSockets(sp_new.get());
        return;
    }
    // Both ends keep the stream that the component with the smaller name
    // opened, so that two components connecting to each other at once agree.
    if (m_sp_componentName->str().compare(sp_peer->str()) > 0) {
        sp_existing->swapSockets(sp_new.get());
        TESSL_LOG(TESSL_LOG_WARNING, "Duplicate connections between %s and %s. Closing the old", nameText(),
                  sp_peer->c_str());
        return;
    }
    // Before keeping the known stream, let it read what has come in: a peer
    // that closed and opened again has ended it, and keeping it would lose
    // everything sent to the peer's new life.
    bool received = false;
    // This read can end the existing stream, and the check below then hands over to the new one.
    sp_existing->processPollEvents(received);
    if (!sp_existing->isFunctional()) {
        sp_existing->swapSockets(sp_new.get());
        return;
    }
    TESSL_LOG(TESSL_LOG_WARNING, "Duplicate connections between %s and %s. Closing the new one", nameText(),
              sp_peer->c_str());
}

void TesslTerminalImpl_::resolveConnections(bool skipDrainedRead) {
    // The list is erased while it is walked, so each erase supplies the next iterator and a kept
    // entry advances with ++it.
    std::list<SP_TesslConnection_>::iterator it = m_unresolvedConnections.begin();
    while (it != m_unresolvedConnections.end()) {
        SP_TesslConnection_ sp_connection = *it;
        bool received = false;
        if (!sp_connection->processPollEvents(received, skipDrainedRead)) {
            TESSL_LOG(kLogDebug, "Deleting unresolved connection at %s", textOf(sp_connection->getMyName()));
            sp_connection->stop();
            it = m_unresolvedConnections.erase(it);
            continue;
        }
        SP_Utf8String_ sp_peer = sp_connection->getPeerName();
        // A null peer name means the name has not arrived yet. The connection stays in the list
        // for a later pass.
        if (sp_peer.isNull()) {
            ++it;
            continue;
        }
        if (sp_peer->empty()) {
            TESSL_LOG(
                TESSL_LOG_WARNING,
                "TesslTerminalImpl_::processPollEvents(%s) got a null peerName for an unresolved connection",
                nameText());
            sp_connection->stop();
            it = m_unresolvedConnections.erase(it);
            continue;
        }
        // insert fails when the set already holds a connection equal under ConnectionSet's
        // ordering. The duplicate is resolved against that entry, and the new object is stopped
        // either way.
        std::pair<ConnectionSet::iterator, bool> inserted = m_activeConnections.insert(sp_connection);
        if (!inserted.second) {
            resolveDuplicate(*inserted.first, sp_connection);
            sp_connection->stop();
        }
        // Whether it was inserted or stopped, the connection leaves the unresolved list.
        it = m_unresolvedConnections.erase(it);
    }
}

bool TesslTerminalImpl_::processPollEvents(bool& messageReady) {
    // Full pass with no poll report: listeners poll themselves, and no connection skips its read.
    // pollFd uses this around its own poll.
    return passOverSockets(messageReady, true, false, nullptr, 0);
}

bool TesslTerminalImpl_::processPollEvents(bool& messageReady, PassKind_ kind, const pollfd* p_polled,
                                           unsigned int polledCount) {
    // Marks each connection with whether the poll reported its socket. BEFORE_POLL marks every
    // connection false.
    auto mark = [&](const SP_TesslConnection_& sp_connection) {
        bool announced = false;
        SP_HalSocket_ sp_socket;
        if (kind == AFTER_POLL && sp_connection->getSocket(sp_socket) && !sp_socket.isNull()) {
            announced = reventsOf(sp_socket->getDescriptor(), p_polled, polledCount) != 0;
        }
        sp_connection->noteReadable(announced);
    };
    for (const SP_TesslConnection_& sp_connection : m_unresolvedConnections) {
        mark(sp_connection);
    }
    for (const SP_TesslConnection_& sp_connection : m_activeConnections) {
        mark(sp_connection);
    }
    // Before a poll, the pass neither accepts nor uses a report. After a poll, only the listeners
    // named in p_polled are accepted on.
    if (kind == BEFORE_POLL) {
        return passOverSockets(messageReady, false, true, nullptr, 0);
    }
    return passOverSockets(messageReady, true, true, p_polled, polledCount);
}

bool TesslTerminalImpl_::passOverSockets(bool& messageReady, bool accept, bool skipDrainedRead,
                                         const pollfd* p_polled, unsigned int polledCount) {
    // Cleared first, so it ends true only when some active connection received a message in this
    // pass.
    messageReady = false;
    if (m_sp_componentName.isNull()) {
        return true;
    }
    // A failed accept ends the pass before any connection is served.
    if (accept && !acceptNewConnections(p_polled, polledCount)) {
        return false;
    }
    // Resolution runs before the active loop, so a connection that resolves now is also served in
    // this pass.
    resolveConnections(skipDrainedRead);
    ConnectionSet::iterator it = m_activeConnections.begin();
    while (it != m_activeConnections.end()) {
        const SP_TesslConnection_& sp_connection = *it;
        bool received = false;
        // A connection that fails is stopped and erased. The pass itself still succeeds, so one
        // broken peer does not fail the terminal.
        if (!sp_connection->processPollEvents(received, skipDrainedRead)) {
            TESSL_LOG(kLogDebug, "Deleting active connection between %s and %s",
                      textOf(sp_connection->getMyName()), textOf(sp_connection->getPeerName()));
            sp_connection->stop();
            it = m_activeConnections.erase(it);
            continue;
        }
        if (received) {
            messageReady = true;
        }
        ++it;
    }
    return true;
}

// count is the capacity on entry and the number of entries filled on return. The entries go in
// this order: listeners, unresolved connections, then active connections.
bool TesslTerminalImpl_::fillPollFdArray(pollfd* p_pollFds, unsigned int& count) {
    if (m_sp_componentName.isNull()) {
        count = 0;
        return true;
    }
    if (p_pollFds == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::fillPollFdArray() null p_pollFdBuf for %s",
                  nameText());
        return false;
    }
    unsigned int capacity = count;
    if (capacity < kMinPollFds) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::fillPollFdArray() count %d < 3 for %s",
                  static_cast<int>(capacity), nameText());
        return false;
    }
    unsigned int used = 0;
    auto hasRoom = [&]() {
        if (used < capacity) {
            return true;
        }
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::fillPollFdArray() count %d is not enough for %s",
                  static_cast<int>(capacity), nameText());
        return false;
    };
    pollfd* p_next = nullptr;
    for (const SP_HalSocket_& sp_listener : m_listeningSockets) {
        // hasRoom checks for one free slot before each fill. Each fill sets p_next one past its
        // own entries, and used is recomputed from that pointer.
        if (!hasRoom() || !sp_listener->fillPollFd(false, p_pollFds + used, p_next)) {
            return false;
        }
        used = static_cast<unsigned int>(p_next - p_pollFds);
    }
    for (const SP_TesslConnection_& sp_connection : m_unresolvedConnections) {
        if (!hasRoom() || !sp_connection->fillPollFd(p_pollFds + used, p_next)) {
            return false;
        }
        used = static_cast<unsigned int>(p_next - p_pollFds);
    }
    for (const SP_TesslConnection_& sp_connection : m_activeConnections) {
        if (!hasRoom() || !sp_connection->fillPollFd(p_pollFds + used, p_next)) {
            return false;
        }
        used = static_cast<unsigned int>(p_next - p_pollFds);
    }
    count = used;
    return true;
}

TesslTerminal_::WaitResult_ TesslTerminalImpl_::waitForMessage(unsigned int timeoutMs) {
    if (m_sp_componentName.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::waitForMessage() null m_sp_componentName");
        return TesslTerminal_::WAIT_ERROR;
    }
    // Messages already queued are reported without touching any socket.
    if (!m_receivedMessages.empty()) {
        return TesslTerminal_::WAIT_MESSAGE_READY;
    }
    // A timeout of 0 becomes 1 ms, so the call still makes one pass and one short poll before
    // WAIT_TIMEOUT.
    unsigned int remaining = timeoutMs == 0 ? 1 : timeoutMs;
    // The poll's own report decides what the pass after it tries, so a round
    // trip costs the poll, one read and the answer's write.
    pollfd pollFds[kWaitPollFds];
    unsigned int count = 0;
    PassKind_ kind = BEFORE_POLL;
    // The first pass runs with kind BEFORE_POLL and count 0, because no report exists yet. Each
    // later pass reads the report of the poll just made.
    for (;;) {
        bool ready = false;
        if (!processPollEvents(ready, kind, pollFds, count)) {
            return TesslTerminal_::WAIT_ERROR;
        }
        if (ready) {
            return TesslTerminal_::WAIT_MESSAGE_READY;
        }
        count = kWaitPollFds;
        if (!fillPollFdArray(pollFds, count)) {
            return TesslTerminal_::WAIT_ERROR;
        }
        // Only polls that time out with no events count against remaining. A poll woken by events
        // leaves the budget as it was and loops into the pass that serves those events.
        unsigned int slice = smaller(remaining, kMaxPollMs);
        int events = ::poll(pollFds, count, static_cast<int>(slice));
        if (events < 0) {
            int err = errno;
            if (err == EINTR) {
                // After EINTR the array's revents cannot be trusted, so the next pass runs as if
                // no poll had happened.
                kind = BEFORE_POLL;
                continue;
            }
            TESSL_LOG(TESSL_LOG_ERROR,
                      "TesslTerminalImpl_::waitForMessage(%u) poll() for %s failed with error(%d) %s",
                      remaining, nameText(), err, strerror(err));
            return TesslTerminal_::WAIT_ERROR;
        }
        kind = AFTER_POLL;
        if (events == 0) {
            remaining -= slice;
            if (remaining == 0) {
                return TesslTerminal_::WAIT_TIMEOUT;
            }
        }
    }
}

TesslTerminal_::PollResult_ TesslTerminalImpl_::pollFd(pollfd* p_callerFds, unsigned int callerCount,
                                                       unsigned int timeoutMs, Accessor_ accessor,
                                                       const void* p_terminals, unsigned int terminalCount) {
    // Caller descriptors fill the front of the array. The same indices therefore map revents back
    // into p_callerFds after the poll.
    bool withCaller = p_callerFds != nullptr && callerCount != 0;
    if (withCaller && callerCount > kMaxCallerPollFds) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::pollFd() pollfd count %u > %u", callerCount,
                  kMaxCallerPollFds);
        return TesslTerminal_::POLL_ERROR;
    }
    unsigned int terminals = terminalCount;
    if (terminals != 0 && (p_terminals == nullptr || accessor == nullptr)) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::pollFd() null terminal list");
        return TesslTerminal_::POLL_ERROR;
    }

    unsigned int remaining = timeoutMs;
    for (;;) {
        pollfd pollFds[kMultiPollFds];
        unsigned int used = 0;
        if (withCaller) {
            std::memcpy(pollFds, p_callerFds, callerCount * sizeof(pollfd));
            used = callerCount;
        }
        bool anyReady = false;
        for (unsigned int i = 0; i < terminals; ++i) {
            // Terminals are reached only through accessor by index, so p_terminals may be any
            // collection the caller keeps.
            TesslTerminalImpl_* p_terminal = accessor(p_terminals, i);
            bool ready = false;
            if (!p_terminal->processPollEvents(ready)) {
                return TesslTerminal_::POLL_ERROR;
            }
            anyReady = anyReady || ready;
            // Once any terminal has a message, the remaining terminals still get their pass but
            // add no descriptors, and the call returns before polling.
            if (!anyReady) {
                unsigned int count = kMultiPollFds - used;
                if (!p_terminal->fillPollFdArray(pollFds + used, count)) {
                    return TesslTerminal_::POLL_ERROR;
                }
                used += count;
            }
        }
        if (anyReady) {
            return TesslTerminal_::POLL_MESSAGE_READY;
        }
        // A timeout of 0 gives a zero slice. The poll then does not block, remaining stays 0, and
        // the call returns POLL_TIMEOUT unless something is ready.
        unsigned int slice = smaller(remaining, kMaxPollMs);
        int events = ::poll(pollFds, used, static_cast<int>(slice));
        int callerEvents = 0;
        if (events < 0) {
            int err = errno;
            if (err != EINTR) {
                TESSL_LOG(TESSL_LOG_ERROR,
                          "TesslTerminal_::pollFd(%u) poll() for multiple terminal failed with error(%d) %s",
                          remaining, err, strerror(err));
                return TesslTerminal_::POLL_ERROR;
            }
        } else if (events == 0) {
            remaining -= slice;
        } else if (withCaller) {
            for (unsigned int i = 0; i < callerCount; ++i) {
                p_callerFds[i].revents = pollFds[i].revents;
                if (pollFds[i].revents != 0) {
                    ++callerEvents;
                }
            }
        }
        // Every terminal gets a second pass, which serves what the poll reported before anything
        // is returned.
        for (unsigned int i = 0; i < terminals; ++i) {
            bool ready = false;
            if (!accessor(p_terminals, i)->processPollEvents(ready)) {
                return TesslTerminal_::POLL_ERROR;
            }
            anyReady = anyReady || ready;
        }
        // Caller events take precedence over ready messages. The result is then the positive count
        // of caller descriptors with events.
        if (callerEvents > 0) {
            return callerEvents;
        }
        if (anyReady) {
            return TesslTerminal_::POLL_MESSAGE_READY;
        }
        // A poll whose events were neither the caller's nor a complete message leaves remaining
        // unchanged, and the loop polls again.
        if (remaining == 0) {
            return TesslTerminal_::POLL_TIMEOUT;
        }
    }
}
