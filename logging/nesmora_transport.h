/* The per-thread local channels to the collectors on the loopback network,
 * the sockets under them and the high-speed logging handles. */
#ifndef NESMORA_TRANSPORT_H
#define NESMORA_TRANSPORT_H

#include <stdbool.h>
#include <stdint.h>

#include "logging/nesmora_buf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum nesmora_channel {
    NESMORA_CHANNEL_SYSLOG = 1,  /* UDP 127.0.0.1:514 */
    NESMORA_CHANNEL_FILELOG = 2, /* TCP 127.0.0.1:6889 */
    NESMORA_CHANNEL_HSL = 3      /* UDP 127.1.1.254:60911 */
};

enum nesmora_transport { NESMORA_TRANSPORT_TCP = 0, NESMORA_TRANSPORT_UDP = 1 };

typedef struct nesmora_socket_settings {
    int kind;         /* 0: IPv4, the only kind supported */
    int transport;    /* enum nesmora_transport */
    uint32_t address; /* host byte order */
    uint16_t port;
} nesmora_socket_settings_t;

typedef struct nesmora_socket nesmora_socket_t;

/* Opens the channel's socket when it has none and tries to deliver its
 * pending message; true when a new message can be sent now. A TCP channel
 * whose collector has hung up is reopened first. */
bool nesmora_local_accepting(int channel);
/* Sends `buffer` (TCP adds a newline). False when the channel is not
 * accepting or still holds a message. When sending fails the channel keeps
 * a copy as its one pending message, and the result tells whether the copy
 * was made. */
bool nesmora_local_send(int channel, nesmora_buf_t* buffer);

bool nesmora_socket_open(const nesmora_socket_settings_t* settings, nesmora_socket_t** socket);
/* TCP: the buffer and a newline in one non-blocking send; UDP: one datagram.
 * On failure *fatal tells whether the socket is unusable. After a partial
 * TCP send the bytes already sent are removed from the buffer's front, so
 * that resending the buffer completes the line. */
bool nesmora_socket_send(nesmora_socket_t* socket, nesmora_buf_t* buffer, bool* fatal);
void nesmora_socket_close(nesmora_socket_t** socket);

typedef struct nesmora_hsl_handle nesmora_hsl_handle_t;
/* protocol: 0 TCP, 1 UDP (the framing the relay forwards with). */
bool nesmora_hsl_open(const char* pool, int protocol, nesmora_hsl_handle_t** handle);
bool nesmora_hsl_send(nesmora_hsl_handle_t* handle, const nesmora_buf_t* buffer);
void nesmora_hsl_close(nesmora_hsl_handle_t** handle);

#ifdef __cplusplus
}
#endif

#endif
