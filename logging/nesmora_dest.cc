// The six destination kinds and their operations.
#include "logging/nesmora_dest.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "logging/nesmora_fmt.h"

namespace {

// ---- common ---------------------------------------------------------------

bool noInit(nesmora_dest_t*) {
    // Init for the kinds that need no setup (local syslog and file log); returning true lets
    // nesmora_dest_init set the initialised flag on the first call.
    return true;
}
void noTerm(nesmora_dest_t*) {}

// Remote syslog keeps its inner destination in u.syslog.via, while key/value and CEF keep theirs
// in u.fmt.via. Only the ops of those three kinds call this.
nesmora_dest_t* innerOf(const nesmora_dest_t* d) {
    return d->type == NESMORA_DEST_REMOTE_SYSLOG ? d->u.syslog.via : d->u.fmt.via;
}

// Goes through the public nesmora_dest_init, so an inner record shared by several wrappers is set
// up once and keeps its own initialised flag.
bool innerInit(nesmora_dest_t* d) {
    nesmora_dest_t* inner = innerOf(d);
    return inner != nullptr && nesmora_dest_init(inner);
}
// A wrapper without an inner destination reports busy, so callers skip it instead of calling log.
bool innerBusy(nesmora_dest_t* d) {
    nesmora_dest_t* inner = innerOf(d);
    return inner == nullptr || nesmora_dest_busy(inner);
}
// nesmora_dest_term checks the inner's flag, so terminating a shared inner a second time does
// nothing.
void innerTerm(nesmora_dest_t* d) {
    nesmora_dest_t* inner = innerOf(d);
    if (inner != nullptr) {
        nesmora_dest_term(inner);
    }
}

// Formats the record into a new text with `format` and logs that text to the
// inner destination under the same dictionary and context.
template <typename Format>
bool logFormattedToInner(nesmora_dest_t* d, const nesmora_record_t* record, Format format) {
    nesmora_dest_t* inner = innerOf(d);
    if (inner == nullptr) {
        return false;
    }
    // Each call gets a fresh text buffer, so wrappers never share formatted text.
    nesmora_buf_t* text = nullptr;
    if (!nesmora_buf_init(&text)) {
        return false;
    }
    bool ok = format(text);
    if (ok) {
        // Only the text is replaced; the dictionary and context pass through unchanged, so the
        // inner destination can still read every key of the event.
        const nesmora_record_t next{record->dictionary, record->context, text};
        ok = nesmora_dest_log(inner, &next);
    }
    // The formatted text is freed as soon as the inner log call returns, whether it succeeded or
    // failed.
    nesmora_buf_free(&text);
    return ok;
}

// ---- local syslog -----------------------------------------------------------

bool localSyslogBusy(nesmora_dest_t*) {
    // Busy whenever the local syslog channel is not accepting.
    return !nesmora_local_accepting(NESMORA_CHANNEL_SYSLOG);
}

bool localSyslogLog(nesmora_dest_t* d, const nesmora_record_t* record) {
    nesmora_buf_t* line = nullptr;
    if (!nesmora_buf_init(&line)) {
        return false;
    }
    // The send is skipped when formatting fails, and the line buffer is freed on both paths.
    const bool ok = nesmora_fmt_syslog(d, record, line) && nesmora_local_send(NESMORA_CHANNEL_SYSLOG, line);
    nesmora_buf_free(&line);
    return ok;
}

// ---- remote syslog ----------------------------------------------------------

bool remoteSyslogLog(nesmora_dest_t* d, const nesmora_record_t* record) {
    // Formats the line with this wrapper's own syslog settings (format, priority, program) and
    // hands it to the inner destination as the record text.
    return logFormattedToInner(d, record, [&](nesmora_buf_t* t) { return nesmora_fmt_syslog(d, record, t); });
}

// ---- high-speed logging -----------------------------------------------------

bool hslInit(nesmora_dest_t* d) {
    // Without a handle the destination reports busy; the configuration still
    // loads.
    nesmora_hsl_open(d->u.hsl.pool, d->u.hsl.protocol, &d->u.hsl.handle);
    // Always true, so the initialised flag is set even when the open leaves no handle; hslBusy
    // then reports the destination busy.
    return true;
}
bool hslBusy(nesmora_dest_t* d) {
    return d->u.hsl.handle == nullptr;
}
bool hslLog(nesmora_dest_t* d, const nesmora_record_t* record) {
    // Sends the record text unchanged, so a record reaching this kind needs text; a null text is
    // refused.
    return d->u.hsl.handle != nullptr && record->text != nullptr &&
           nesmora_hsl_send(d->u.hsl.handle, record->text);
}
void hslTerm(nesmora_dest_t* d) {
    // Passes the handle's address to the close call.
    nesmora_hsl_close(&d->u.hsl.handle);
}

// ---- file log ---------------------------------------------------------------

thread_local unsigned t_fileLogSequence = 0;

bool fileLogBusy(nesmora_dest_t*) {
    return !nesmora_local_accepting(NESMORA_CHANNEL_FILELOG);
}

// The sequence number is per thread and starts at 0 in each thread.
bool fileLogLog(nesmora_dest_t*, const nesmora_record_t* record) {
    nesmora_buf_t* line = nullptr;
    if (!nesmora_buf_init(&line)) {
        return false;
    }
    const bool ok = nesmora_fmt_filelog(record, t_fileLogSequence, line) &&
                    nesmora_local_send(NESMORA_CHANNEL_FILELOG, line);
    nesmora_buf_free(&line);
    if (ok) {
        // The counter advances only after both formatting and sending succeed. A failed record
        // reuses its number, so the numbers written by one thread run without gaps.
        ++t_fileLogSequence;
    }
    return ok;
}

// ---- key/value text ---------------------------------------------------------

bool splunkLog(nesmora_dest_t* d, const nesmora_record_t* record) {
    // A non-null getter for the bypass key forwards the record unchanged, with its original text,
    // and builds no key/value text.
    if (record->dictionary[NESMORA_KEY_NESMORA_SPLUNK_BYPASS] != nullptr) {
        nesmora_dest_t* inner = innerOf(d);
        return inner != nullptr && nesmora_dest_log(inner, record);
    }
    return logFormattedToInner(d, record, [&](nesmora_buf_t* t) { return nesmora_fmt_splunk(record, t); });
}

// ---- CEF --------------------------------------------------------------------

bool cefInit(nesmora_dest_t* d) {
    // The CEF templates are compiled before the inner destination is initialised. If either step
    // fails, the flag stays false and the next nesmora_dest_init tries both again.
    return nesmora_fmt_cef_prepare() && innerInit(d);
}

bool cefLog(nesmora_dest_t* d, const nesmora_record_t* record) {
    return logFormattedToInner(d, record, [&](nesmora_buf_t* t) { return nesmora_fmt_cef(record, t); });
}

// Null means std::time. It is atomic so that nesmora_set_clock and event_time may run on different
// threads.
std::atomic<nesmora_clock_fn> g_clock{nullptr};

}  // namespace

