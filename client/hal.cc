// The request functions: each one builds its request element, exchanges it
// with the component that serves it under the process mutex, and reads the
// reply. Every copy of reply data into a caller's buffer is bounded by that
// buffer's capacity, whatever counts or lengths the reply announces.

#include <cstring>
#include <string>

#include "client/HalFunc.h"
#include "client/HalLog.h"
#include "client/HalMutex.h"
#include "client/HalSync.h"

namespace {

bool ready(hal_handle* handle) {
    // HalSync::init_ is process-wide, so any non-null handle passes once one open in the process
    // has synchronised.
    return handle != nullptr && HalSync::init_;
}

bool unsupportedPlatform() {
    // Tests the bit in the cached sysType; no request is sent.
    return (HalSync::info_.sysType & HAL_SYSTYPE_UNSUPPORTED_BIT) != 0;
}

// The checks every request of a supported platform starts with: 0 when the
// request may go ahead, else the status to return.
int admit(hal_handle* handle) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    return unsupportedPlatform() ? HAL_ERR_UNSUPPORTED : HAL_OK;
}

int admitStorage(hal_handle* handle, unsigned char const* data, unsigned int length) {
    // Order of checks: handle and platform first, then the length limit, then the buffer.
    if (int rc = admit(handle)) {
        return rc;
    }
    if (length > HAL_STORAGE_MAX) {
        return HAL_ERR_TOO_LONG;
    }
    // A null buffer is accepted when length is 0, because no byte is then read or written.
    return data == nullptr && length > 0 ? HAL_ERR_BUFFER : HAL_OK;
}

bool switchCardFamily() {
    // Compares the whole family word, so only an exact match with HAL_FAMILY_SWITCH_CARD selects
    // the switch-card routes.
    return HalSync::info_.sysFamily == HAL_FAMILY_SWITCH_CARD;
}

// The switch-board manager on the switch-card family, else the chassis manager.
std::string switchBoardRoute() {
    return switchCardFamily() ? HAL_SCCP_COMPONENT : HAL_GRUSK_COMPONENT;
}

// The host component on the switch-card family, else the chassis manager.
std::string hostRoute() {
    // The host component name comes from the open reply and is empty when that reply carried no
    // tag 54.
    return switchCardFamily() ? HalSync::info_.hostComponent : std::string(HAL_GRUSK_COMPONENT);
}

std::string annunciatorRoute() {
    // The same route for every family: the name from the open reply, empty when tag 56 was absent.
    return HalSync::info_.annunComponent;
}

// One request and its reply. The mutex taken by exchange() is held until the
// object goes, so the reply is read under it.
class Request {
public:
    // Only records its arguments; the message and element are created later, and the mutex is not
    // taken until exchange().
    Request(hal_handle* handle, TesslTag_ tag, unsigned int operation)
        : m_handle(handle), m_tag(tag), m_operation(operation) {}

    // 0, or 3 (no message) or 4 (no element).
    int createMessage() {
        return m_handle->terminal.createMessage(m_sp_message) ? HAL_OK : HAL_ERR_CREATE_MESSAGE;
    }
    int createElement() {
        // Needs a message from a successful createMessage() call first.
        m_sp_element = m_sp_message->createElement(m_tag);
        return m_sp_element ? HAL_OK : HAL_ERR_CREATE_ELEMENT;
    }
    int create() {
        int rc = createMessage();
        // Stops at the first failure, so the element is never created without a message.
        return rc != HAL_OK ? rc : createElement();
    }
    bool setOperation() { return set(HAL_TAG_OPERATION, m_operation); }
    bool set(TesslTag_ tag, unsigned int value) { return m_sp_element->setSubElementValue(tag, value); }
    bool setText(TesslTag_ tag, const char* p_text) {
        // A null text fails without touching the element, and callers report that as
        // HAL_ERR_CREATE_ELEMENT.
        return p_text != nullptr && m_sp_element->setSubElementValue(tag, p_text);
    }
    // Creates a detached element from the same message; it becomes part of the request only
    // through add().
    SP_TesslElement_ newElement(TesslTag_ tag) { return m_sp_message->createElement(tag); }
    bool add(SP_TesslElement_ sp_sub) { return m_sp_element->addSubelements(sp_sub); }

    // Locks, numbers, sends and waits. 0 once the matching reply arrived.
    int exchange(std::string const& destination, int timeout, const char* caller, const char* sendFailure) {
        // Taken before numbering, so identifiers and replies of concurrent threads cannot
        // interleave. acquire() returns at once if the lock is already held, and the guard
        // releases it when the Request goes, early returns included.
        m_guard.acquire();
        // The identifier returned here is handed to hal_receive_retry so that it waits for the
        // reply to this request.
        unsigned int identifier =
            hal_msg_prepare(const_cast<char*>(destination.c_str()), m_sp_element, m_sp_message);
        // m_sent stays false on this path, so callers can use sent() to tell a failed send from a
        // failed receive.
        if (!m_handle->terminal.sendMessage(m_sp_message)) {
            HAL_LOG(HAL_LOG_WARNING, "%s", sendFailure);
            return HAL_ERR_SEND;
        }
        m_sent = true;
        // Once this returns 0, the accessors below read m_sp_element as the reply.
        return hal_receive_retry(m_handle, m_sp_element, m_sp_message, timeout, m_operation, caller,
                                 identifier);
    }
    bool sent() const { return m_sent; }

