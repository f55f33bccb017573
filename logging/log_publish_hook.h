// The seam between the core and the event publication layer: the core asks
// here whether a configured rule decides a message and offers lines to it.
#ifndef LOG_PUBLISH_HOOK_H
#define LOG_PUBLISH_HOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a publisher's key getters read for a core line. */
struct log_line_context {
    const char* prefix;
    int prefix_len;
    const char* host;
    const char* ident;
    int priority;
};

/* 1 when a rule of the current publication configuration matches (code,
 * level); then *suppress tells whether that rule drops the message. */
int log_publisherDecides(uint32_t code, int level, int* suppress);

/* Offers a line that goes to no standard stream; 1 when a publisher took it
 * (or a rule suppressed it), 0 to fall back to syslog. */
int log_publisherTakes(uint32_t code, int level, const char* text, const struct log_line_context* ctx);

#ifdef __cplusplus
}
#endif

#endif
