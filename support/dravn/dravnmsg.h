#ifndef DRAVN_DRAVNMSG_H
#define DRAVN_DRAVNMSG_H

/* libdravnmsg: messages of the configuration daemon and the connection to it.
 *
 * A message is a tree of tagged items: structures hold items, arrays hold
 * elements (32-bit unsigned items or structures), the other items hold one
 * value. A message record (`dravnmsg_t`) is woken, built item by item and sent,
 * or woken and filled by a receive, then read item by item; it is put to sleep
 * when done. Every call that can fail gives a `dravn_error_t`: 0 for success,
 * else one of the DRAVN_E_ codes below (or, for the four control calls, the
 * status the daemon answered).
 *
 * Wire format. Every integer is unsigned and big-endian unless said otherwise.
 *
 *   Frame
 *     0   u32  length: the bytes that follow this field (12 + body)
 *     4   u16  magic 0x4456 ("DV")
 *     6   u8   version 1
 *     7   u8   kind: 1 message, 2 control call, 3 control status
 *     8   u32  identity: a fresh number for each message and call; an answer
 *              carries the identity of what it answers
 *     12  u32  code: 0 for a message; the call number for a control call
 *              (1 Subscribe, 2 Unsubscribe, 3 StartPublication,
 *              4 StopPublication); the status for a control status
 *     16  ...  body: the items of the message, one after another; a control
 *              call holds a string item 1 (the name) and one 32-bit item 2 per
 *              word, in order; a control status has no body
 *   A frame is at most DRAVN_MAX_FRAME bytes, length field included.
 *
 *   Item
 *     0   u32  tag (never 0)
 *     4   u8   type (DRAVN_TYPE_*)
 *     5   u32  value length L
 *     9   L    value:
 *              BYTE 1, UWORD 2, ULONG 4, LONG 4 (two's complement), UQUAD 8,
 *              TAG 4, MAC 6 bytes; STRING the text without its terminator;
 *              IP 20: 16 address bytes (IPv4 as ::ffff:a.b.c.d), u16 route
 *              domain, u8 prefix length, u8 spare;
 *              STRUCT the member items;
 *              ARRAY u32 element tag, u32 element count, then the elements:
 *              ULONG or STRUCT items, as many as the count says.
 *   Nesting is at most DRAVN_MAX_DEPTH structures and arrays deep.
 *
 * The four control calls send a control call frame and wait (at most
 * DRAVN_CONTROL_WAIT_MS on the project's clock) for the control status of the
 * same identity; messages that arrive meanwhile are kept for the next receive
 * on that descriptor.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DRAVN_API __attribute__((visibility("default")))

typedef uint32_t dravn_error_t;
typedef uint32_t dravn_tag_t;

/* Statuses of the library. The daemon's own result codes (0x01020001 ...)
 * stay below 0x01020100. */
#define DRAVN_OK 0u
#define DRAVN_E_ARGUMENT 0x01020101u  /* null record or pointer, tag 0, bad name */
#define DRAVN_E_ASLEEP 0x01020102u    /* the record was not woken */
#define DRAVN_E_NO_MEMORY 0x01020103u
#define DRAVN_E_TOO_LONG 0x01020104u  /* the message would pass DRAVN_MAX_FRAME */
#define DRAVN_E_DEPTH 0x01020105u     /* more than DRAVN_MAX_DEPTH levels open */
#define DRAVN_E_NOT_OPEN 0x01020106u  /* no structure or array of that tag open here,
                                         an item where only elements go, a send with
                                         levels still open */
