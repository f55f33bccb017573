// Internals shared by the files of the logging library; not for callers.
#ifndef NORVLOG_INTERNAL_H
#define NORVLOG_INTERNAL_H

#include <stdarg.h>
#include <stdint.h>
#include <sys/utsname.h>

#include "logging/norvlog.h"

namespace norvlog {

// Everything a thread keeps for itself; zero until its first use, and plain
// data so that it stays usable from exit handlers.
struct ThreadState {
    uint32_t errNo;
    uint32_t errTag;
    char errText[LOG_TEXT_SIZE];
    char scratch[LOG_TEXT_SIZE];
    unsigned scratchFill;
    bool idCached;
    char host[sizeof(utsname::nodename)];
    int pid;
    uint32_t scratchVar;
};

ThreadState& thread();

// The module row of a code, or null (binding falls back to the default row).
log_globals* findRow(uint32_t code);
// Binds the site's module once; never null afterwards.
log_globals* bind(log_site* site);

// Expands `tmpl` with the key/value pairs of `pairs` into `out` (`size`
// bytes, always terminated).
void expand(const char* tmpl, va_list pairs, char* out, size_t size);

// The line's prefix: code, level and a blank.
int formatPrefix(char* out, size_t size, uint32_t code, int level);

// Delivers one line to the module's stream, a publisher or syslog.
void emit(int level, log_site* site, const char* text);

// The library's own statements: accepted as any other, but they neither
// throttle nor touch the caller's scratch area, which may hold the texts of
// the statement being bound.
void selfLog(int level, log_site* site, ...);

}  // namespace norvlog

#endif