extern "C" {

// Each kind's init, busy, log and term, in the field order of nesmora_dest_ops_t.
const nesmora_dest_ops_t nesmora_local_syslog_destination = {noInit, localSyslogBusy, localSyslogLog, noTerm};
const nesmora_dest_ops_t nesmora_remote_syslog_destination = {innerInit, innerBusy, remoteSyslogLog,
                                                              innerTerm};
const nesmora_dest_ops_t nesmora_hsl_destination = {hslInit, hslBusy, hslLog, hslTerm};
const nesmora_dest_ops_t nesmora_fslog_destination = {noInit, fileLogBusy, fileLogLog, noTerm};
const nesmora_dest_ops_t nesmora_splunk_destination = {innerInit, innerBusy, splunkLog, innerTerm};
const nesmora_dest_ops_t nesmora_cef_destination = {cefInit, innerBusy, cefLog, innerTerm};

const nesmora_dest_ops_t* nesmora_dest_ops_for(int type) {
    // Indexed by the type value, so the order must match enum nesmora_dest_type; for example,
    // index 3 is the file-log ops.
    static const nesmora_dest_ops_t* const table[NESMORA_DEST_TYPE_COUNT] = {
        &nesmora_local_syslog_destination, &nesmora_remote_syslog_destination, &nesmora_hsl_destination,
        &nesmora_fslog_destination,        &nesmora_splunk_destination,        &nesmora_cef_destination};
    // Negative or too-large types give null, which every public entry point treats as failure
    // (busy reports true).
    return type >= 0 && type < NESMORA_DEST_TYPE_COUNT ? table[type] : nullptr;
}

bool nesmora_dest_prepare(nesmora_dest_t* dest, const nesmora_dest_settings_t* s) {
    // All checks run before the memset, so a rejected call leaves dest untouched.
    if (dest == nullptr || s == nullptr || nesmora_dest_ops_for(s->type) == nullptr) {
        return false;
    }
    const bool needsInner = s->type == NESMORA_DEST_REMOTE_SYSLOG || s->type == NESMORA_DEST_SPLUNK ||
                            s->type == NESMORA_DEST_CEF;
    if (needsInner && s->via == nullptr) {
        return false;
    }
    // Zeroes the whole record, including initialised, word and next, before the type fields are
    // copied. Preparing a record already in a list therefore drops its next link.
    std::memset(dest, 0, sizeof(*dest));
    dest->name = s->name;
    dest->type = s->type;
    switch (s->type) {
        case NESMORA_DEST_LOCAL_SYSLOG:
        case NESMORA_DEST_REMOTE_SYSLOG:
            dest->u.syslog.extra = s->extra;
            dest->u.syslog.format = s->format;
            dest->u.syslog.priority = s->priority;
            dest->u.syslog.program = s->program;
            // Local syslog never gets an inner destination, even if the settings name one.
            dest->u.syslog.via = s->type == NESMORA_DEST_REMOTE_SYSLOG ? s->via : nullptr;
            break;
        case NESMORA_DEST_HSL:
            dest->u.hsl.pool = s->pool;
            dest->u.hsl.protocol = s->protocol;
            break;
        case NESMORA_DEST_SPLUNK:
        case NESMORA_DEST_CEF:
            dest->u.fmt.via = s->via;
            break;
        // File log has no type fields; for it, the zeroed union is the whole setup.
        default:
            break;
    }
    return true;
}

bool nesmora_dest_init(nesmora_dest_t* dest) {
    const nesmora_dest_ops_t* ops = dest != nullptr ? nesmora_dest_ops_for(dest->type) : nullptr;
    if (ops == nullptr) {
        return false;
    }
    // A failed init leaves the flag false, so a later call runs init again. Once init succeeds,
    // further calls return true without running it.
    if (!dest->initialised) {
        dest->initialised = ops->init(dest);
    }
    return dest->initialised;
}

bool nesmora_dest_busy(nesmora_dest_t* dest) {
    const nesmora_dest_ops_t* ops = dest != nullptr ? nesmora_dest_ops_for(dest->type) : nullptr;
    // A null record or an unknown type counts as busy.
    return ops == nullptr || ops->busy(dest);
}

bool nesmora_dest_log(nesmora_dest_t* dest, const nesmora_record_t* record) {
    const nesmora_dest_ops_t* ops = dest != nullptr ? nesmora_dest_ops_for(dest->type) : nullptr;
    // Every formatter indexes record->dictionary, so a record without one is refused here.
    if (ops == nullptr || record == nullptr || record->dictionary == nullptr) {
        return false;
    }
    return ops->log(dest, record);
}

void nesmora_dest_term(nesmora_dest_t* dest) {
    const nesmora_dest_ops_t* ops = dest != nullptr ? nesmora_dest_ops_for(dest->type) : nullptr;
    // Term runs only after a successful init, and clearing the flag makes a repeated term a no-op.
    if (ops != nullptr && dest->initialised) {
        ops->term(dest);
        dest->initialised = false;
    }
}

time_t event_time(time_t* t) {
    const nesmora_clock_fn clock = g_clock.load();
    // Reads the installed clock once, so a concurrent nesmora_set_clock affects this call either
    // entirely or not at all.
    const time_t now = clock != nullptr ? clock() : std::time(nullptr);
    if (t != nullptr) {
        *t = now;
    }
    return now;
}

nesmora_clock_fn nesmora_set_clock(nesmora_clock_fn clock) {
    // Atomically swaps the clock and returns the one it replaced, so a caller can restore it
    // later.
    return g_clock.exchange(clock);
}

void nesmora_puts(const char*) {}

}  // extern "C"
