// Handles, request numbering, reply matching and answers.

#include <atomic>
#include <new>

#include "client/HalFunc.h"
#include "client/HalLog.h"
#include "karst/TimeStamp_.h"

const char* const HAL_GRUSK_COMPONENT = "Host_GRusk";
const char* const HAL_SCCP_COMPONENT = "SCCP_Tervox";

namespace {

// Requests change it under halMtx; answers take theirs without it.
std::atomic<uint32_t> g_requestCounter{0};

}  // namespace

// Every failure frees the handle and returns null: an exception from open logs crashedLine, and a
// false result closes the terminal and logs failedLine only when it is not null. On success, name
// is copied into handle->name, cut to its size and always terminated.
hal_handle* hal_new_handle(char* name, const char* crashedLine, const char* failedLine) {
    hal_handle* handle = new (std::nothrow) hal_handle();
    if (handle == nullptr) {
        return nullptr;
    }
    bool opened = false;
    try {
        opened = handle->terminal.open(name, nullptr);
    } catch (...) {
        delete handle;
        HAL_LOG(HAL_LOG_ERR, "%s", crashedLine);
        return nullptr;
    }
    if (!opened) {
        handle->terminal.close();
        delete handle;
        if (failedLine != nullptr) {
            HAL_LOG(HAL_LOG_ERR, "%s", failedLine);
        }
        return nullptr;
    }
    hal_safe_strncpy(handle->name, name, sizeof(handle->name));
    return handle;
}

// Passes no failedLine, so only an exception from open is logged.
hal_handle* hal_component_open(char* name) {
    return hal_new_handle(name, "hal_component_open: tesslTerminal_ crashed", nullptr);
}

int hal_component_close(hal_handle* handle) {
    if (handle == nullptr) {
        return 0;
    }
    handle->terminal.close();
    delete handle;
    return 0;
}

// The counter starts at 0 and is pre-incremented, so the first id is 1. Every call takes a new
// value, even with both pointers null, and the 2^32nd call wraps to 0.
unsigned int hal_msg_prepare(char* destination, SP_TesslElement_ sp_element, SP_HalMessage_ sp_message) {
    unsigned int identifier = ++g_requestCounter;
    if (sp_element) {
        sp_element->setSubElementValue(HAL_TAG_REQUEST_ID, identifier);
    }
    if (sp_message) {
        sp_message->setPayload(sp_element);
        sp_message->setDestination(destination);
    }
    return identifier;
}

// A message matches only when it carries both an operation equal to operation (with the reply bit
// cleared) and a reply id equal to identifier. Other messages are dropped, and the wait goes on
// with the rest of timeout, in milliseconds. sp_element takes each payload read, so after a
// time-out it may hold an unmatched one.
int hal_receive_retry(hal_handle* handle, SP_TesslElement_& sp_element, SP_HalMessage_& sp_message,
                      int timeout, unsigned int operation, const char* caller, unsigned int identifier) {
    libkarst::TimeStamp_ start;
    start.imprint();
    unsigned long long elapsedUsec = 0;
    for (;;) {
        long long elapsedMs = static_cast<long long>(elapsedUsec / 1000);
        // A timeout of 0 or below returns at once. Example: with timeout 500, a wrong message read
        // at 120 ms leaves 380 for the next wait.
        if (elapsedMs >= timeout) {
            HAL_LOG(HAL_LOG_DEBUG, "%s: waitForMessage timeout", caller);
            return HAL_ERR_TIMEOUT;
        }
        switch (handle->terminal.waitForMessage(static_cast<unsigned int>(timeout - elapsedMs))) {
            case TesslTerminal_::WAIT_MESSAGE_READY:
                break;
            case TesslTerminal_::WAIT_TIMEOUT:
                HAL_LOG(HAL_LOG_DEBUG, "%s: waitForMessage timeout", caller);
                return HAL_ERR_TIMEOUT;
            default:
                HAL_LOG(HAL_LOG_WARNING, "%s: client wait failed", caller);
                return HAL_ERR_WAIT;
        }
        if (!handle->terminal.receiveMessage(sp_message)) {
            HAL_LOG(HAL_LOG_WARNING, "%s : receiveMessage failed", caller);
            return HAL_ERR_RECEIVE;
        }
        SP_TesslElement_ sp_payload;
        if (sp_message) {
            sp_payload = sp_message->getPayload();
        }
        if (!sp_payload) {
            // Nothing ready after all, or a message without an element.
            HAL_LOG(HAL_LOG_WARNING, "%s: problem with reply from HAL", caller);
            elapsedUsec = start.getAgeInUsec();
            continue;
        }
        sp_element = sp_payload;
        unsigned int receivedOp = 0;
        unsigned int receivedId = 0;
        // A missing tag leaves its flag false, so such a message can never match.
        bool hasOp = sp_element->findFirstMatchingSubelement(HAL_TAG_OPERATION) &&
                     sp_element->getSubElementValue(HAL_TAG_OPERATION, receivedOp);
        bool hasId = sp_element->findFirstMatchingSubelement(HAL_TAG_REPLY_ID) &&
                     sp_element->getSubElementValue(HAL_TAG_REPLY_ID, receivedId);
        // Replies carry operation | HAL_OP_REPLY_BIT, as hal_reply_to_request sets it; clearing
        // the bit lets them be compared with the plain request code.
        receivedOp &= ~HAL_OP_REPLY_BIT;
        if (hasOp && hasId && receivedOp == operation && receivedId == identifier) {
            return HAL_OK;
        }
        elapsedUsec = start.getAgeInUsec();
        HAL_LOG(HAL_LOG_DEBUG, "%s : unexpected message %d (%d) received - Id %d (%d) ignored!", caller,
                static_cast<int>(receivedOp), static_cast<int>(operation), static_cast<int>(identifier),
                static_cast<int>(receivedId));
    }
}

// Turns a received request into its reply in place, then sends it to destination; the result is 1
// on any failure and 0 once sent.
int hal_reply_to_request(char* destination, hal_handle* handle, SP_TesslElement_ sp_element,
                         SP_HalMessage_ sp_message) {
    if (handle == nullptr || !sp_element || !sp_message) {
        HAL_LOG(HAL_LOG_WARNING, "hal_reply_to_request: nothing to send");
        return 1;
    }
    unsigned int operation = 0;
    if (!sp_element->findFirstMatchingSubelement(HAL_TAG_OPERATION) ||
        !sp_element->getSubElementValue(HAL_TAG_OPERATION, operation)) {
        HAL_LOG(HAL_LOG_WARNING, "hal_reply_to_request: request without operation code (addr=%s)",
                destination != nullptr ? destination : "");
        return 1;
    }
    // A set reply bit marks a reply, and answering it could make two ends reply to each other
    // endlessly. Only the low 16 bits are tested.
    if ((operation & 0xFFFFu & HAL_OP_REPLY_BIT) != 0) {
        HAL_LOG(HAL_LOG_WARNING,
                "hal_reply_to_request (op=%d, addr=%s)- loop breaker: don't send reply for a reply!",
                static_cast<int>(operation), destination != nullptr ? destination : "");
        return 1;
    }
    // The caller's element keeps the reply bit and the fresh request id from hal_msg_prepare even
    // when the send fails.
    sp_element->setSubElementValue(HAL_TAG_OPERATION, operation | HAL_OP_REPLY_BIT);
    hal_msg_prepare(destination, sp_element, sp_message);
    if (!handle->terminal.sendMessage(sp_message)) {
        HAL_LOG(HAL_LOG_WARNING, "hal_reply_to_request: sendMessage failed");
        return 1;
    }
    return 0;
}
