/*
 * Manages the terminal's lifecycle and its table of connections. open resolves the component's own
 * transport addresses through the name directory, keeps one listening socket per usable stream
 * address and picks a default transport address; close releases sockets, connections, queued
 * messages and the directory. Connections sit in m_activeConnections and are looked up by peer
 * name through a probe connection, and findUsableConnection also evicts entries that are neither
 * functional nor still connecting. open must succeed before sending or receiving works, because
 * both check the component name it sets.
 */
#include "msg/TesslTerminalImpl_.h"

#include <new>

#include "msg/HalMessageBinary_.h"
#include "msg/TesslLog_.h"
#include "msg/TesslPrinter_.h"

using libkarst::SP_StdString_;

namespace {

const int kLogInfo = 6;

// An address the terminal has none of: no type, no text, no native form.
void makeEmpty(HalSocketAddress_& address) {
    // The constructor and open reset m_defaultTransportAddress through this, so every case without
    // a default looks the same.
    address.initializeAsWildcard(HalSocketAddress_::UNSPECIFIED);
}

}  // namespace

// Ping requests are recognized in route by an exact match on the payload schema; answerPing puts
// the reply string in its place.
const char* const TesslTerminalImpl_::kPingRequestSchema = "HAL Pinger Request Format version 1.0";
const char* const TesslTerminalImpl_::kPingReplySchema = "HAL Pinger Reply Format version 1.0";

TesslTerminalImpl_::TesslTerminalImpl_() {
    makeEmpty(m_defaultTransportAddress);
}

TesslTerminalImpl_::~TesslTerminalImpl_() = default;

// Gives an empty string before open or after close, so log calls and strcmp never receive null.
const char* TesslTerminalImpl_::nameText() const {
    return m_sp_componentName.isNull() ? "" : m_sp_componentName->c_str();
}

// Fails on a null or empty name, a directory that does not open, a failed own-address lookup, or
// any socket that cannot be created, initialized or made to listen. Own addresses that are
// unparsable or wildcard are skipped with a warning.
bool TesslTerminalImpl_::open(const Utf8Char_* p_componentName, const char* p_nameDirectoryPath) {
    if (p_componentName == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::open() null p_componentName");
        return false;
    }
    if (p_componentName[0] == '\0') {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::open() null component name string");
        return false;
    }
    // The directory is opened first because both the own addresses and the default address come
    // from it.
    if (!m_nameDirectory.open(p_nameDirectoryPath)) {
        return false;
    }
    m_sp_componentName.reset(new (std::nothrow) Utf8String_(p_componentName));
    if (m_sp_componentName.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::open() can't create Utf8String_");
        return false;
    }
    std::list<SP_StdString_> ownAddresses;
    if (!m_nameDirectory.getTransportAddresses(m_sp_componentName, ownAddresses)) {
        return false;
    }

    SP_StdString_ sp_default;
    // A missing default, or one that fails to parse, leaves the empty address; a wildcard default
    // only draws a warning and is kept.
    m_nameDirectory.getFirstDefaultTransportAddress(sp_default);
    if (sp_default.isNull()) {
        makeEmpty(m_defaultTransportAddress);
    } else if (!m_defaultTransportAddress.setRealName(sp_default->c_str())) {
        TESSL_LOG(TESSL_LOG_WARNING, "No default transport address will be used");
        makeEmpty(m_defaultTransportAddress);
    } else if (m_defaultTransportAddress.isWildcard()) {
        TESSL_LOG(TESSL_LOG_WARNING, "Default transport address can't be a wildcard %s", sp_default->c_str());
    }

    while (!ownAddresses.empty()) {
        SP_StdString_ sp_text = ownAddresses.front();
        ownAddresses.pop_front();
        HalSocketAddress_ address;
        if (!address.setRealName(sp_text->c_str())) {
            continue;
        }
        if (address.isWildcard()) {
            TESSL_LOG(TESSL_LOG_WARNING, "Transport address %s for Component %s is not specific",
                      sp_text->c_str(), nameText());
            continue;
        }
        // A default equal to one of the terminal's own addresses is cleared, since it would point
        // the terminal back at itself.
        if (address.isEqual(m_defaultTransportAddress)) {
            TESSL_LOG(TESSL_LOG_WARNING,
                      "Default transport address %s is the same as %s self address. Not used",
                      m_defaultTransportAddress.c_str(), p_componentName);
            makeEmpty(m_defaultTransportAddress);
        }
        SP_HalSocket_ sp_socket(new (std::nothrow) HalSocket_());
        if (sp_socket.isNull()) {
            TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::open() can't create HalSocket_");
            return false;
        }
        if (!sp_socket->initialize(address)) {
            return false;
        }
        // A UDP address is initialized but never listened on or kept in m_listeningSockets.
        if (address.getType() == HalSocketAddress_::INET_UDP) {
            TESSL_LOG(TESSL_LOG_WARNING, "UDP binding %s for component %s is still under development",
                      sp_text->c_str(), nameText());
            continue;
        }
        if (!sp_socket->listen(kListenBacklog)) {
            return false;
        }
        m_listeningSockets.push_back(sp_socket);
        TESSL_LOG(kLogInfo, "%s is listening on %s", nameText(), sp_text->c_str());
    }

    // Connections left from an earlier open are stopped and forgotten, so the new name starts with
    // none.
    for (const SP_TesslConnection_& sp_connection : m_activeConnections) {
        sp_connection->stop();
    }
    m_activeConnections.clear();
    return true;
}