    // The reply's status; a reply without one counts as success.
    int status() const { return static_cast<int>(uintOf(HAL_TAG_STATUS)); }
    bool has(TesslTag_ tag) const {
        return static_cast<bool>(m_sp_element->findFirstMatchingSubelement(tag));
    }
    unsigned int uintOf(TesslTag_ tag) const {
        // A tag missing from the reply reads as 0, which status() treats as success.
        unsigned int value = 0;
        if (has(tag)) {
            m_sp_element->getSubElementValue(tag, value);
        }
        return value;
    }
    // Never null: a missing or mistyped text reads as empty.
    const char* textOf(TesslTag_ tag) const {
        const Utf8Char_* p_text = nullptr;
        if (has(tag) && m_sp_element->getSubElementValue(tag, p_text) && p_text != nullptr) {
            return p_text;
        }
        return "";
    }
    // Returned by reference so that querySubelements iteration walks the element the request
    // holds.
    SP_TesslElement_& reply() { return m_sp_element; }

private:
    hal_handle* m_handle;
    TesslTag_ m_tag;
    unsigned int m_operation;
    // Both smart pointers live until the Request goes, so reply texts returned by textOf stay
    // readable until then.
    SP_HalMessage_ m_sp_message;
    SP_TesslElement_ m_sp_element;
    bool m_sent = false;
    // Declared last and therefore destroyed first: the mutex is released before the message and
    // element are dropped.
    HalMutexGuard m_guard;
};

// Creates the message and element and sets the operation: 0, 3 or 4.
int build(Request& request) {
    // Arguments are set by the caller after this, once the operation is already in the element.
    int rc = request.create();
    if (rc != HAL_OK) {
        return rc;
    }
    return request.setOperation() ? HAL_OK : HAL_ERR_CREATE_ELEMENT;
}

// Copies at most `n` characters of the reply's text into a buffer of
// `capacity` bytes (NULs fill up to the copied count) and terminates it.
void copyBounded(char* p_out, unsigned int capacity, const char* p_text, unsigned int n) {
    if (capacity == 0) {
        return;
    }
    // Keeps the terminating NUL inside the buffer; for capacity 8 and n 20, n becomes 7 and the
    // NUL goes at index 7.
    if (n > capacity - 1) {
        n = capacity - 1;
    }
    unsigned int i = 0;
    // Also stops at the text's own NUL, so a length larger than the text never reads past it.
    for (; i < n && p_text[i] != '\0'; ++i) {
        p_out[i] = p_text[i];
    }
    // Pads with NULs up to index n; for text "ab" with n 5 the buffer holds a, b and four NULs.
    for (; i <= n; ++i) {
        p_out[i] = '\0';
    }
}

// Copies the low byte of `byteTag` of each `listTag` sub-element of the
// reply into `p_out`, at most `capacity` of them however many the reply
// carries. False when the reply has no such sub-element.
bool readByteList(SP_TesslElement_& sp_reply, TesslTag_ listTag, TesslTag_ byteTag, unsigned char* p_out,
                  unsigned int capacity) {
    SP_TesslElement_ sp_entry;
    // sp_entry stays empty when the query fails, so both the failed query and an empty list take
    // the false path below.
    if (sp_reply->querySubelements(listTag)) {
        sp_entry = sp_reply->getNextSubelement();
    }
    if (!sp_entry) {
        sp_reply->endQuerySubelements();
        return false;
    }
    // Stops at capacity or at the end of the entries, whichever comes first; slots of p_out beyond
    // the last entry are left untouched.
    for (unsigned int i = 0; i < capacity && sp_entry; ++i) {
        unsigned int byte = 0;
        sp_entry->getSubElementValue(byteTag, byte);
        // Only the low byte is kept, so an entry value of 0x1FF is stored as 0xFF.
        p_out[i] = static_cast<unsigned char>(byte & 0xFFu);
        sp_entry = sp_reply->getNextSubelement();
    }
    sp_reply->endQuerySubelements();
    return true;
}

// The identifier requests: chassis id and system serial id.
int identifierRequest(hal_handle* handle, char* id, unsigned int size, int timeout, const char* name,
                      TesslTag_ tag, unsigned int operation, TesslTag_ textTag, TesslTag_ lengthTag) {
    // The buffer is checked before the handle, so a null id returns HAL_ERR_NULL_ID_BUFFER even
    // without a handle.
    if (id == nullptr) {
        HAL_LOG(HAL_LOG_DEBUG, "[%s]Invalid parameter.", name);
        return HAL_ERR_NULL_ID_BUFFER;
    }
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "[%s]Called from %s(timeout=%d ms).", name, handle->name, timeout);
    Request request(handle, tag, operation);
    // Creates each part separately rather than through build(), so that every step writes its own
    // debug line.
    int rc = request.createMessage();
    if (rc != HAL_OK) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "[%s]Messages created", name);
    rc = request.createElement();
    if (rc != HAL_OK) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "[%s]Element created", name);
    if (!request.setOperation()) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    HAL_LOG(HAL_LOG_DEBUG, "[%s]Element set", name);
    std::string sendFailure = std::string(name) + ": sendMessage failed";
    rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, name, sendFailure.c_str());
    // sent() is true once sendMessage succeeded, so this line also appears when the reply then
    // failed to arrive.
    if (request.sent()) {
        HAL_LOG(HAL_LOG_DEBUG, "[%s]Message sent", name);
    }
    if (rc != HAL_OK) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "[%s]Reply received", name);
    // The id is written only for a zero status; on any error the caller's buffer is left as it
    // was.
    rc = request.status();
    if (rc == HAL_OK) {
        const char* p_text = request.textOf(textTag);
        // The length tag takes precedence over the text's length; with size 64, a length of 100
        // passes 64, which copyBounded cuts to 63 characters and a NUL.
        unsigned int length = request.has(lengthTag) ? request.uintOf(lengthTag)
                                                     : static_cast<unsigned int>(std::strlen(p_text));
        // `size` is the buffer's capacity: the NUL goes inside it.
        copyBounded(id, size, p_text, length < size ? length : size);
        // A size of 0 leaves id unwritten, so the log prints an empty string instead of reading
        // the buffer.
        HAL_LOG(HAL_LOG_DEBUG, "%s(%s): id = \"%s\".", name, handle->name, size > 0 ? id : "");
    }
    return rc;
}