#define DRAVN_E_NO_ITEM 0x01020107u   /* nothing to read or skip here */
#define DRAVN_E_TYPE 0x01020108u      /* the item is of another type or tag */
#define DRAVN_E_FRAME 0x01020109u     /* a frame that is not one of ours, or malformed */
#define DRAVN_E_TIMEOUT 0x0102010Au   /* nothing whole within the wait */
#define DRAVN_E_CLOSED 0x0102010Bu    /* the peer closed the connection */
#define DRAVN_E_IO 0x0102010Cu        /* a socket call failed (errno tells why) */
#define DRAVN_E_CONNECT 0x0102010Du   /* the local daemon could not be reached */
#define DRAVN_E_PEER 0x0102010Eu      /* the local daemon runs as neither root nor us */
#define DRAVN_E_BUSY 0x0102010Fu      /* the record is being read, not built */

/* Item types (the wire's type byte). */
#define DRAVN_TYPE_BYTE 1
#define DRAVN_TYPE_UWORD 2
#define DRAVN_TYPE_ULONG 3
#define DRAVN_TYPE_LONG 4
#define DRAVN_TYPE_UQUAD 5
#define DRAVN_TYPE_STRING 6
#define DRAVN_TYPE_TAG 7
#define DRAVN_TYPE_MAC 8
#define DRAVN_TYPE_IP 9
#define DRAVN_TYPE_STRUCT 10
#define DRAVN_TYPE_ARRAY 11

/* Frame kinds. */
#define DRAVN_FRAME_MESSAGE 1
#define DRAVN_FRAME_CALL 2
#define DRAVN_FRAME_STATUS 3

/* Control call numbers. */
#define DRAVN_CALL_SUBSCRIBE 1
#define DRAVN_CALL_UNSUBSCRIBE 2
#define DRAVN_CALL_START_PUBLICATION 3
#define DRAVN_CALL_STOP_PUBLICATION 4

#define DRAVN_FRAME_HEAD 16
#define DRAVN_ITEM_HEAD 9
#define DRAVN_MAX_FRAME (1024u * 1024u)
#define DRAVN_MAX_DEPTH 10
#define DRAVN_MAX_NAME 255 /* longest subscription or publication name */
/* Longest wait of a receive for one whole frame, and of a control call for
 * its status, in milliseconds of the project's clock. */
#define DRAVN_RECEIVE_WAIT_MS 2000
#define DRAVN_CONTROL_WAIT_MS 5000
/* The local daemon's Unix stream socket (re-rooted under HAL_ROOT). */
#define DRAVN_LOCAL_PATH "/var/run/dravn.sock"

/* One open level of a message: the top level (0) or an open structure or
 * array. While building, `start` is the offset of the level's item head in
 * the body; while reading, the offset of its first member and `end` the
 * offset just past its last. `count` counts the items added at a structure
 * level, and the elements of an array level: `dravnmsg_add_ulong_data` and
 * `dravnmsg_count_element` raise it, `dravnmsg_set_structure_data` does not. */
typedef struct dravnmsg_level {
    uint32_t tag;
    uint32_t kind; /* 0 top, DRAVN_TYPE_STRUCT or DRAVN_TYPE_ARRAY */
    uint32_t start;
    uint32_t count;
    uint32_t end;
    uint32_t elem_tag; /* arrays: the element tag */
} dravnmsg_level_t;

#define DRAVN_LEVELS (DRAVN_MAX_DEPTH + 1)

/* A message record, held by the caller. Fields at fixed offsets that callers
 * use: `ident` (the 2nd u32: an answer copies it from its request),
 * `length` (the 8th u32: the body length built so far), the level records
 * from byte 32 (24 bytes each; the count is at byte 44 + 24 x level) and
 * `level` at byte 296 (the index of the innermost open level). The rest
 * belongs to the library. */