void TesslTerminalImpl_::close() {
    for (const SP_HalSocket_& sp_socket : m_listeningSockets) {
        sp_socket->cleanUp();
    }
    m_listeningSockets.clear();
    for (const SP_TesslConnection_& sp_connection : m_unresolvedConnections) {
        sp_connection->stop();
    }
    m_unresolvedConnections.clear();
    for (const SP_TesslConnection_& sp_connection : m_activeConnections) {
        sp_connection->stop();
    }
    m_activeConnections.clear();
    // Messages that receiveMessage has not yet returned are discarded.
    m_receivedMessages.clear();
    m_nameDirectory.close();
    // With no name, sendMessage fails and receiveMessage returns no message until the next open.
    m_sp_componentName.reset();
}

bool TesslTerminalImpl_::createMessage(SP_HalMessage_& sp_message) {
    sp_message.reset(new (std::nothrow) HalMessageBinary_());
    if (sp_message.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::createMessage() Can't create halMessageBinary_");
        return false;
    }
    return true;
}

bool TesslTerminalImpl_::setSendFilter(SP_TesslFilter_ sp_filter) {
    m_sp_sendFilter = sp_filter;
    return true;
}

bool TesslTerminalImpl_::setReceiveFilter(SP_TesslFilter_ sp_filter) {
    m_sp_receiveFilter = sp_filter;
    return true;
}

// Searches the set with a throwaway connection that carries only the peer name. ok is false only
// when that probe cannot be allocated, which lets callers tell that case from not found.
TesslTerminalImpl_::ConnectionSet::iterator TesslTerminalImpl_::findConnection(
    const SP_Utf8String_& sp_componentName, bool& ok) const {
    ok = false;
    SP_TesslConnection_ sp_key(new (std::nothrow) TesslConnection_());
    if (sp_key.isNull()) {
        return m_activeConnections.end();
    }
    sp_key->setPeerName(sp_componentName);
    ok = true;
    return m_activeConnections.find(sp_key);
}

bool TesslTerminalImpl_::isConnected(const Utf8Char_* p_componentName) const {
    if (p_componentName == nullptr) {
        return false;
    }
    SP_Utf8String_ sp_name(new (std::nothrow) Utf8String_(p_componentName));
    if (sp_name.isNull()) {
        return false;
    }
    bool ok = false;
    ConnectionSet::iterator it = findConnection(sp_name, ok);
    // True only when the probe was created, an entry was found and that connection reports being
    // connected.
    return ok && it != m_activeConnections.end() && (*it)->isConnected();
}

SP_TesslConnection_ TesslTerminalImpl_::findActiveConnection(SP_Utf8String_ sp_componentName) {
    return findUsableConnection(sp_componentName, false);
}

// Returns the functional connection for the name. With orConnecting, it also returns one still
// sending its name while its socket connects, as long as failures stay within the retry limit; a
// count of 2 against a limit of 2 passes, 3 does not. Any other entry found is erased, so the
// caller's connectTo can add a fresh one.
SP_TesslConnection_ TesslTerminalImpl_::findUsableConnection(const SP_Utf8String_& sp_componentName,
                                                             bool orConnecting) {
    bool ok = false;
    ConnectionSet::iterator it = findConnection(sp_componentName, ok);
    if (!ok) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "TesslTerminalImpl_::findActiveConnection() Can't create TesslConnection_");
        return SP_TesslConnection_();
    }
    if (it == m_activeConnections.end()) {
        return SP_TesslConnection_();
    }
    SP_TesslConnection_ sp_connection = *it;
    if (sp_connection->isFunctional()) {
        return sp_connection;
    }
    SP_HalSocket_ sp_socket;
    if (orConnecting && sp_connection->getState() == TesslConnection_::SENDING_MY_NAME &&
        sp_connection->getSocket(sp_socket) && sp_socket->getState() == HalSocket_::CONNECTING &&
        sp_connection->getFailureCount() <= sp_connection->getMaxFailureRetryCount()) {
        return sp_connection;
    }
    m_activeConnections.erase(it);
    return SP_TesslConnection_();
}

// Builds a printer filter tied to this terminal's name, so it can only be made after open; the
// caller installs it as a send or receive filter.
bool TesslTerminalImpl_::CreateMessagePrinter(std::ostream* p_ostrm, const char* p_note,
                                              SP_TesslFilter_& sp_printer) const {
    if (p_ostrm == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::CreateMessagePrinter() null p_ostrm");
        return false;
    }
    if (m_sp_componentName.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::CreateMessagePrinter() null m_sp_componentName");
        return false;
    }
    sp_printer.reset(new (std::nothrow) TesslPrinter_(p_ostrm, m_sp_componentName, p_note));
    if (sp_printer.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslTerminalImpl_::CreateMessagePrinter() can't create TesslPrinter_");
        return false;
    }
    return true;
}