// The slot-list requests: all slots and disabled slots.
int slotListRequest(hal_handle* handle, unsigned int* slots, unsigned int* count, int timeout,
                    const char* name, const char* entryFormat, TesslTag_ tag, unsigned int operation) {
    // Null output pointers are reported as HAL_ERR_NO_HANDLE here, where other requests use
    // HAL_ERR_BUFFER.
    if (!ready(handle) || slots == nullptr || count == nullptr) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, entryFormat, handle->name, timeout);
    Request request(handle, tag, operation);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    *count = 0;
    std::string sendFailure = std::string(name) + ": sendMessage failed";
    rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, name, sendFailure.c_str());
    if (rc != HAL_OK) {
        return rc;
    }
    // The count is read and capped before the status check, so *count is set even when the reply
    // reports an error.
    unsigned int number = request.uintOf(233);
    rc = request.status();
    HAL_LOG(HAL_LOG_DEBUG, "%s: slots num %d", name, static_cast<int>(number));
    // The caller's array holds HAL_MAX_CHASSIS_SLOTS entries; a larger count
    // from the peer is cut so that the caller never reads past it either.
    *count = number < HAL_MAX_CHASSIS_SLOTS ? number : HAL_MAX_CHASSIS_SLOTS;
    if (rc != HAL_OK) {
        HAL_LOG(HAL_LOG_WARNING, "%s: error %d", name, rc);
        return rc;
    }
    SP_TesslElement_& sp_reply = request.reply();
    // A reply without a slot list still returns success, with *count possibly above 0 and slots
    // left untouched.
    if (!sp_reply->querySubelements(250)) {
        return HAL_OK;
    }
    SP_TesslElement_ sp_entry = sp_reply->getNextSubelement();
    if (!sp_entry) {
        sp_reply->endQuerySubelements();
        return HAL_OK;
    }
    HAL_LOG(HAL_LOG_DEBUG, "Chassis Slots Storage Data Block found: Slots %d ", static_cast<int>(*count));
    // When the reply has fewer entries than *count, the later slots keep their earlier contents.
    for (unsigned int i = 0; i < *count && sp_entry; ++i) {
        unsigned int slot = 0;
        sp_entry->getSubElementValue(166, slot);
        HAL_LOG(HAL_LOG_DEBUG, "Client Loop = %d, Slot no. %d\n", static_cast<int>(i),
                static_cast<int>(slot));
        slots[i] = slot;
        sp_entry = sp_reply->getNextSubelement();
    }
    sp_reply->endQuerySubelements();
    return HAL_OK;
}

// A request that only reports whether the exchange succeeded ("receive"), or
// also the reply's status, with uint arguments in table order.
struct Arg {
    TesslTag_ tag;
    unsigned int value;
};

// The arguments are set in list order after the operation; the first one that fails ends the call
// with HAL_ERR_CREATE_ELEMENT before anything is sent.
int simpleRequest(hal_handle* handle, TesslTag_ tag, unsigned int operation, std::initializer_list<Arg> args,
                  std::string const& destination, int timeout, const char* caller, const char* sendFailure,
                  bool readStatus) {
    Request request(handle, tag, operation);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    for (const Arg& a : args) {
        if (!request.set(a.tag, a.value)) {
            return HAL_ERR_CREATE_ELEMENT;
        }
    }
    rc = request.exchange(destination, timeout, caller, sendFailure);
    // With readStatus false the result is the exchange outcome alone, and the reply's status is
    // not read.
    if (rc != HAL_OK || !readStatus) {
        return rc;
    }
    return request.status();
}

unsigned int ledSlot(unsigned int slot) {
    // Slots outside 1 to maxSlot become 0; with maxSlot 4, slot 3 stays 3 and slot 5 becomes 0.
    // With maxSlot 0 every slot becomes 0.
    return slot >= 1 && slot <= HalSync::info_.maxSlot ? slot : 0;
}

int halLedGet(hal_handle* handle, unsigned int led, int* first, int* second, unsigned int timeout,
              unsigned int operation, unsigned int slot) {
    if (int rc = admit(handle)) {
        return rc;
    }
    if (first == nullptr || second == nullptr) {
        return HAL_ERR_BUFFER;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL LedGet called from %s (timeout=%d ms)", handle->name,
            static_cast<int>(timeout));
    Request request(handle, 12, operation);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    // The slot passes through ledSlot, so an out-of-range slot is sent as 0.
    if (!request.set(45, led) || !request.set(122, ledSlot(slot))) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc = request.exchange(annunciatorRoute(), static_cast<int>(timeout), "halAnnunciatorGet",
                          "halAnnunciatorGet: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    *first = static_cast<int>(request.uintOf(46));
    *second = static_cast<int>(request.uintOf(47));
    return request.status();
}

int halLedSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
              unsigned int timeout, unsigned int operation, unsigned int slot) {
    if (int rc = admit(handle)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL LedSet called from %s (timeout=%d ms)", handle->name,
            static_cast<int>(timeout));
    // The reply's status is returned; the four values go in the order led, first, second, slot.
    return simpleRequest(handle, 12, operation, {{45, led}, {46, first}, {47, second}, {122, ledSlot(slot)}},
                         annunciatorRoute(), static_cast<int>(timeout), "halAnnunciatorSet",
                         "halAnnunciatorSet: sendMessage failed", true);
}

// Address and route changes share one exchange, under one caller name and
// one pair of outcome lines.
int managementExchange(Request& request, int timeout) {
    int rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, "halManagementIpConfig",
                              "halManagementIpConfig: sendMessage failed");
    // The status is read only after a successful exchange, so the single outcome line covers both
    // a failed exchange and an error status.
    if (rc == HAL_OK) {
        rc = request.status();
    }
    if (rc != HAL_OK) {
        HAL_LOG(HAL_LOG_DEBUG, "halManagementIpConfig: operation not completed");
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "halManagementIpConfig: operation succeed");
    return HAL_OK;
}

