#ifndef VARNEL_HALFUNC_H
#define VARNEL_HALFUNC_H

// The pieces every exchange with the chassis manager shares: the handle, the
// request numbering, the wait for the matching reply, and the answer side for
// components that serve requests with this library.

#include "client/hal.h"
#include "msg/HalMessage_.h"
#include "msg/TesslElement_.h"
#include "msg/TesslTerminal_.h"

struct hal_handle {
    TesslTerminal_ terminal;
    char name[32];  // the component name, cut to 31 characters
};

// Sub-elements every request and reply carries.
constexpr TesslTag_ HAL_TAG_REQUEST_ID = 40;
constexpr TesslTag_ HAL_TAG_REPLY_ID = 41;
constexpr TesslTag_ HAL_TAG_OPERATION = 42;
constexpr TesslTag_ HAL_TAG_STATUS = 201;
// Set in the operation code of a reply.
constexpr unsigned int HAL_OP_REPLY_BIT = 0x8000u;

// Components requests are addressed to.
extern const char* const HAL_GRUSK_COMPONENT;  // "Host_GRusk"
extern const char* const HAL_SCCP_COMPONENT;   // "SCCP_Tervox"

hal_handle* hal_component_open(char* name);
// Internal: a handle with its terminal open under `name`, or null after
// logging the line for a throwing or a failed open (none when null).
hal_handle* hal_new_handle(char* name, const char* crashedLine, const char* failedLine);
int hal_component_close(hal_handle* handle);
// Numbers the element, makes it the message's payload and addresses the
// message; returns the request identifier.
unsigned int hal_msg_prepare(char* destination, SP_TesslElement_ sp_element, SP_HalMessage_ sp_message);
// Waits for the reply that carries `operation` and answers `identifier`;
// other messages that arrive meanwhile are dropped. 0, 6, 7 or 8.
int hal_receive_retry(hal_handle* handle, SP_TesslElement_& sp_element, SP_HalMessage_& sp_message,
                      int timeout, unsigned int operation, const char* caller, unsigned int identifier);
// Sends a request element, already filled with the results, back as the
// reply. 0 sent, 1 not sent.
int hal_reply_to_request(char* destination, hal_handle* handle, SP_TesslElement_ sp_element,
                         SP_HalMessage_ sp_message);

#endif