typedef struct dravnmsg {
    uint32_t magic;      /* 0 */
    uint32_t ident;      /* 4 */
    uint32_t mode;       /* 8: building or reading */
    uint32_t status;     /* 12: reading: the failure that ended the message */
    uint32_t cursor;     /* 16: reading: the next item head in the open level */
    uint32_t current;    /* 20: reading: 1 + offset of the item just named, or 0 */
    uint32_t capacity;   /* 24 */
    uint32_t length;     /* 28 */
    dravnmsg_level_t levels[DRAVN_LEVELS]; /* 32 .. 295 */
    uint32_t level;      /* 296 */
    uint32_t left_tag;   /* 300: the structure next_tag has just left */
    uint32_t left_valid; /* 304 */
    uint32_t frame_kind; /* 308: DRAVN_FRAME_*, a message unless set */
    uint32_t frame_code; /* 312: the frame's code word */
    uint32_t reserved;   /* 316 */
    unsigned char* data; /* 320: frame head, then the body */
    struct dravnmsg* self; /* 324 on 32-bit x86, 328 on x86-64 */
} dravnmsg_t;

/* A connection. The library's local connection fills it, after checking
 * that the daemon runs as root or as our own user; after connecting a TCP
 * socket itself the caller stores the descriptor and sets addr_len to 16,
 * local and flags to 0 (nothing tells who runs a TCP peer: only the address
 * it listens on vouches for it). */
typedef struct dravnSock {
    int fd;
    int addr_len;
    int local;
    int flags;
} dravnSock_t;

/* The four words of a subscription. */
typedef struct dravn_subscription {
    uint32_t word[4];
} dravn_subscription_t;

/* An address: the layout of the system's 20-byte address value. */
typedef struct dravn_ip_address {
    uint8_t addr[16];
    uint16_t route_domain;
    uint8_t prefix_len;
    uint8_t spare;
} dravn_ip_address_t;

/* The item a reader has just named (dravnmsg_item_info). */
typedef struct dravn_item_info {
    dravn_tag_t tag;
    uint32_t type;
    uint32_t length;   /* value bytes */
    dravn_tag_t elem_tag; /* arrays */
    uint32_t count;    /* arrays: elements */
} dravn_item_info_t;

/* Connection and control calls. On failure of the local connection the
 * record's descriptor is -1. */
DRAVN_API dravn_error_t dravn_local_connection_init(dravnSock_t* sock);
DRAVN_API dravn_error_t Subscribe(const char* name, const dravn_subscription_t* words, dravnSock_t* sock);
DRAVN_API dravn_error_t Unsubscribe(const char* name, int fd);
DRAVN_API dravn_error_t StartPublication(const char* name, uint32_t first, uint32_t second, dravnSock_t* sock);
DRAVN_API dravn_error_t StopPublication(const char* name, int first, int second, int fd);

/* Records. wake prepares a record (from any contents; a record that is awake
 * keeps its buffer) with a fresh identity; clear empties it and keeps the
 * identity; sleep releases it, also after a failed wake. */
DRAVN_API dravn_error_t dravnmsg_wake(dravnmsg_t* msg);
DRAVN_API dravn_error_t dravnmsg_clear(dravnmsg_t* msg);
DRAVN_API void dravnmsg_sleep(dravnmsg_t* msg);

/* Sending and receiving one message. send never raises SIGPIPE. receive
 * waits at most DRAVN_RECEIVE_WAIT_MS for one whole frame; a frame cut by the
 * wait is kept and finished by the next receive on that descriptor. */
DRAVN_API dravn_error_t dravnmsg_send(dravnmsg_t* msg, int fd);
DRAVN_API dravn_error_t dravnmsg_receive(dravnmsg_t* msg, int fd);

/* Building. An item goes into the innermost open structure (or the top
 * level); an array takes only elements. */