int halManagementRouteConfig(hal_handle* handle, const char* dest, const char* gateway, const char* /*extra*/,
                             int masklen, uint16_t mtu, uint32_t metric, int timeout, MGMT_OP op) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    bool add = op == MGMT_OP_ADD;
    // Adding uses tag 98 with operation 45; deleting uses tag 99 with operation 46.
    Request request(handle, add ? 98 : 99, add ? 45 : 46);
    if (request.createMessage() != HAL_OK) {
        HAL_LOG(HAL_LOG_WARNING, "halManagementRouteConfig: failed to create message");
        return HAL_ERR_CREATE_MESSAGE;
    }
    if (request.createElement() != HAL_OK) {
        HAL_LOG(HAL_LOG_WARNING, "halManagementRouteConfig : failed to create element");
        return HAL_ERR_CREATE_ELEMENT;
    }
    // Checked after the message and element exist; on this path they are dropped when the request
    // goes, without anything being sent.
    if (dest == nullptr || gateway == nullptr) {
        HAL_LOG(HAL_LOG_WARNING, "halManagementRouteConfig : dest or gateway null");
        return HAL_ERR_NULL_ADDRESS;
    }
    // A negative masklen is sent as its unsigned value, so -1 goes out as 4294967295.
    if (!request.setOperation() || !request.setText(62, dest) ||
        !request.set(63, static_cast<unsigned>(masklen)) || !request.setText(100, gateway) ||
        !request.set(102, mtu) || !request.set(103, metric)) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    return managementExchange(request, timeout);
}

int halManagementIpConfig(hal_handle* handle, const char* ip, const char* label, int masklen, int timeout,
                          MGMT_OP op) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    bool add = op == MGMT_OP_ADD;
    Request request(handle, add ? 24 : 104, add ? 47 : 48);
    if (request.createMessage() != HAL_OK) {
        HAL_LOG(HAL_LOG_WARNING, "halManagementIpConfig: message creation failed");
        return HAL_ERR_CREATE_MESSAGE;
    }
    // Only adding needs an address; a delete may name the entry by label alone.
    if (add && ip == nullptr) {
        HAL_LOG(HAL_LOG_WARNING, "halManagementIpConfig:Ip address null");
        return HAL_ERR_NULL_ADDRESS;
    }
    if (request.createElement() != HAL_OK) {
        HAL_LOG(HAL_LOG_WARNING, "halManagementIpConfig: element creation failed");
        return HAL_ERR_CREATE_ELEMENT;
    }
    // Optional fields are left out when null, and masklen when 0, so the peer only sees what the
    // caller supplied.
    if (!request.setOperation() || (ip != nullptr && !request.setText(62, ip)) ||
        (label != nullptr && !request.setText(107, label)) ||
        (masklen != 0 && !request.set(63, static_cast<unsigned int>(masklen)))) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    return managementExchange(request, timeout);
}

int zivoReset(hal_handle* handle, unsigned int value, int timeout, unsigned int operation, const char* name,
              const char* entryFormat, const char* skippedLine, const char* ignoredLine) {
    if (int rc = admit(handle)) {
        return rc;
    }
    // Returns success without sending anything when the cached system type is 78, before the ASIC
    // check.
    if (HalSync::info_.sysType == 78) {
        HAL_LOG(HAL_LOG_WARNING, "%s", skippedLine);
        return HAL_OK;
    }
    if (!HalSync::info_.hasZivo) {
        HAL_LOG(HAL_LOG_WARNING, "%s", ignoredLine);
        return HAL_ERR_NO_ZIVO;
    }
    HAL_LOG(HAL_LOG_DEBUG, entryFormat, handle->name, timeout);
    std::string sendFailure = std::string(name) + ": sendMessage failed";
    // Sent to the host route with tag 74 carrying the caller's value; only the exchange outcome is
    // returned.
    return simpleRequest(handle, 20, operation, {{74, value}}, hostRoute(), timeout, name,
                         sendFailure.c_str(), false);
}

}  // namespace

extern "C" {

hal_handle* halOpen(char* name, int timeout) {
    if (name == nullptr) {
        HAL_LOG(HAL_LOG_WARNING, "HalOpen: Bad address");
        return nullptr;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HalOpen:  request received from %s (timeout=%d ms)", name, timeout);
    // The handle is created before the open exchange, so every refusal below must close and free
    // it.
    hal_handle* handle = hal_new_handle(name, "HalOpen: terminal crashed", "HalOpen: terminal open failed");
    if (handle == nullptr) {
        return nullptr;
    }

    bool accepted = false;
    {
        Request request(handle, 19, 38);
        if (request.createMessage() != HAL_OK) {
            HAL_LOG(HAL_LOG_ERR, "HalOpen: terminal create message failed");
        } else if (request.createElement() != HAL_OK) {
            HAL_LOG(HAL_LOG_ERR, "HalOpen: terminal message create element failed");
        } else if (request.setOperation()) {
            HAL_LOG(HAL_LOG_DEBUG, "halOpen: grusk_component_name = %s", HAL_GRUSK_COMPONENT);
            int rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, "halOpen", "HalOpen: sendMessage failed");
            // A failed send was already logged inside exchange(), so only a failed receive is
            // logged here.
            if (rc != HAL_OK && request.sent()) {
                HAL_LOG(HAL_LOG_DEBUG, "HalOpen: receive retry failed (%s)", name);
            } else if (rc == HAL_OK) {
                // A failed sync leaves the records as they were; init_ may still be true from an
                // earlier open in the process.
                if (hal_sync_from_grusk(request.reply()) != HAL_OK) {
                    HAL_LOG(HAL_LOG_ERR, "HalOpen: error in trying to sync with HAL (%s)", name);
                } else if ((HalState::stateflags_ & HAL_STATE_INITIALIZED) == 0) {
                    // Unthrottled, so each refused open writes its reason.
                    HAL_LOG_UNTHROTTLED(HAL_LOG_INFO, "HalOpen: HAL not yet initialized (%s)", name);
                } else if (HalSync::info_.sysType == 0) {
                    HAL_LOG_UNTHROTTLED(HAL_LOG_INFO, "HalOpen: Platform unknown (%s)", name);
                } else {
                    accepted = true;
                }
            }
        }
    }
    // Every refusal, including failed message or element creation, ends here with the handle
    // closed and freed.
    if (!accepted) {
        handle->terminal.close();
        delete handle;
        return nullptr;
    }
    return handle;
}

int halClose(hal_handle* handle) {
    // Needs only a non-null handle, not a completed sync, so any handle halOpen returned can be
    // closed.
    if (handle == nullptr) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "halClose: close request received from %s", handle->name);
    handle->terminal.close();
    delete handle;
    return HAL_OK;
}

