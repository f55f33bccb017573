/* The appliance's C logging facility: call-site records, the functions every
 * program exports to the libraries it loads, and the statement macro that the
 * libraries use. */
#ifndef NORVLOG_H
#define NORVLOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#include <stddef.h>

/* One row of the module table. Rows are writable: the level, output and
 * throttle switches change at run time through log_bindVar. */
struct log_globals {
    const char* name;           /* PRODUCT_SUBSET, upper case */
    uint32_t code;              /* the module's code (message number 0) */
    uint32_t facility;          /* syslog facility bits, 0x80 LOG_LOCAL0 ... */
    uint32_t log_level;         /* current level 0..7 */
    uint32_t log_level_default; /* level to return to */
    uint32_t stdoutlog;         /* non-zero: lines go to standard output */
    uint32_t stderrlog;         /* non-zero: lines go to standard error (wins) */
    uint32_t no_throttle;       /* non-zero: never throttle this module */
    uint32_t reserved[2];
};

/* Size of the per-thread scratch area, the error text and an expanded line. */
#define LOG_TEXT_SIZE 1024
/* Rows in the module table. */
#define LOG_CODE_TABLE_ROWS 116

/* One static, writable record per log statement. Files built apart share
 * this layout, so the fields, their order and widths stay as they are. */
struct log_site {
    uint32_t code;    /* product << 24 | subset << 16 | number */
    const char* tmpl; /* "$var" template; null only for the throttle record */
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
/* Records an error event for the calling thread (number, tag, prefixed text)
 * and, when `emit` is set and the level is accepted, logs it. 1 when the event
 * was accepted for emission (emitted or throttled). */
int log_event(int level, struct log_site* site, unsigned tag, int emit, ...);

/* Address of a module switch named "<module>_log_level_default",
 * "<module>_log_level", "<module>_stderrlog", "<module>_stdoutlog" or
 * "<module>_no_throttle" (module matched without regard to case). Unknown
 * names get a harmless per-thread scratch word. */
uint32_t* log_bindVar(const char* name);

/* Opens syslog under `ident` (the program's name when null); once per process. */
void log_init(const char* ident);
/* Re-opens syslog under a new identity and forgets held counts. */
void log_reinit(const char* ident);

/* The calling thread's last error. */
unsigned get_norverrno(void);
void set_norverrno(unsigned code);
unsigned get_norverrtag(void);
void set_norverrtag(unsigned tag);
const char* get_norvstrerror(void);
void map_norvstrerror(char** buf, size_t* size);
void set_norvstrerror(const char* text);
void clear_norverr(void);
void log_strerrorcpy(char* dst, size_t len);

/* The module table. */
struct log_globals* log_findGlobalsForErrno(unsigned code);
struct log_globals* log_getDefaultGlobals(void);
const char* log_getProductName(unsigned code);
const char* log_getSubsetName(unsigned code);
void log_getCodeTable(struct log_globals** table, int* rows);
/* The row whose name equals the text [start, end), ignoring case. */
struct log_globals* log_findGlobalsForString(const char* start, const char* end);
struct log_globals* log_getGlobalsForProdSubStr(const char* name);

int any_events_throttled(void);

#ifdef __cplusplus
}
#endif

/* A library log statement: "$fmt" template, text formatted printf-style, only
 * when the module accepts the level. */
#define NORVLOG(level, modcode, ...)                                                                 \
    do {                                                                                             \
        static struct log_site norvlog_site_ = {(modcode), "$fmt", __FILE__, __func__, __LINE__, 0,  \
                                                0,         0,      0,        0,        0,        0}; \
        if (log_accept((level), &norvlog_site_)) {                                                   \
            log_dispatch((level), &norvlog_site_, 1, "fmt", lfmt(__VA_ARGS__), (const char*)0,       \
                         (const char*)0);                                                            \
        }                                                                                            \
    } while (0)

#endif
