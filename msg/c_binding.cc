// The C functions over untyped handles. A message or element handle is the
// address of the object's reference-counted base, so one function frees both
// kinds and every function can tell a message from an element before it uses
// one. A terminal handle is the terminal implementation itself.

#include <cstdarg>
#include <new>
#include <vector>

#include "karst/BasicObject_.h"
#include "msg/HalMessage_.h"
#include "msg/TesslElement_.h"
#include "msg/TesslLog_.h"
#include "msg/TesslTerminalImpl_.h"
#include "msg/tessl.h"

namespace {

using libkarst::BasicObject_;

// Logs `text` (a literal naming the function and the argument) and returns
// `failure` from the calling function when `arg` is null.
#define TESSL_C_REQUIRE(arg, text, failure)   \
    do {                                      \
        if ((arg) == nullptr) {               \
            TESSL_LOG(TESSL_LOG_ERROR, text); \
            return failure;                   \
        }                                     \
    } while (0)

// The cast back is only correct for handles made by give, which always store the BasicObject_ base
// address.
BasicObject_* objectOf(void* handle) {
    return static_cast<BasicObject_*>(handle);
}

// A handle carrying one reference of its own for the caller.
void* give(BasicObject_* p_object) {
    // Adds the reference that the caller later drops with tessl_free_handle. Without it, the
    // callee's smart pointer would release the object when the C function returns. A null object
    // gives a null handle and touches no count.
    if (p_object != nullptr) {
        p_object->addRef();
    }
    return p_object;
}

// The target is first converted to BasicObject_*, so the handle is the base address whatever the
// derived type's layout. objectOf relies on that when it casts back.
template <class T>
void* give(libkarst::SmartPointer_<T> const& sp) {
    return give(static_cast<BasicObject_*>(sp.get()));
}

// The message behind a borrowed handle, held by a reference of the call's
// own; empty, with a log line, when the handle is an element.
SP_HalMessage_ messageOf(void* handle, const char* p_function) {
    // dynamic_cast from the base gives null for an element, so the result is empty and each caller
    // returns its failure value after this log line.
    SP_HalMessage_ sp(dynamic_cast<HalMessage_*>(objectOf(handle)));
    if (sp.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "%s() handle is not a message", p_function);
    }
    return sp;
}

SP_TesslElement_ elementOf(void* handle, const char* p_function) {
    // The mirror of messageOf: a message handle yields an empty pointer and a log line.
    SP_TesslElement_ sp(dynamic_cast<TesslElement_*>(objectOf(handle)));
    if (sp.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "%s() handle is not an element", p_function);
    }
    return sp;
}

TesslTerminalImpl_* terminalOf(void* handle) {
    // Terminal handles are not BasicObject_ and carry no type information, so they must come from
    // tessl_terminal_open. Nothing here can check that.
    return static_cast<TesslTerminalImpl_*>(handle);
}

const Utf8Char_* text(const utf8_char_* p_text) {
    // A pointer reinterpretation only: the text is neither copied nor converted.
    return reinterpret_cast<const Utf8Char_*>(p_text);
}

const utf8_char_* text(const Utf8Char_* p_text) {
    return reinterpret_cast<const utf8_char_*>(p_text);
}

tessl_status_ status(bool ok) {
    // Maps every bool result onto the two C status values.
    return ok ? TESSL_SUCCESS : TESSL_FAILURE;
}

}  // namespace