int halGetChassisId(hal_handle* handle, char* id, unsigned int size, int timeout) {
    // Request tag 106 with operation 49; the text comes from tag 167 and its length from tag 170.
    return identifierRequest(handle, id, size, timeout, "halGetChassisId", 106, 49, 167, 170);
}

int halGetSystemSerialId(hal_handle* handle, char* id, unsigned int size, int timeout) {
    return identifierRequest(handle, id, size, timeout, "halGetSystemSerialId", 111, 58, 171, 172);
}

int halGetChassisSlot(hal_handle* handle, unsigned int* slot, unsigned int* total, int timeout) {
    // The reply's status is not read here: after a successful exchange the call returns 0 with the
    // reply's values, 0 for missing tags.
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    if (slot == nullptr || total == nullptr) {
        return HAL_ERR_BUFFER;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL GetChassisSlot called from %s(timeout=%d ms).", handle->name, timeout);
    Request request(handle, 97, 43);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, "halGetChassisSlot",
                          "halGetChassisSlot: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    *slot = request.uintOf(166);
    *total = request.uintOf(233);
    HAL_LOG(HAL_LOG_DEBUG, "halGetChassisSlot(%s): slot_id = %d, total slots=%d.", handle->name,
            static_cast<int>(*slot), static_cast<int>(*total));
    return HAL_OK;
}

int halGetChassisAllSlots(hal_handle* handle, unsigned int* slots, unsigned int* count, int timeout) {
    return slotListRequest(handle, slots, count, timeout, "halGetChassisAllSlots",
                           "halGetChassisAllSlots called from %s(timeout=%d ms).", 105, 44);
}

int halGetChassisDisabledSlots(hal_handle* handle, unsigned int* slots, unsigned int* count, int timeout) {
    return slotListRequest(handle, slots, count, timeout, "halGetChassisDisabledSlots",
                           "halGetChassisDisabledSlots called from %s (timeout=%d ms).", 128, 61);
}

int halKill(hal_handle* handle, hal_pid_t pid, int value, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL Kill called from %s (timeout=%d ms)", handle->name, timeout);
    // Sent to the host route; only the exchange outcome is returned, not the reply's status.
    return simpleRequest(handle, 500, 37, {{501, pid.pid}, {502, static_cast<unsigned int>(value)}},
                         hostRoute(), timeout, "halKill", "halKill: sendMessage failed", false);
}

int halSetChassisFanSpeed(hal_handle* handle, unsigned int speed, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SetFanSpeed called from %s (timeout=%d ms)", handle->name, timeout);
    // Only needs a handle and a completed sync; the platform bit is not checked.
    return simpleRequest(handle, 124, 57, {{125, speed}}, HAL_GRUSK_COMPONENT, timeout,
                         "halSetChassisFanSpeed", "halSetChassisFanSpeed: sendMessage failed", false);
}

int halSetSerialConsole(hal_handle* handle, int baud, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    // Only these four rates pass; the port in tag 61 is fixed at 0.
    if (baud != 9600 && baud != 19200 && baud != 57600 && baud != 115200) {
        return HAL_ERR_BAUD;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SetSerialConsole called from %s (timeout=%d ms)", handle->name, timeout);
    HAL_LOG(HAL_LOG_DEBUG, "halSetSerialConsole: set the Host console baud rate = %d", baud);
    return simpleRequest(handle, 23, 20, {{60, static_cast<unsigned int>(baud)}, {61, 0}},
                         HAL_GRUSK_COMPONENT, timeout, "halSetSerialConsole",
                         "halSetSerialConsole: sendMessage failed", false);
}

int halSetSerialPort(hal_handle* handle, int baud, int port, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SetSerialPort called from %s (timeout=%d ms)", handle->name, timeout);
    // Unlike halSetSerialConsole, the baud rate is not checked against the four rates, and the
    // port goes in tag 61.
    return simpleRequest(
        handle, 23, 20, {{60, static_cast<unsigned int>(baud)}, {61, static_cast<unsigned int>(port)}},
        HAL_GRUSK_COMPONENT, timeout, "halSetSerialPort", "halSetSerialPort: sendMessage failed", false);
}

int halReset(hal_handle* handle, unsigned int howto, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL Reset called from %s (howto=%d timeout=%d)", handle->name,
            static_cast<int>(howto), timeout);
    // Either bit selects the host route; howto 0x01 or 0x20 goes there, while 0x02 goes to the
    // chassis manager.
    std::string destination = (howto & 0x21u) != 0 ? hostRoute() : std::string(HAL_GRUSK_COMPONENT);
    return simpleRequest(handle, 20, 15, {{74, 1}, {75, howto}}, destination, timeout, "halReset",
                         "halReset: sendMessage failed", false);
}

int halBladeLedGet(hal_handle* handle, unsigned int led, int* first, int* second, unsigned int slot,
                   unsigned int timeout) {
    // Operation 56 with the caller's slot, which ledSlot range-checks.
    return halLedGet(handle, led, first, second, timeout, 56, slot);
}

int halAnnunciatorGet(hal_handle* handle, unsigned int led, int* first, int* second, unsigned int timeout) {
    // Operation 55 with slot 0, which ledSlot keeps at 0.
    return halLedGet(handle, led, first, second, timeout, 55, 0);
}

int halBladeLedSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
                   unsigned int slot, unsigned int timeout) {
    return halLedSet(handle, led, first, second, timeout, 54, slot);
}

int halAnnunciatorSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
                      unsigned int timeout) {
    return halLedSet(handle, led, first, second, timeout, 9, 0);
}

int halHdLedSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
                unsigned int slot, unsigned int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL HdLedSet called from %s (timeout=%d ms)", handle->name,
            static_cast<int>(timeout));
    // Unlike the other LED setters, the slot is sent as given, without ledSlot's range check.
    return simpleRequest(handle, 12, 60, {{45, led}, {46, first}, {47, second}, {122, slot}},
                         annunciatorRoute(), static_cast<int>(timeout), "halAnnunciatorSet",
                         "halAnnunciatorSet: sendMessage failed", true);
}