DRAVN_API dravn_error_t dravnmsg_set_structure_item(dravnmsg_t* msg, dravn_tag_t tag);
DRAVN_API dravn_error_t dravnmsg_close_structure_item(dravnmsg_t* msg, dravn_tag_t tag);
DRAVN_API dravn_error_t dravnmsg_set_byte_item(dravnmsg_t* msg, dravn_tag_t tag, uint8_t value);
DRAVN_API dravn_error_t dravnmsg_set_uword_item(dravnmsg_t* msg, dravn_tag_t tag, uint16_t value);
DRAVN_API dravn_error_t dravnmsg_set_ulong_item(dravnmsg_t* msg, dravn_tag_t tag, uint32_t value);
DRAVN_API dravn_error_t dravnmsg_set_long_item(dravnmsg_t* msg, dravn_tag_t tag, int32_t value);
DRAVN_API dravn_error_t dravnmsg_set_uquad_item(dravnmsg_t* msg, dravn_tag_t tag, uint64_t value);
DRAVN_API dravn_error_t dravnmsg_set_string_item(dravnmsg_t* msg, dravn_tag_t tag, const char* value);
DRAVN_API dravn_error_t dravnmsg_set_tag_item(dravnmsg_t* msg, dravn_tag_t tag, dravn_tag_t value);
DRAVN_API dravn_error_t dravnmsg_set_mac_item(dravnmsg_t* msg, dravn_tag_t tag, const uint8_t value[6]);
DRAVN_API dravn_error_t dravnmsg_set_ip_address_item(dravnmsg_t* msg, dravn_tag_t tag, dravn_ip_address_t value);
DRAVN_API dravn_error_t dravnmsg_set_array_item(dravnmsg_t* msg, dravn_tag_t tag, dravn_tag_t elem_tag);
DRAVN_API dravn_error_t dravnmsg_add_ulong_data(dravnmsg_t* msg, uint32_t value);
/* Opens a structure element in the open array; the caller counts it. */
DRAVN_API dravn_error_t dravnmsg_set_structure_data(dravnmsg_t* msg, dravn_tag_t tag);
/* Raises the element count of the open array by one. */
DRAVN_API dravn_error_t dravnmsg_count_element(dravnmsg_t* msg);
DRAVN_API dravn_error_t dravnmsg_close_array_item(dravnmsg_t* msg, dravn_tag_t tag);

/* Reading. next_tag names the next item of the open level and gives its tag;
 * naming another item passes the one named before (entering it when it is a
 * structure or array). At the end of an entered structure it gives 0 and
 * leaves the structure; a close or skip of that structure right after does
 * nothing. Closing a structure that is open skips what is left of it; closing
 * the structure just named passes it. A failed read, enter or skip ends the
 * message: every later next_tag gives 0 and every later call the failure,
 * rewinds included. rewind turns a built message (all levels closed) into one
 * that can be read. */
DRAVN_API dravn_error_t dravnmsg_rewind(dravnmsg_t* msg);
DRAVN_API dravn_error_t dravnmsg_rewind_structure(dravnmsg_t* msg);
DRAVN_API dravn_tag_t dravnmsg_next_tag(dravnmsg_t* msg);
DRAVN_API dravn_error_t dravnmsg_get_structure_data_item(dravnmsg_t* msg, dravn_tag_t tag);
/* Passes the item named; with none named, leaves the open structure. */
DRAVN_API dravn_error_t dravnmsg_skip_data_item(dravnmsg_t* msg);
DRAVN_API dravn_error_t dravnmsg_item_info(const dravnmsg_t* msg, dravn_item_info_t* info);

/* Readers of the item named; each passes it. A missing item or one of another
 * type gives the default (and ends the message). Strings are new copies that
 * the caller releases (dravn_free, free or hal_free), the default included;
 * a null default gives null. */
DRAVN_API uint8_t dravnmsg_get_byte_data_item_default(dravnmsg_t* msg, uint8_t dflt);
DRAVN_API uint16_t dravnmsg_get_uword_data_item_default(dravnmsg_t* msg, uint16_t dflt);
DRAVN_API uint32_t dravnmsg_get_ulong_data_item_default(dravnmsg_t* msg, uint32_t dflt);
DRAVN_API int32_t dravnmsg_get_long_data_item_default(dravnmsg_t* msg, int32_t dflt);
DRAVN_API uint64_t dravnmsg_get_uquad_data_item_default(dravnmsg_t* msg, uint64_t dflt);
DRAVN_API dravn_tag_t dravnmsg_get_tag_data_item_default(dravnmsg_t* msg, dravn_tag_t dflt);
DRAVN_API char* dravnmsg_get_string_data_item_default(dravnmsg_t* msg, const char* dflt);
/* A null default gives the cleared address. */
DRAVN_API dravn_ip_address_t dravnmsg_get_ip_address_data_item_default(dravnmsg_t* msg,
                                                                       const dravn_ip_address_t* dflt);
