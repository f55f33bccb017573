#ifndef TESSL_TESSL_H
#define TESSL_TESSL_H

/* The message library for C programs: terminals, messages and elements behind
 * untyped handles.
 *
 * A terminal handle comes from tessl_terminal_open and goes with
 * tessl_terminal_close. Every message or element handle a function returns
 * carries one reference of its own, given back with tessl_free_handle; the
 * object lives on while a message's payload or a parent element still holds
 * it. Handles passed in are borrowed: the caller's reference is unchanged.
 *
 * Each function tests its handle and pointer arguments first; a null one is
 * logged and gives 0 (a status or a wait result), a null handle or text,
 * TESSL_TAG_ANY (tessl_element_getTag) or nothing. Outputs are written only
 * on success. Texts returned point into their object and stay valid while it
 * lives and the field is not changed. A terminal, and a message with its
 * elements, are used by one thread at a time. */

#include <poll.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { TESSL_FAILURE = 0, TESSL_SUCCESS = 1 } tessl_status_;

typedef uint32_t tessl_tag_;
/* In lookups and iterations: every tag. */
#define TESSL_TAG_ANY ((tessl_tag_)0xFFFFFFFFu)

typedef enum { TESSL_SCHEMA_TYPE_LITERAL = 0, TESSL_SCHEMA_TYPE_URI = 1 } tessl_schema_type_;

typedef enum {
    TESSL_WAIT_ERROR = 0,
    TESSL_WAIT_TIMEOUT = 1,
    TESSL_WAIT_MESSAGE_READY = 2
} tessl_terminal_wait_result_;

/* Texts are NUL-terminated UTF-8. */
typedef unsigned char utf8_char_;

/* Terminals. A null directory path means the system's name directory. A
 * terminal that cannot be opened is destroyed at once: null. */
void* tessl_terminal_open(const utf8_char_* component_name, const char* name_directory_path);
void tessl_terminal_close(void* terminal);
void* tessl_terminal_create_message(void* terminal);
/* The message stays the caller's: free it afterwards as ever. */
tessl_status_ tessl_terminal_send_message(void* terminal, void* message);
/* On success *p_message is the next message, or null when none is waiting. */
tessl_status_ tessl_terminal_receive_message(void* terminal, void** p_message);
tessl_terminal_wait_result_ tessl_terminal_wait_for_message(void* terminal, unsigned int timeout_ms);
/* Waits on the caller's descriptors (may be null with count 0) and on the
 * terminals that follow, a list ended by (void*)0. -2 error, -1
 * time-out, 0 a terminal has a message, n > 0 caller descriptors with events
 * (their revents set). */
int tessl_terminal_pollfd(struct pollfd* fds, unsigned int count, unsigned int timeout_ms, ...);

/* Messages. */
void* tessl_message_create_element(void* message, tessl_tag_ tag);
/* A null element removes the payload. */
tessl_status_ tessl_message_set_payload(void* message, void* element);
/* Each call returns a handle of its own, to the same element. */
void* tessl_message_get_payload(void* message);
tessl_schema_type_ tessl_message_get_payload_schema_type(void* message);
const utf8_char_* tessl_message_get_payload_schema(void* message);
tessl_status_ tessl_message_set_payload_schema(void* message, const utf8_char_* schema,
                                               tessl_schema_type_ type);
tessl_status_ tessl_message_swap_source_destination(void* message);
const utf8_char_* tessl_message_get_source(void* message);
tessl_status_ tessl_message_set_source(void* message, const utf8_char_* source);
const utf8_char_* tessl_message_get_destination(void* message);
tessl_status_ tessl_message_set_destination(void* message, const utf8_char_* destination);

/* Elements. */
tessl_tag_ tessl_element_getTag(void* element);
tessl_status_ tessl_element_set_value_as_uint(void* element, unsigned int value);
tessl_status_ tessl_element_set_value_as_string(void* element, const utf8_char_* value);
tessl_status_ tessl_element_set_value_as_bytestream(void* element, const unsigned char* value,
                                                    unsigned int length);
tessl_status_ tessl_element_get_value_as_uint(void* element, unsigned int* p_value);
tessl_status_ tessl_element_get_value_as_string(void* element, const utf8_char_** p_string);
tessl_status_ tessl_element_get_value_as_bytestream(void* element, const unsigned char** p_stream,
                                                    unsigned int* p_length);
tessl_status_ tessl_element_set_subelement_value_as_uint(void* element, tessl_tag_ tag, unsigned int value);
tessl_status_ tessl_element_set_subelement_value_as_string(void* element, tessl_tag_ tag,
                                                           const utf8_char_* value);
tessl_status_ tessl_element_set_subelement_value_as_bytestream(void* element, tessl_tag_ tag,
                                                               const unsigned char* value,
                                                               unsigned int length);
tessl_status_ tessl_element_get_subelement_value_as_uint(void* element, tessl_tag_ tag,
                                                         unsigned int* p_value);
tessl_status_ tessl_element_get_subelement_value_as_string(void* element, tessl_tag_ tag,
                                                           const utf8_char_** p_string);
tessl_status_ tessl_element_get_subelement_value_as_bytestream(void* element, tessl_tag_ tag,
                                                               const unsigned char** p_stream,
                                                               unsigned int* p_length);
tessl_status_ tessl_element_add_subelements(void* element, void* sub_element);
tessl_status_ tessl_element_query_subelements(void* element, tessl_tag_ tag);
/* Null at the end of the query. */
void* tessl_element_get_next_subelement(void* element);
void tessl_element_end_query_subelements(void* element);
void* tessl_element_find_first_matching_subelement(void* element, tessl_tag_ tag);

/* Gives back one reference of a message or element handle; null: nothing. */
void tessl_free_handle(void* handle);

#ifdef __cplusplus
}
#endif

#endif
