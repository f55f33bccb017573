/* The appliance's C logging facility: call-site records, the functions every
 * program exports to the libraries it loads, and the statement macro that the
 * libraries use. */
#ifndef NORVLOG_H
#define NORVLOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct log_globals; /* one row of the module table */

/* One static, writable record per log statement. Files built apart share
 * this layout, so the fields, their order and widths stay as they are. */
struct log_site {
    uint32_t code;                       /* product << 24 | subset << 16 | number */
    const char* tmpl;                    /* "$var" template; null only for the throttle record */
    const char* file;
    const char* function;
    int32_t line;
    struct log_globals* volatile module; /* bound once, on first use */
    volatile uint32_t lock;              /* spin lock of the throttle state */
    uint32_t window_start;               /* seconds */
    uint32_t count;
    uint32_t held;
    uint32_t listed;
    struct log_site* next;
};

/* Module codes the system's libraries log under. */
#define LOG_MOD_COMMON_COMMON 0x00000000u
#define LOG_MOD_COMMON_NORVLOGGING 0x00020000u
#define LOG_MOD_TALVO_COMMON 0x01000000u
#define LOG_MOD_TALVO_DRAVN 0x01020000u
#define LOG_MOD_TALVO_TESSL 0x01290000u
#define LOG_MOD_TALVO_LIBHAL 0x012a0000u

unsigned log_mkCode(unsigned product, unsigned subset);

int log_accept(int level, struct log_site* site);
const char* lfmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* lcpy(const char* text);
/* Key and value texts follow `throttle`, ended by a null key (callers pass a
 * null key and a null value). */
void log_dispatch(int level, struct log_site* site, int throttle, ...);
int log_event(int level, struct log_site* site, unsigned tag, int emit, ...);

#ifdef __cplusplus
}
#endif

/* A library log statement: "$fmt" template, text formatted printf-style, only
 * when the module accepts the level. */
#define NORVLOG(level, modcode, ...)                                                                 \
    do {                                                                                             \
        static struct log_site norvlog_site_ = {(modcode), "$fmt", __FILE__, __func__, __LINE__, 0, \
                                                0,         0,      0,        0,        0,        0}; \
        if (log_accept((level), &norvlog_site_)) {                                                   \
            log_dispatch((level), &norvlog_site_, 1, "fmt", lfmt(__VA_ARGS__), (const char*)0,       \
                         (const char*)0);                                                            \
        }                                                                                            \
    } while (0)

#endif