DRAVN_API dravn_error_t dravnmsg_get_ip_address_data_item(dravnmsg_t* msg, dravn_ip_address_t* value);
DRAVN_API dravn_error_t dravnmsg_get_mac_data_item(dravnmsg_t* msg, uint8_t value[6]);

/* The first member with `tag` of the innermost entered structure (the top
 * level when none is), without moving the reader; the default when there is
 * none of that type. */
DRAVN_API uint16_t dravnmsg_find_uword_item_default(dravnmsg_t* msg, dravn_tag_t tag, uint16_t dflt);
DRAVN_API uint32_t dravnmsg_find_ulong_item_default(dravnmsg_t* msg, dravn_tag_t tag, uint32_t dflt);
DRAVN_API char* dravnmsg_find_string_item_default(dravnmsg_t* msg, dravn_tag_t tag, const char* dflt);
DRAVN_API dravn_tag_t dravnmsg_find_tag_item_default(dravnmsg_t* msg, dravn_tag_t tag, dravn_tag_t dflt);

/* Frames without a socket. frame hands out the record's whole frame (valid
 * until the record changes); load_frame fills a woken record from exactly one
 * whole frame of any kind; frame_size tells, from the first bytes of a
 * stream, how long the frame there is: 0 when fewer than DRAVN_FRAME_HEAD
 * bytes are there, -1 when they are no frame head of ours. */
DRAVN_API dravn_error_t dravnmsg_frame(dravnmsg_t* msg, const unsigned char** bytes, uint32_t* length);
DRAVN_API dravn_error_t dravnmsg_load_frame(dravnmsg_t* msg, const void* bytes, size_t length);
DRAVN_API long dravn_frame_size(const void* bytes, size_t have);

/* Utilities. */
DRAVN_API const char* dravn_tag_text(dravn_tag_t tag);
DRAVN_API void dravn_free(void* p);
DRAVN_API void dravn_ip_address_clear(dravn_ip_address_t* a);
/* "a.b.c.d" (as ::ffff:a.b.c.d) or an IPv6 text, either with "%rd" and
 * "/len"; null, empty or malformed text gives the cleared address. */
DRAVN_API dravn_ip_address_t dravn_ip_address_from_ascii(const char* text);
DRAVN_API int dravn_ip_address_is_zero(const dravn_ip_address_t* a);
DRAVN_API int dravn_ip_address_is_zero_v4(const dravn_ip_address_t* a);
DRAVN_API int dravn_ip_address_is_v4(const dravn_ip_address_t* a);
/* The prefix length of a netmask (of the last 32 bits for an IPv4 address);
 * -1 when the ones are not contiguous from the top, or for null. */
DRAVN_API int dravn_ip_address_bit_count(const dravn_ip_address_t* a);
/* A netmask of `bits` ones: 128 bits when `v6` is not 0, else an IPv4 mask;
 * `bits` is held to 0 .. 128 (0 .. 32). */
DRAVN_API dravn_ip_address_t dravn_ip_address_from_bit_count(int bits, int v6);

/* Test switch: the `nth` call from now (1 = the next) of the library function
 * named `function` fails with `status` and does nothing else (a reader gives
 * its default and ends the message; next_tag gives 0). 0, or
 * DRAVN_E_ARGUMENT for a name the library does not know, nth 0 or status 0.
 * dravn_test_reset disarms every switch. */
DRAVN_API dravn_error_t dravn_test_fail_call(const char* function, unsigned int nth, dravn_error_t status);
DRAVN_API void dravn_test_reset(void);

#ifdef __cplusplus
}
#endif

#endif
