// The logging core: site binding, per-thread text assembly, template
// expansion, flood throttling and delivery of lines.
#include <errno.h>
#include <pthread.h>
#include <strings.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/TimeSource.h"
#include "logging/log_publish_hook.h"
#include "logging/norvlog.h"
#include "logging/norvlog_internal.h"

namespace norvlog {
namespace {

const uint32_t kNorvloggingModule = 0x00020000u;  // COMMON_NORVLOGGING

thread_local ThreadState t_state;

// Written by setIdent under g_syslogLock and copied out by snapshotIdent, so emit never reads it
// while log_reinit is rewriting it.
char g_ident[128];
// Set to 1 once, by the first log_init; emit tests it so that logging before any explicit init
// still opens syslog.
uint32_t g_initialised;
uint32_t g_syslogLock;
// Ensures the fork handler is registered once per process, even though every thread caches its
// identity separately.
uint32_t g_atforkRegistered;
log_site* g_throttled;  // head of the push-only list of records that ever throttled

// Counts the lines of the whole process; its null template marks it.
log_site g_processRecord = {
    kNorvloggingModule, nullptr, "norvlogging", "shouldThrottle", 527, nullptr, 0, 0, 0, 0, 0, nullptr};

// A failed compare-exchange overwrites expected with the current value, so it is reset to 0 before
// each retry. Waiters sleep for a microsecond between tries instead of spinning flat out.
void spinLock(volatile uint32_t* lock) {
    uint32_t expected = 0;
    while (!__atomic_compare_exchange_n(lock, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        expected = 0;
        Hal::Time::sleepFor(std::chrono::microseconds(1));
    }
}

void spinUnlock(volatile uint32_t* lock) {
    __atomic_store_n(lock, 0u, __ATOMIC_RELEASE);
}

// Ends the statement's use of the scratch area; texts returned by lfmt and lcpy are overwritten
// from this point on.
void clearScratch() {
    ThreadState& ts = thread();
    ts.scratchFill = 0;
    ts.scratch[0] = '\0';
}

// Where the next text of the statement goes and how much room it has, or null
// when fewer than 2 bytes are left.
char* scratchRoom(size_t* left) {
    ThreadState& ts = thread();
    // For example, a fill of 1022 leaves 2 bytes and returns a pointer, while a fill of 1023
    // leaves 1 byte and returns null.
    unsigned fill = ts.scratchFill < LOG_TEXT_SIZE ? ts.scratchFill : LOG_TEXT_SIZE;
    *left = LOG_TEXT_SIZE - fill;
    return *left < 2 ? nullptr : ts.scratch + fill;
}

// Keeps a text of `len` bytes written at `start` (terminated) until the
// statement ends.
const char* scratchTake(char* start, size_t len) {
    ThreadState& ts = thread();
    // The fill includes the NUL. For example, a 5-byte text at offset 0 sets the fill to 6, so the
    // next text starts at scratch + 6.
    ts.scratchFill = static_cast<unsigned>(start - ts.scratch) + static_cast<unsigned>(len) + 1;
    return start;
}

// A forked child is a new process: its lines must carry its own pid.
void forgetIdentityInChild() {
    // In the child only the forking thread exists, and it is the one whose state is reset here;
    // its next line calls uname and getpid again.
    thread().idCached = false;
}

void cacheIdentity(ThreadState& ts) {
    utsname u;
    if (uname(&u) == 0) {
        std::snprintf(ts.host, sizeof(ts.host), "%s", u.nodename);
    } else {
        ts.host[0] = '\0';
    }
    ts.pid = static_cast<int>(getpid());
    ts.idCached = true;
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&g_atforkRegistered, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_RELAXED)) {
        pthread_atfork(nullptr, nullptr, forgetIdentityInChild);
    }
}

// Callers hold g_syslogLock.
void setIdent(const char* ident) {
    // program_invocation_short_name is glibc's name of the running program, without its directory.
    std::snprintf(g_ident, sizeof(g_ident), "%s", ident != nullptr ? ident : program_invocation_short_name);
}

void snapshotIdent(char* out, size_t size) {
    spinLock(&g_syslogLock);
    std::snprintf(out, size, "%s", g_ident);
    spinUnlock(&g_syslogLock);
}

void reportHeld(log_site* rec, uint32_t held) {
    char text[96];
    std::snprintf(text, sizeof(text),
                  rec->tmpl != nullptr ? "Resuming log processing at this invocation; held %d messages."
                                       : "Re-enabling general logging; held %d messages.",
                  static_cast<int>(held));
    // Level 6 is the syslog info level. The notice goes through emit directly, so it is never
    // throttled itself.
    emit(6, rec, text);
}

// Lock-free push: on a failed exchange, head is reloaded and rec->next is relinked. Records are
// never removed from the list.
void pushThrottled(log_site* rec) {
    log_site* head = __atomic_load_n(&g_throttled, __ATOMIC_ACQUIRE);
    do {
        rec->next = head;
    } while (
        !__atomic_compare_exchange_n(&g_throttled, &head, rec, true, __ATOMIC_RELEASE, __ATOMIC_ACQUIRE));
}

// True when the record has seen more than `limit` lines within `window`
// seconds; stays true until a quiet period longer than the window.
bool windowThrottles(log_site* rec, uint32_t limit, uint32_t window) {
    uint32_t now =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(Hal::Time::now()).count());
    spinLock(&rec->lock);
    // Unsigned difference: a clock that went back starts a fresh window too.
    if (now - rec->window_start > window) {
        // After a long enough quiet period, the window restarts with this line as its first. Any
        // lines held meanwhile are reported only after the lock is released, because reportHeld
        // logs.
        uint32_t held = rec->held;
        rec->count = 1;
        rec->held = 0;
        rec->window_start = now;
        spinUnlock(&rec->lock);
        if (held > 0) {
            reportHeld(rec, held);
        }
        return false;
    }
    // While throttling, count is frozen and only held grows.
    if (rec->held > 0) {
        // Each suppressed line extends the quiet period needed.
        rec->held += 1;
        rec->window_start = now;
        spinUnlock(&rec->lock);
        return true;
    }
    rec->count += 1;
    if (rec->count <= limit) {
        spinUnlock(&rec->lock);
        return false;
    }
    // With limit 5 and window 1, lines in the same window are counted 1 to 5 and pass. The sixth
    // line sets held to 1, starts throttling and counts itself as held.
    rec->held = 1;
    rec->window_start = now;
    // listed is never cleared, so each record joins g_throttled at most once, which lets atExit
    // and log_reinit reach it later.
    bool push = rec->listed == 0;
    rec->listed = 1;
    spinUnlock(&rec->lock);
    if (push) {
        pushThrottled(rec);
    }
    emit(6, rec,
         rec->tmpl != nullptr ? "Per-invocation log rate exceeded; throttling."
                              : "Cumulative log rate exceeded!  Throttling all non-debug logs.");
    return true;
}