int halAnnunciatorState(hal_handle* handle, int /*value*/, unsigned long /*value2*/, int timeout) {
    // Sends nothing; after the handle check it logs and returns success.
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL AnnunciatorState called from %s (timeout=%d ms)", handle->name, timeout);
    HAL_LOG(HAL_LOG_NOTICE, "halAnnunciatorState: not implemented");
    return HAL_OK;
}

int halSetManagementIfMedia(hal_handle* handle, unsigned int media, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SetManagementIfMedia called from %s (timeout=%d ms)", handle->name, timeout);
    // Routed like halReset's host requests, and the reply's status is returned.
    return simpleRequest(handle, 26, 26, {{71, media}}, hostRoute(), timeout, "halSetManagementIfMedia",
                         "halSetManagementIfMedia: sendMessage failed", true);
}

int halManagementRouteAdd(hal_handle* handle, const char* dest, const char* gateway, const char* extra,
                          int masklen, uint16_t mtu, uint32_t metric, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "halManagementRouteAdd called from %s ", handle->name);
    HAL_LOG(HAL_LOG_DEBUG, "- dest ip %s, mask len %d, timeout %d ", dest != nullptr ? dest : "(null)",
            masklen, timeout);
    HAL_LOG(HAL_LOG_DEBUG, "- gateway %s, mtu %d, metric %d ", gateway != nullptr ? gateway : "(null)",
            static_cast<int>(mtu), static_cast<int>(metric));
    return halManagementRouteConfig(handle, dest, gateway, extra, masklen, mtu, metric, timeout, MGMT_OP_ADD);
}

int halManagementRouteDel(hal_handle* handle, const char* dest, const char* gateway, const char* extra,
                          int masklen, uint16_t mtu, uint32_t metric, int timeout) {
    // Only the handle is checked here; halManagementRouteConfig then applies the full ready check.
    if (handle == nullptr) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "halManagementRouteDel called from %s ", handle->name);
    HAL_LOG(HAL_LOG_DEBUG, "- dest ip %s, mask len %d, timeout %d ", dest != nullptr ? dest : "(null)",
            masklen, timeout);
    HAL_LOG(HAL_LOG_DEBUG, "- gateway %s, mtu %d, metric %d ", gateway != nullptr ? gateway : "(null)",
            static_cast<int>(mtu), static_cast<int>(metric));
    return halManagementRouteConfig(handle, dest, gateway, extra, masklen, mtu, metric, timeout, MGMT_OP_DEL);
}

int halManagementIpAdd(hal_handle* handle, const char* ip, const char* label, int masklen, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "halManagementIpAdd called from %s ", handle->name);
    HAL_LOG(HAL_LOG_DEBUG, "- ip %s, label %s mask len %d, timeout %d ", ip != nullptr ? ip : "(null)",
            label != nullptr ? label : "(null)", masklen, timeout);
    return halManagementIpConfig(handle, ip, label, masklen, timeout, MGMT_OP_ADD);
}

int halManagementIpDel(hal_handle* handle, const char* ip, const char* label, int masklen, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "halManagementIpDel called from %s ", handle->name);
    HAL_LOG(HAL_LOG_DEBUG, "- iplabel %s,  timeout %d ", label != nullptr ? label : "(null)", timeout);
    // The address may be null for a delete; halManagementIpConfig then leaves it out of the
    // request.
    return halManagementIpConfig(handle, ip, label, masklen, timeout, MGMT_OP_DEL);
}

int halSetHigigMirror(hal_handle* handle, char* text, int value, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SetHigigMirror called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 310, 51);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    // A null text fails in setText, so it returns HAL_ERR_CREATE_ELEMENT before anything is sent.
    if (!request.setText(311, text) || !request.set(315, static_cast<unsigned int>(value))) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, "halSetHigigMirror",
                          "halSetHigigMirror: sendMessage failed");
    return rc != HAL_OK ? rc : request.status();
}

int halGetInterfaceOwner(hal_handle* handle, char* ifname, char* owner, int size, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    if (owner == nullptr) {
        return HAL_ERR_BUFFER;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL GetInterfaceOwner called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 29, 29);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    // A null interface name ends the call with HAL_ERR_CREATE_ELEMENT.
    if (!request.setText(76, ifname)) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, "halGetInterfaceOwner",
                          "halGetInterfaceOwner: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    rc = request.status();
    if (rc != HAL_OK) {
        return rc;
    }
    unsigned int code = request.uintOf(156);
    const char* p_name = "Unknown";
    // Codes 4, 5 and anything above 6 map to "Unknown" after a warning.
    switch (code) {
        case 0:
            p_name = "None";
            break;
        case 1:
            p_name = HAL_GRUSK_COMPONENT;
            break;
        case 2:
            p_name = "PMX";
            break;
        case 3:
            p_name = "TOLVEND";
            break;
        case 6:
            p_name = "KESTLAND";
            break;
        default:
            HAL_LOG(HAL_LOG_WARNING, "halGetInterfaceOwner: unknown owner: %d", static_cast<int>(code));
            break;
    }
    // The name must fit with its NUL.
    if (size <= 0 || std::strlen(p_name) >= static_cast<size_t>(size)) {
        HAL_LOG(HAL_LOG_ERR, "halGetInterfaceOwner: owner_name return buffer too small");
        return HAL_ERR_BUFFER;
    }
    // strncpy pads the rest of the buffer with NULs up to size bytes.
    std::strncpy(owner, p_name, static_cast<size_t>(size));
    return HAL_OK;
}