extern "C" {

void* tessl_terminal_open(const utf8_char_* component_name, const char* name_directory_path) {
    // The handle is the implementation itself. After a failed open the half-open object is closed
    // and deleted here, so the caller gets null and has nothing to free.
    TesslTerminalImpl_* p_terminal = new (std::nothrow) TesslTerminalImpl_();
    TESSL_C_REQUIRE(p_terminal, "tessl_terminal_open() can't create tesslTerminalImpl_", nullptr);
    if (!p_terminal->open(text(component_name), name_directory_path)) {
        p_terminal->close();
        delete p_terminal;
        return nullptr;
    }
    return p_terminal;
}

void tessl_terminal_close(void* terminal) {
    if (terminal == nullptr) {
        return;
    }
    // Close drops the connections and queued messages before the object is freed. The handle is
    // invalid afterwards, and a null handle is ignored.
    terminalOf(terminal)->close();
    delete terminalOf(terminal);
}

void* tessl_terminal_create_message(void* terminal) {
    TESSL_C_REQUIRE(terminal, "tessl_terminal_create_message() null terminal handle", nullptr);
    SP_HalMessage_ sp_message;
    if (!terminalOf(terminal)->createMessage(sp_message)) {
        return nullptr;
    }
    // give adds the handle's reference before sp_message releases its own reference on return. The
    // caller frees the handle with tessl_free_handle.
    return give(sp_message);
}

tessl_status_ tessl_terminal_send_message(void* terminal, void* message) {
    TESSL_C_REQUIRE(terminal, "tessl_terminal_send_message() null terminal handle", TESSL_FAILURE);
    TESSL_C_REQUIRE(message, "tessl_terminal_send_message() null message handle", TESSL_FAILURE);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_terminal_send_message");
    // Short-circuiting keeps an empty pointer, which messageOf returns for an element handle, from
    // ever reaching sendMessage.
    return status(!sp_message.isNull() && terminalOf(terminal)->sendMessage(sp_message));
}

tessl_status_ tessl_terminal_receive_message(void* terminal, void** p_message) {
    TESSL_C_REQUIRE(terminal, "tessl_terminal_receive_message() null terminal handle", TESSL_FAILURE);
    TESSL_C_REQUIRE(p_message, "tessl_terminal_receive_message() null p_message", TESSL_FAILURE);
    SP_HalMessage_ sp_message;
    // When nothing is waiting, receiveMessage succeeds with an empty pointer, so give writes null.
    // Success with a null handle therefore means no message. On failure *p_message is left
    // untouched.
    if (!terminalOf(terminal)->receiveMessage(sp_message)) {
        return TESSL_FAILURE;
    }
    *p_message = give(sp_message);
    return TESSL_SUCCESS;
}

tessl_terminal_wait_result_ tessl_terminal_wait_for_message(void* terminal, unsigned int timeout_ms) {
    TESSL_C_REQUIRE(terminal, "tessl_terminal_wait_for_message() null terminal handle", TESSL_WAIT_ERROR);
    // WAIT_ERROR and any value not listed all map to TESSL_WAIT_ERROR.
    switch (terminalOf(terminal)->waitForMessage(timeout_ms)) {
        case TesslTerminal_::WAIT_TIMEOUT:
            return TESSL_WAIT_TIMEOUT;
        case TesslTerminal_::WAIT_MESSAGE_READY:
            return TESSL_WAIT_MESSAGE_READY;
        default:
            return TESSL_WAIT_ERROR;
    }
}

// The variable arguments are terminal handles read as void* up to the first null pointer, so the
// list must end with one. Unlike TesslTerminal_::pollFd, the entries are not checked, and every
// entry must be a live handle from tessl_terminal_open.
int tessl_terminal_pollfd(struct pollfd* fds, unsigned int count, unsigned int timeout_ms, ...) {
    std::vector<TesslTerminalImpl_*> terminals;
    va_list args;
    va_start(args, timeout_ms);
    for (void* p = va_arg(args, void*); p != nullptr; p = va_arg(args, void*)) {
        terminals.push_back(terminalOf(p));
    }
    va_end(args);
    // A lambda without captures converts to the Accessor_ function pointer. Here the opaque list
    // is already an array of implementations, so the entry is returned as it is.
    auto accessor = [](const void* p_terminals, unsigned int index) {
        return static_cast<TesslTerminalImpl_* const*>(p_terminals)[index];
    };
    // With no terminals, data() may be null, but the count passed is then zero.
    int result = TesslTerminalImpl_::pollFd(fds, count, timeout_ms, accessor, terminals.data(),
                                            static_cast<unsigned int>(terminals.size()));
    // Any result below POLL_TIMEOUT becomes POLL_ERROR. Example: -5 becomes -2, while -1, 0 and
    // positive descriptor counts pass unchanged.
    return result < TesslTerminal_::POLL_TIMEOUT ? TesslTerminal_::POLL_ERROR : result;
}

void* tessl_message_create_element(void* message, tessl_tag_ tag) {
    TESSL_C_REQUIRE(message, "tessl_message_create_element() null message handle", nullptr);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_create_element");
    // The new element is given with its own reference and must be freed by the caller. A
    // non-message handle yields null.
    return sp_message.isNull() ? nullptr : give(sp_message->createElement(tag));
}

tessl_status_ tessl_message_set_payload(void* message, void* element) {
    TESSL_C_REQUIRE(message, "tessl_message_set_payload() null message handle", TESSL_FAILURE);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_set_payload");
    // A null element handle is allowed and reaches setPayload as an empty pointer. A non-null
    // handle that is not an element fails before the message is touched.
    SP_TesslElement_ sp_element;
    if (element != nullptr) {
        sp_element = elementOf(element, "tessl_message_set_payload");
        if (sp_element.isNull()) {
            return TESSL_FAILURE;
        }
    }
    // A message handle that turned out to be an element fails here, after messageOf has logged it.
    return status(!sp_message.isNull() && sp_message->setPayload(sp_element));
}

void* tessl_message_get_payload(void* message) {
    TESSL_C_REQUIRE(message, "tessl_message_get_payload() null message handle", nullptr);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_get_payload");
    // An empty payload gives a null handle. Otherwise the payload carries a reference of its own
    // that the caller frees.
    return sp_message.isNull() ? nullptr : give(sp_message->getPayload());
}

tessl_schema_type_ tessl_message_get_payload_schema_type(void* message) {
    // A null handle and a non-message handle both return TESSL_SCHEMA_TYPE_LITERAL, the same value
    // a literal schema gives, so the result alone cannot show the failure.
    TESSL_C_REQUIRE(message, "tessl_message_get_payload_schema_type() null message handle",
                    TESSL_SCHEMA_TYPE_LITERAL);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_get_payload_schema_type");
    // The numeric value of the C++ schema type is carried over to the C enum unchanged.
    return sp_message.isNull() ? TESSL_SCHEMA_TYPE_LITERAL
                               : static_cast<tessl_schema_type_>(sp_message->getPayloadSchemaType());
}

const utf8_char_* tessl_message_get_payload_schema(void* message) {
    TESSL_C_REQUIRE(message, "tessl_message_get_payload_schema() null message handle", nullptr);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_get_payload_schema");
    // The returned text is borrowed from the message: it is not copied, no reference is added, and
    // it is not freed with tessl_free_handle.
    return sp_message.isNull() ? nullptr : text(sp_message->getPayloadSchema());
}

tessl_status_ tessl_message_set_payload_schema(void* message, const utf8_char_* schema,
                                               tessl_schema_type_ type) {
    TESSL_C_REQUIRE(message, "tessl_message_set_payload_schema() null message handle", TESSL_FAILURE);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_set_payload_schema");
    // The C schema type is cast to HalMessage_::SchemaType_ by value, and the schema text is
    // passed on without a copy.
    return status(!sp_message.isNull() &&
                  sp_message->setPayloadSchema(text(schema), static_cast<HalMessage_::SchemaType_>(type)));
}

tessl_status_ tessl_message_swap_source_destination(void* message) {
    TESSL_C_REQUIRE(message, "tessl_message_swap_source_destination() null message handle", TESSL_FAILURE);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_swap_source_destination");
    // Fails, after logging, when the handle is not a message. Otherwise the result is whatever
    // swapSourceDestination reports.
    return status(!sp_message.isNull() && sp_message->swapSourceDestination());
}

const utf8_char_* tessl_message_get_source(void* message) {
    TESSL_C_REQUIRE(message, "tessl_message_get_source() null message handle", nullptr);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_get_source");
    // Like the schema, the source text is borrowed from the message and has nothing to free.
    return sp_message.isNull() ? nullptr : text(sp_message->getSource());
}

tessl_status_ tessl_message_set_source(void* message, const utf8_char_* source) {
    TESSL_C_REQUIRE(message, "tessl_message_set_source() null message handle", TESSL_FAILURE);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_set_source");
    // A null source is passed straight through to setSource, which decides how to treat it.
    return status(!sp_message.isNull() && sp_message->setSource(text(source)));
}

const utf8_char_* tessl_message_get_destination(void* message) {
    TESSL_C_REQUIRE(message, "tessl_message_get_destination() null message handle", nullptr);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_get_destination");
    // The destination text is borrowed in the same way as the source.
    return sp_message.isNull() ? nullptr : text(sp_message->getDestination());
}

tessl_status_ tessl_message_set_destination(void* message, const utf8_char_* destination) {
    TESSL_C_REQUIRE(message, "tessl_message_set_destination() null message handle", TESSL_FAILURE);
    SP_HalMessage_ sp_message = messageOf(message, "tessl_message_set_destination");
    // A null destination is likewise passed through to setDestination.
    return status(!sp_message.isNull() && sp_message->setDestination(text(destination)));
}

tessl_tag_ tessl_element_getTag(void* element) {
    // TESSL_TAG_ANY doubles as the failure value for a null or non-element handle.
    TESSL_C_REQUIRE(element, "tessl_element_getTag() null element handle", TESSL_TAG_ANY);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_getTag");
    return sp_element.isNull() ? TESSL_TAG_ANY : sp_element->getTag();
}

tessl_status_ tessl_element_set_value_as_uint(void* element, unsigned int value) {
    TESSL_C_REQUIRE(element, "tessl_element_set_value_as_uint() null element handle", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_set_value_as_uint");
    // The setValue overload is chosen by argument type, here unsigned int. The uint, string and
    // byte-stream setters differ only in that overload.
    return status(!sp_element.isNull() && sp_element->setValue(value));
}

tessl_status_ tessl_element_set_value_as_string(void* element, const utf8_char_* value) {
    TESSL_C_REQUIRE(element, "tessl_element_set_value_as_string() null element handle", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_set_value_as_string");
    // Passes the string pointer through text() without copying it first.
    return status(!sp_element.isNull() && sp_element->setValue(text(value)));
}

tessl_status_ tessl_element_set_value_as_bytestream(void* element, const unsigned char* value,
                                                    unsigned int length) {
    TESSL_C_REQUIRE(element, "tessl_element_set_value_as_bytestream() null element handle", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_set_value_as_bytestream");
    // Passes the pointer and length together to the byte-stream overload.
    return status(!sp_element.isNull() && sp_element->setValue(value, length));
}

tessl_status_ tessl_element_get_value_as_uint(void* element, unsigned int* p_value) {
    TESSL_C_REQUIRE(element, "tessl_element_get_value_as_uint() null element handle", TESSL_FAILURE);
    TESSL_C_REQUIRE(p_value, "tessl_element_get_value_as_uint() null p_value", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_value_as_uint");
    // The value goes into a local first, so *p_value is written only on success and the caller's
    // variable keeps its old contents on failure.
    unsigned int value = 0;
    if (sp_element.isNull() || !sp_element->getValue(value)) {
        return TESSL_FAILURE;
    }
    *p_value = value;
    return TESSL_SUCCESS;
}

tessl_status_ tessl_element_get_value_as_string(void* element, const utf8_char_** p_string) {
    TESSL_C_REQUIRE(element, "tessl_element_get_value_as_string() null element handle", TESSL_FAILURE);
    TESSL_C_REQUIRE(p_string, "tessl_element_get_value_as_string() null p_string", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_value_as_string");
    // The string pointer returned is borrowed from the element, not a handle.
    const Utf8Char_* p_value = nullptr;
    if (sp_element.isNull() || !sp_element->getValue(p_value)) {
        return TESSL_FAILURE;
    }
    *p_string = text(p_value);
    return TESSL_SUCCESS;
}

tessl_status_ tessl_element_get_value_as_bytestream(void* element, const unsigned char** p_stream,
                                                    unsigned int* p_length) {
    TESSL_C_REQUIRE(element, "tessl_element_get_value_as_bytestream() null element handle", TESSL_FAILURE);
    TESSL_C_REQUIRE(p_stream, "tessl_element_get_value_as_bytestream() null p_stream", TESSL_FAILURE);
    TESSL_C_REQUIRE(p_length, "tessl_element_get_value_as_bytestream() null p_length", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_value_as_bytestream");
    // Both outputs are written together and only on success, so a failure never leaves a pointer
    // paired with a stale length.
    const unsigned char* p_value = nullptr;
    unsigned int length = 0;
    if (sp_element.isNull() || !sp_element->getValue(p_value, length)) {
        return TESSL_FAILURE;
    }
    *p_stream = p_value;
    *p_length = length;
    return TESSL_SUCCESS;
}

tessl_status_ tessl_element_set_subelement_value_as_uint(void* element, tessl_tag_ tag, unsigned int value) {
    TESSL_C_REQUIRE(element, "tessl_element_set_subelement_value_as_uint() null element handle",
                    TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_set_subelement_value_as_uint");
    // The tag selects the sub-element whose value is set. Which sub-element is chosen, and whether
    // one is created, is decided by setSubElementValue.
    return status(!sp_element.isNull() && sp_element->setSubElementValue(tag, value));
}

tessl_status_ tessl_element_set_subelement_value_as_string(void* element, tessl_tag_ tag,
                                                           const utf8_char_* value) {
    TESSL_C_REQUIRE(element, "tessl_element_set_subelement_value_as_string() null element handle",
                    TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_set_subelement_value_as_string");
    // The same tag-based setter, with the string overload.
    return status(!sp_element.isNull() && sp_element->setSubElementValue(tag, text(value)));
}

tessl_status_ tessl_element_set_subelement_value_as_bytestream(void* element, tessl_tag_ tag,
                                                               const unsigned char* value,
                                                               unsigned int length) {
    TESSL_C_REQUIRE(element, "tessl_element_set_subelement_value_as_bytestream() null element handle",
                    TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_set_subelement_value_as_bytestream");
    // The same tag-based setter, with the pointer-and-length overload.
    return status(!sp_element.isNull() && sp_element->setSubElementValue(tag, value, length));
}

tessl_status_ tessl_element_get_subelement_value_as_uint(void* element, tessl_tag_ tag,
                                                         unsigned int* p_value) {
    TESSL_C_REQUIRE(element, "tessl_element_get_subelement_value_as_uint() null element handle",
                    TESSL_FAILURE);
    TESSL_C_REQUIRE(p_value, "tessl_element_get_subelement_value_as_uint() null p_value", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_subelement_value_as_uint");
    // As with the plain getter, *p_value is written only when the sub-element value could be read.
    unsigned int value = 0;
    if (sp_element.isNull() || !sp_element->getSubElementValue(tag, value)) {
        return TESSL_FAILURE;
    }
    *p_value = value;
    return TESSL_SUCCESS;
}

tessl_status_ tessl_element_get_subelement_value_as_string(void* element, tessl_tag_ tag,
                                                           const utf8_char_** p_string) {
    TESSL_C_REQUIRE(element, "tessl_element_get_subelement_value_as_string() null element handle",
                    TESSL_FAILURE);
    TESSL_C_REQUIRE(p_string, "tessl_element_get_subelement_value_as_string() null p_string", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_subelement_value_as_string");
    // On success the string is borrowed from the sub-element and is not a handle to free.
    const Utf8Char_* p_value = nullptr;
    if (sp_element.isNull() || !sp_element->getSubElementValue(tag, p_value)) {
        return TESSL_FAILURE;
    }
    *p_string = text(p_value);
    return TESSL_SUCCESS;
}

tessl_status_ tessl_element_get_subelement_value_as_bytestream(void* element, tessl_tag_ tag,
                                                               const unsigned char** p_stream,
                                                               unsigned int* p_length) {
    TESSL_C_REQUIRE(element, "tessl_element_get_subelement_value_as_bytestream() null element handle",
                    TESSL_FAILURE);
    TESSL_C_REQUIRE(p_stream, "tessl_element_get_subelement_value_as_bytestream() null p_stream",
                    TESSL_FAILURE);
    TESSL_C_REQUIRE(p_length, "tessl_element_get_subelement_value_as_bytestream() null p_length",
                    TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_subelement_value_as_bytestream");
    // Pointer and length are filled together and only after a successful read.
    const unsigned char* p_value = nullptr;
    unsigned int length = 0;
    if (sp_element.isNull() || !sp_element->getSubElementValue(tag, p_value, length)) {
        return TESSL_FAILURE;
    }
    *p_stream = p_value;
    *p_length = length;
    return TESSL_SUCCESS;
}

tessl_status_ tessl_element_add_subelements(void* element, void* sub_element) {
    TESSL_C_REQUIRE(element, "tessl_element_add_subelements() null element handle", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_add_subelements");
    // A null sub_element is passed to addSubelements as an empty pointer. A non-null handle that
    // is not an element fails before the parent is touched.
    SP_TesslElement_ sp_sub;
    if (sub_element != nullptr) {
        sp_sub = elementOf(sub_element, "tessl_element_add_subelements");
        if (sp_sub.isNull()) {
            return TESSL_FAILURE;
        }
    }
    return status(!sp_element.isNull() && sp_element->addSubelements(sp_sub));
}

tessl_status_ tessl_element_query_subelements(void* element, tessl_tag_ tag) {
    TESSL_C_REQUIRE(element, "tessl_element_query_subelements() null element handle", TESSL_FAILURE);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_query_subelements");
    // Starts the iteration that tessl_element_get_next_subelement steps through and
    // tessl_element_end_query_subelements finishes, all on the same element handle.
    return status(!sp_element.isNull() && sp_element->querySubelements(tag));
}

void* tessl_element_get_next_subelement(void* element) {
    TESSL_C_REQUIRE(element, "tessl_element_get_next_subelement() null element handle", nullptr);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_get_next_subelement");
    // Each sub-element returned carries its own reference, so every one must be freed with
    // tessl_free_handle.
    return sp_element.isNull() ? nullptr : give(sp_element->getNextSubelement());
}

void tessl_element_end_query_subelements(void* element) {
    // An empty failure argument makes the macro's return a plain return for this void function.
    TESSL_C_REQUIRE(element, "tessl_element_end_query_subelements() null element handle", );
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_end_query_subelements");
    if (!sp_element.isNull()) {
        sp_element->endQuerySubelements();
    }
}

void* tessl_element_find_first_matching_subelement(void* element, tessl_tag_ tag) {
    TESSL_C_REQUIRE(element, "tessl_element_find_first_matching_subelement() null element handle", nullptr);
    SP_TesslElement_ sp_element = elementOf(element, "tessl_element_find_first_matching_subelement");
    // The match is given with its own reference, and an empty result gives null.
    return sp_element.isNull() ? nullptr : give(sp_element->findFirstMatchingSubelement(tag));
}

// Drops the reference that give added. Because every message and element handle is the base
// address, this one call frees both kinds. Terminal handles are released with tessl_terminal_close
// instead.
void tessl_free_handle(void* handle) {
    if (handle != nullptr) {
        objectOf(handle)->removeRef();
    }
}

}  // extern "C"