bool throttled(log_site* site) {
    log_globals* module = bind(site);
    // Modules set to no_throttle or to level 7 are never throttled.
    if (module->no_throttle != 0 || module->log_level == 7) {
        return false;
    }
    // The per-site limit of 5 lines per second is checked first. Only lines that pass it count
    // toward the process-wide limit of 20 in 2 seconds.
    if (windowThrottles(site, 5, 1)) {
        return true;
    }
    return windowThrottles(&g_processRecord, 20, 2);
}

// Reports held counts that no later line got to report, then closes syslog. It is registered by
// log_init.
void atExit() {
    for (log_site* rec = __atomic_load_n(&g_throttled, __ATOMIC_ACQUIRE); rec != nullptr; rec = rec->next) {
        spinLock(&rec->lock);
        uint32_t held = rec->held;
        rec->held = 0;
        spinUnlock(&rec->lock);
        if (held > 0) {
            reportHeld(rec, held);
        }
    }
    closelog();
}

// Writes that do not fit are cut silently; p always ends where the terminating NUL belongs.
struct Sink {
    char* p;
    size_t left;  // room before the terminating NUL

    void put(const char* s, size_t n) {
        if (n > left) {
            n = left;
        }
        std::memcpy(p, s, n);
        p += n;
        left -= n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
};

// The scan uses a copy of the list, so it can be repeated for each variable in a template. The
// first matching key wins. A missing key, or a key whose value is null, gives "<unknown>".
const char* lookup(const char* name, size_t len, va_list pairs) {
    va_list ap;
    va_copy(ap, pairs);
    const char* value = nullptr;
    for (;;) {
        const char* key = va_arg(ap, const char*);
        if (key == nullptr) {
            break;
        }
        const char* v = va_arg(ap, const char*);
        if (std::strlen(key) == len && std::memcmp(key, name, len) == 0) {
            value = v;
            break;
        }
    }
    va_end(ap);
    return value != nullptr ? value : "<unknown>";
}

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

ThreadState& thread() {
    return t_state;
}

// The acquire load pairs with the exchange below, so a bound row is seen fully initialised by
// every thread.
log_globals* bind(log_site* site) {
    log_globals* module = __atomic_load_n(&site->module, __ATOMIC_ACQUIRE);
    if (module != nullptr) {
        return module;
    }
    log_globals* row = findRow(site->code);
    if (row == nullptr) {
        static log_site noRow = {kNorvloggingModule | 1,
                                 "Unable to find defaults for $code with product=$prod and subset=$sub.",
                                 "norvlogging",
                                 "log_bindGlobals",
                                 1090,
                                 nullptr,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 nullptr};
        char code[16];
        // The code is written as eight hex digits, with leading zeros.
        std::snprintf(code, sizeof(code), "%08x", site->code);
        const char* prod = log_getProductName(site->code);
        const char* sub = log_getSubsetName(site->code);
        selfLog(3, &noRow, "code", code, "prod", prod != nullptr ? prod : "(unknown)", "sub",
                sub != nullptr ? sub : "(unknown)", static_cast<const char*>(nullptr),
                static_cast<const char*>(nullptr));
        // An unknown code still logs, under the default row, after reporting itself once per site.
        row = log_getDefaultGlobals();
    }
    log_globals* expected = nullptr;
    // Concurrent binders find the same row; the first store wins.
    if (!__atomic_compare_exchange_n(&site->module, &expected, row, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        return expected;
    }
    return row;
}

// Handles three forms: "$$" gives "$", "${name}" gives the named value, and "$name" takes the
// longest run of letters, digits and underscores. For example, "a $x-b" with x="1" gives "a 1-b".
// Output is cut to size - 1 bytes plus the NUL.
void expand(const char* tmpl, va_list pairs, char* out, size_t size) {
    if (size == 0) {
        return;
    }
    Sink sink{out, size - 1};
    const char* p = tmpl != nullptr ? tmpl : "";
    while (*p != '\0') {
        const char* dollar = std::strchr(p, '$');
        if (dollar == nullptr) {
            sink.put(p);
            break;
        }
        sink.put(p, static_cast<size_t>(dollar - p));
        if (dollar[1] == '$') {
            sink.put("$", 1);
            p = dollar + 2;
        } else if (dollar[1] == '{') {
            const char* close = std::strchr(dollar + 2, '}');
            if (close == nullptr) {
                sink.put(dollar);
                break;
            }
            sink.put(lookup(dollar + 2, static_cast<size_t>(close - dollar - 2), pairs));
            p = close + 1;
        } else {
            const char* end = dollar + 1;
            while (nameChar(*end)) {
                ++end;
            }
            // A "$" not followed by a name character, or an unclosed "${", is copied verbatim
            // together with the rest of the template, and expansion stops there.
            if (end == dollar + 1) {
                sink.put(dollar);
                break;
            }
            sink.put(lookup(dollar + 1, static_cast<size_t>(end - dollar - 1), pairs));
            p = end;
        }
    }
    *sink.p = '\0';
}

int formatPrefix(char* out, size_t size, uint32_t code, int level) {
    // For example, code 0x01020005 at level 3 gives "01020005:3: ". Only the low three bits of
    // level are shown.
    int n = std::snprintf(out, size, "%08lx:%d: ", static_cast<unsigned long>(code), level & 7);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // When the prefix is truncated, the bytes actually stored are reported, never the length
    // snprintf wanted.
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

void emit(int level, log_site* site, const char* text) {
    ThreadState& ts = thread();
    if (!ts.idCached) {
        cacheIdentity(ts);
    }
    if (__atomic_load_n(&g_initialised, __ATOMIC_ACQUIRE) == 0) {
        log_init(nullptr);
    }
    log_globals* module = bind(site);
    if (text == nullptr) {
        text = "";
    }
    int priority = level;
    // Facility bits are added only when level carries none. For example, level 3 with facility
    // 0x80 gives priority 131.
    if ((level & 0x3f8) == 0) {
        priority += static_cast<int>(module->facility);
    }
    char prefix[32];
    int prefixLen = formatPrefix(prefix, sizeof(prefix), site->code, level);
    char ident[sizeof(g_ident)];
    snapshotIdent(ident, sizeof(ident));

    // Standard error wins over standard output. Console output bypasses both the publisher hook
    // and syslog, and only the standard error line shows the priority.
    if (module->stderrlog != 0 || module->stdoutlog != 0) {
        char stamp[32];
        time_t now = time(nullptr);
        tm local;
        if (localtime_r(&now, &local) == nullptr ||
            strftime(stamp, sizeof(stamp), "%b %d %H:%M:%S", &local) == 0) {
            stamp[0] = '\0';
        }
        if (module->stderrlog != 0) {
            std::fprintf(stderr, "<%03d>%s %s %s[%d]: %s%s\n", priority, stamp, ts.host, ident, ts.pid,
                         prefix, text);
            std::fflush(stderr);
        } else {
            std::fprintf(stdout, "%s %s %s[%d]: %s%s\n", stamp, ts.host, ident, ts.pid, prefix, text);
            std::fflush(stdout);
        }
        return;
    }
    log_line_context ctx{prefix, prefixLen, ts.host, ident, priority};
    // A publisher that takes the line stops it here; otherwise it goes to syslog, with the prefix
    // in front of the text.
    if (log_publisherTakes(site->code, level & 7, text, &ctx) != 0) {
        return;
    }
    syslog(priority, "%s%s", prefix, text);
}

void selfLog(int level, log_site* site, ...) {
    // The library's own messages get the level check but no throttling, and the scratch area is
    // left as it is.
    if (!log_accept(level, site)) {
        return;
    }
    char line[LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, site);
    expand(site->tmpl, ap, line, sizeof(line));
    va_end(ap);
    emit(level, site, line);
}

}  // namespace norvlog

using norvlog::thread;

extern "C" {

int log_accept(int level, struct log_site* site) {
    if (site == nullptr) {
        return 0;
    }
    log_globals* module = norvlog::bind(site);
    int suppress = 0;
    // A publisher that decides overrides the module level in either direction.
    if (log_publisherDecides(site->code, level & 7, &suppress) != 0) {
        return suppress == 0;
    }
    return static_cast<uint32_t>(level & 7) <= module->log_level;
}

// Returns "" when the scratch area is full. The text lives in the per-thread scratch area until
// the statement ends.
const char* lfmt(const char* fmt, ...) {
    size_t left = 0;
    char* start = norvlog::scratchRoom(&left);
    if (start == nullptr) {
        return "";
    }
    int n = 0;
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        n = std::vsnprintf(start, left, fmt, ap);
        va_end(ap);
    }
    if (n <= 0) {
        *start = '\0';
        n = 0;
    }
    // vsnprintf reports the length it wanted, not what it stored. For example, with left 10 and n
    // 25 the kept length is 9.
    size_t len = static_cast<size_t>(n) < left - 1 ? static_cast<size_t>(n) : left - 1;
    return norvlog::scratchTake(start, len);
}

const char* lcpy(const char* text) {
    size_t left = 0;
    char* start = norvlog::scratchRoom(&left);
    if (start == nullptr) {
        return "";
    }
    // The copy is cut to the room left. memmove tolerates a source that overlaps the scratch area.
    size_t len = text != nullptr ? strnlen(text, left - 1) : 0;
    std::memmove(start, text != nullptr ? text : "", len);
    start[len] = '\0';
    return norvlog::scratchTake(start, len);
}

void log_dispatch(int level, struct log_site* site, int throttle, ...) {
    if (site != nullptr && !(throttle != 0 && norvlog::throttled(site))) {
        char line[LOG_TEXT_SIZE];
        va_list ap;
        va_start(ap, throttle);
        norvlog::expand(site->tmpl, ap, line, sizeof(line));
        va_end(ap);
        norvlog::emit(level, site, line);
    }
    // The scratch area is cleared even when the line is skipped, because the arguments (lfmt
    // results) were already built before the call.
    norvlog::clearScratch();
}

int log_event(int level, struct log_site* site, unsigned tag, int emit, ...) {
    if (site == nullptr) {
        norvlog::clearScratch();
        return 0;
    }
    norvlog::bind(site);
    norvlog::ThreadState& ts = thread();
    // The thread's error record is updated even when nothing is emitted.
    ts.errNo = site->code;
    ts.errTag = tag;
    // errText holds the prefix followed by the expanded text. Only the text after the prefix is
    // emitted, because emit adds its own prefix.
    int prefixLen = norvlog::formatPrefix(ts.errText, sizeof(ts.errText), site->code, level);
    va_list ap;
    va_start(ap, emit);
    norvlog::expand(site->tmpl, ap, ts.errText + prefixLen,
                    sizeof(ts.errText) - static_cast<size_t>(prefixLen));
    va_end(ap);
    norvlog::clearScratch();
    if (emit == 0 || !log_accept(level, site)) {
        return 0;
    }
    // A throttled event still counts as accepted and returns 1.
    if (norvlog::throttled(site)) {
        return 1;
    }
    norvlog::emit(level, site, ts.errText + prefixLen);
    return 1;
}

uint32_t* log_bindVar(const char* name) {
    static log_site unknown = {0x00020002u,
                               "Access attempt against unrecognised logging variable '$vname'!",
                               "norvlogging",
                               "log_bindVar",
                               __LINE__,
                               nullptr,
                               0,
                               0,
                               0,
                               0,
                               0,
                               nullptr};
    static const struct {
        const char* suffix;
        uint32_t log_globals::*field;
    } kVars[] = {
        {"_log_level_default", &log_globals::log_level_default},
        {"_log_level", &log_globals::log_level},
        {"_stderrlog", &log_globals::stderrlog},
        {"_stdoutlog", &log_globals::stdoutlog},
        {"_no_throttle", &log_globals::no_throttle},
    };
    if (name != nullptr) {
        size_t len = std::strlen(name);
        for (auto const& var : kVars) {
            size_t suffixLen = std::strlen(var.suffix);
            // The name must have at least one character before the suffix; the suffix itself is
            // matched without regard to case.
            if (len <= suffixLen) {
                continue;
            }
            const char* suffix = name + len - suffixLen;
            if (strcasecmp(suffix, var.suffix) != 0) {
                continue;
            }
            // The module is the text before the suffix; for example, "TALVO_DRAVN_log_level" looks
            // up "TALVO_DRAVN".
            log_globals* row = log_findGlobalsForString(name, suffix);
            if (row != nullptr) {
                return &(row->*var.field);
            }
        }
    }
    // A null name is reported as "<unknown>", because lookup maps the null value to that text.
    norvlog::selfLog(1, &unknown, "vname", name, static_cast<const char*>(nullptr),
                     static_cast<const char*>(nullptr));
    // Writes through this pointer affect only the calling thread's scratch word.
    return &thread().scratchVar;
}

void log_init(const char* ident) {
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&norvlog::g_initialised, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_RELAXED)) {
        return;
    }
    // The lock keeps g_ident stable while openlog takes it.
    norvlog::spinLock(&norvlog::g_syslogLock);
    norvlog::setIdent(ident);
    openlog(norvlog::g_ident, LOG_PID | LOG_NDELAY | LOG_NOWAIT, LOG_USER);
    norvlog::spinUnlock(&norvlog::g_syslogLock);
    // The exchange above lets exactly one call reach this point, so atExit is registered once.
    std::atexit(norvlog::atExit);
}

void log_reinit(const char* ident) {
    norvlog::spinLock(&norvlog::g_syslogLock);
    norvlog::setIdent(ident);
    closelog();
    openlog(norvlog::g_ident, LOG_PID | LOG_NDELAY | LOG_NOWAIT, LOG_USER);
    norvlog::spinUnlock(&norvlog::g_syslogLock);
    // Held counts are discarded without being reported. Setting window_start to 0 makes the next
    // line start a fresh window.
    for (log_site* rec = __atomic_load_n(&norvlog::g_throttled, __ATOMIC_ACQUIRE); rec != nullptr;
         rec = rec->next) {
        norvlog::spinLock(&rec->lock);
        if (rec->held != 0) {
            rec->window_start = 0;
            rec->count = 0;
            rec->held = 0;
        }
        norvlog::spinUnlock(&rec->lock);
    }
    // This call is a no-op once the process has initialised, because syslog was reopened above; it
    // only matters for a first call.
    log_init(ident);
}

int any_events_throttled(void) {
    return 0;
}

}  // extern "C"