int halSFPDuplexGet(hal_handle* handle, uint32_t /*which*/, unsigned int* value, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    // Sends nothing; after the platform checks it clears the output and reports
    // HAL_ERR_NOT_IMPLEMENTED.
    if (value != nullptr) {
        *value = 0;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SFPDuplexGet called from %s (timeout=%d ms)", handle->name, timeout);
    return HAL_ERR_NOT_IMPLEMENTED;
}

int halSFPSpeedGet(hal_handle* handle, uint32_t /*which*/, unsigned int* value, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    if (value != nullptr) {
        *value = 0;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SFPSpeedGet called from %s (timeout=%d ms)", handle->name, timeout);
    return HAL_ERR_NOT_IMPLEMENTED;
}

int halSFPInfoGet(hal_handle* handle, unsigned char* buf, char* name, unsigned int value, unsigned int count,
                  int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    // Checks run in order: platform, count limit, family, buffer; a platform outside the
    // switch-card family gets HAL_ERR_UNSUPPORTED before the buffer is looked at.
    if (count > HAL_SFP_INFO_MAX) {
        return HAL_ERR_TOO_LONG;
    }
    if (!switchCardFamily()) {
        return HAL_ERR_UNSUPPORTED;
    }
    if (buf == nullptr && count > 0) {
        return HAL_ERR_BUFFER;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL SFPInfoGet called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 88, 41);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    if (!request.setText(89, name) || !request.set(90, value) || !request.set(91, count)) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    // Sent straight to the switch-board manager, since only the switch-card family reaches this
    // point.
    rc = request.exchange(HAL_SCCP_COMPONENT, timeout, "halSFPInfoGet", "halSFPInfoGet: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    rc = request.status();
    if (rc != HAL_OK) {
        return rc;
    }
    // At most count bytes are copied; a reply without the data block still returns success, with
    // buf left untouched.
    if (!readByteList(request.reply(), 251, 244, buf, count)) {
        HAL_LOG(HAL_LOG_WARNING, "halSFPInfoGet: sfp info data block not found");
    }
    return HAL_OK;
}

int halSFPLinkStatusGet(hal_handle* handle, unsigned int* status, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    if (status == nullptr) {
        return HAL_ERR_BUFFER;
    }
    *status = 0;
    HAL_LOG(HAL_LOG_DEBUG, "HAL SFPLinkStatus called from %s (timeout=%d ms)", handle->name, timeout);
    // Other families get HAL_ERR_NOT_IMPLEMENTED, with *status already cleared to 0.
    if (!switchCardFamily()) {
        return HAL_ERR_NOT_IMPLEMENTED;
    }
    Request request(handle, 93, 42);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    rc = request.exchange(HAL_SCCP_COMPONENT, timeout, "halSFPLinkStatusGet",
                          "halSFPLinkStatusGet: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    *status = request.uintOf(163);
    return request.status();
}

int halSFPDetectGet(hal_handle* handle, unsigned int* present, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    if (present == nullptr) {
        return HAL_ERR_BUFFER;
    }
    *present = 0;
    HAL_LOG(HAL_LOG_DEBUG, "HAL SFPDetectGet called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 37, 40);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    // switchBoardRoute picks the peer by family, so this request goes out on every family.
    rc = request.exchange(switchBoardRoute(), timeout, "halSFPDetectGet",
                          "halSFPDetectGet: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    *present = request.uintOf(162);
    return request.status();
}

int halStuffOptionFiber(hal_handle* /*handle*/, int* /*value*/, int /*timeout*/) {
    // Returns HAL_ERR_NO_HANDLE for every input, without any exchange.
    HAL_LOG(HAL_LOG_WARNING, "HAL StuffOptionFiber DEPRECATED");
    return HAL_ERR_NO_HANDLE;
}

int halStorageWrite(hal_handle* handle, unsigned char* data, unsigned int offset, unsigned int length,
                    int timeout) {
    if (int rc = admitStorage(handle, data, length)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL StorageWrite called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 31, 31);
    // Uses create() rather than build(), so the operation is set only after the byte elements.
    int rc = request.create();
    if (rc != HAL_OK) {
        return rc;
    }
    if (!request.set(81, offset) || !request.set(82, length)) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes its own element under tag 250 with the value in tag 234; a byte that
        // cannot be attached is logged and skipped, and the request still goes out with the length
        // field as set.
        SP_TesslElement_ sp_byte = request.newElement(250);
        if (!sp_byte || !sp_byte->setSubElementValue(234, static_cast<unsigned int>(data[i])) ||
            !request.add(sp_byte)) {
            HAL_LOG(HAL_LOG_WARNING, "halStorageWrite: addSubelement (storage data) failure");
        }
    }
    if (!request.setOperation()) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc = request.exchange(switchBoardRoute(), timeout, "halStorageWrite",
                          "halStorageWrite: sendMessage failed");
    return rc != HAL_OK ? rc : request.status();
}

int halStorageRead(hal_handle* handle, unsigned char* data, unsigned int offset, unsigned int length,
                   int timeout) {
    if (int rc = admitStorage(handle, data, length)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL StorageRead called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 30, 30);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    if (!request.set(81, offset) || !request.set(82, length)) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc =
        request.exchange(switchBoardRoute(), timeout, "halStorageRead", "halStorageRead: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    rc = request.status();
    // At most length bytes are copied into data; when the status is 0 and only the data block is
    // missing, the call logs and still returns 0.
    if (rc != HAL_OK || !readByteList(request.reply(), 250, 234, data, length)) {
        HAL_LOG(HAL_LOG_WARNING, "halStorageRead: unable to read storage on this platform.");
        return rc;
    }
    return HAL_OK;
}

int halCpldWriteReg(hal_handle* handle, unsigned int cpld, unsigned char reg, unsigned char value,
                    int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL CpldWriteReg called from %s (timeout=%d ms)", handle->name, timeout);
    // reg and value are widened to unsigned int for their tags, and the reply's status is
    // returned.
    return simpleRequest(handle, 28, 28, {{72, cpld}, {73, reg}, {232, value}}, switchBoardRoute(), timeout,
                         "halCpldWriteReg", "halCpldWriteReg: sendMessage failed", true);
}

int halCpldReadReg(hal_handle* handle, unsigned int cpld, unsigned char reg, unsigned char* value,
                   int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    if (value == nullptr) {
        return HAL_ERR_BUFFER;
    }
    *value = 0;
    HAL_LOG(HAL_LOG_DEBUG, "HAL CpldReadReg called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 27, 27);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    if (!request.set(72, cpld) || !request.set(73, reg)) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc =
        request.exchange(switchBoardRoute(), timeout, "halCpldReadReg", "halCpldReadReg: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    *value = static_cast<unsigned char>(request.uintOf(232) & 0xFFu);
    return request.status();
}

int halGetZivoSdramData(hal_handle* handle, unsigned char* value1, unsigned char* value2, unsigned char* rank,
                        unsigned char* value4, unsigned char* bank, unsigned char* density, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    // All six outputs must be valid, even on platforms where the request is not sent.
    if (value1 == nullptr || value2 == nullptr || rank == nullptr || value4 == nullptr || bank == nullptr ||
        density == nullptr) {
        return HAL_ERR_BUFFER;
    }
    // Only value1, value2 and bank are cleared here; rank, value4 and density are left as the
    // caller had them.
    if (!HalSync::info_.hasZivo) {
        *value1 = 0;
        *value2 = 0;
        *bank = 0;
        HAL_LOG(HAL_LOG_WARNING, "halGetZivoSdramData: ignored ZIVO SDRAM data get for this platform");
        return HAL_ERR_NO_ZIVO;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL GetZivoSdramData called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 38, 35);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    rc = request.exchange(switchBoardRoute(), timeout, "halGetZivoSdramData",
                          "halGetZivoSdramData: sendMessage failed");
    // All six outputs take the reply's low bytes before the status is read.
    if (rc == HAL_OK) {
        *value1 = static_cast<unsigned char>(request.uintOf(157) & 0xFFu);
        *value2 = static_cast<unsigned char>(request.uintOf(158) & 0xFFu);
        *rank = static_cast<unsigned char>(request.uintOf(164) & 0xFFu);
        *value4 = static_cast<unsigned char>(request.uintOf(165) & 0xFFu);
        *bank = static_cast<unsigned char>(request.uintOf(159) & 0xFFu);
        *density = static_cast<unsigned char>(request.uintOf(161) & 0xFFu);
        rc = request.status();
        HAL_LOG(HAL_LOG_DEBUG, "halGetZivoSdramData got rank/bank/density value %d/%d/%d.", *rank, *bank,
                *density);
    }
    // After a failed receive or an error status, value1, value2 and bank go back to 0, while rank,
    // value4 and density keep what the reply held; after a failed send nothing is changed.
    if (rc != HAL_OK && request.sent()) {
        *value1 = 0;
        *value2 = 0;
        *bank = 0;
    }
    return rc;
}

int halResetZivo(hal_handle* handle, unsigned int value, int timeout) {
    // Operation 16; halResetZivoCam differs only in operation 17 and its log lines.
    return zivoReset(handle, value, timeout, 16, "halResetZivo",
                     "HAL ResetZivo called from %s (timeout=%d ms)",
                     "halResetZivo: ZIVO reset skipped on K66 platform",
                     "halResetZivo: ignored ZIVO reset for this platform");
}

int halResetZivoCam(hal_handle* handle, unsigned int value, int timeout) {
    return zivoReset(handle, value, timeout, 17, "halResetZivoCam",
                     "HAL ResetZivoCam called from %s (timeout=%d ms)",
                     "halResetZivoCam: ZIVO CAM reset skipped on K66 platform",
                     "halResetZivoCam: ignored ZIVO CAM reset for this platform");
}

}  // extern "C"

int halLcdStatus(hal_handle* handle, unsigned long /*value*/, int timeout) {
    // Sends nothing; after the handle check it logs and returns success.
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL LcdStatus called from %s (timeout=%d ms)", handle->name, timeout);
    HAL_LOG(HAL_LOG_NOTICE, "halLcdStatus: not implemented");
    return HAL_OK;
}

int halAnnunciatorInit(hal_handle* handle, int timeout) {
    if (int rc = admit(handle)) {
        return rc;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL AnnunciatorInit called from %s (timeout=%d ms)", handle->name, timeout);
    // Only the exchange outcome is returned; the reply's status is not read.
    Request request(handle, 12, 8);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    std::string annunciator = annunciatorRoute();
    HAL_LOG(HAL_LOG_DEBUG, "halAnnunciatorInit: annunciator_component_name = %s", annunciator.c_str());
    // The failure line names the annunciator route, which is empty when the open reply carried
    // none.
    std::string sendFailure = "halAnnunciatorInit: sending to annunciator = " + annunciator + " failed";
    return request.exchange(annunciator, timeout, "halAnnunciatorInit", sendFailure.c_str());
}

int halPlatformSlotAttach(hal_handle* handle, int first, int second, char* text, unsigned int third,
                          int fourth, int timeout) {
    if (!ready(handle)) {
        return HAL_ERR_NO_HANDLE;
    }
    // The text buffer is required because the reply's text is copied into it unconditionally
    // below.
    if (text == nullptr) {
        return HAL_ERR_BUFFER;
    }
    HAL_LOG(HAL_LOG_DEBUG, "HAL PlatformSlotAttach called from %s (timeout=%d ms)", handle->name, timeout);
    Request request(handle, 15, 10);
    int rc = build(request);
    if (rc != HAL_OK) {
        return rc;
    }
    if (!request.set(48, static_cast<unsigned int>(first)) ||
        !request.set(49, static_cast<unsigned int>(second)) || !request.set(50, third) ||
        !request.set(51, static_cast<unsigned int>(fourth))) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    rc = request.exchange(HAL_GRUSK_COMPONENT, timeout, "halPlatformSlotAttach",
                          "halPlatformSlotAttach: sendMessage failed");
    if (rc != HAL_OK) {
        return rc;
    }
    // The buffer carries no size: the documented capacity bounds the copy.
    const char* p_text = request.textOf(150);
    // Copied before the status is read, so the buffer is written, with an empty string when tag
    // 150 is missing, even when the reply reports an error.
    copyBounded(text, HAL_SLOT_ATTACH_TEXT_SIZE, p_text, static_cast<unsigned int>(std::strlen(p_text)));
    return request.status();
}
