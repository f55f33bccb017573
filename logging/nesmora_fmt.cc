// Syslog, file-log, key/value and CEF texts of event records.
#include "logging/nesmora_fmt.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "logging/nesmora_template.h"

namespace {

// ---- values of keys -------------------------------------------------------

struct EmitState {
    // append is the caller's appender; failed records that it refused bytes, so that appendValue
    // can tell a write failure from a getter that simply had no value.
    nesmora_append_fn append;
    nesmora_buf_t* buffer;
    bool failed;
};

// Adapts the emit callback the getters expect to a nesmora_append_fn, marking the failure before
// refusing further bytes.
bool emitAppend(const char* text, size_t length, void* arg) {
    auto* e = static_cast<EmitState*>(arg);
    if (!e->append(text, length, e->buffer)) {
        e->failed = true;
        return false;
    }
    return true;
}

bool appendPlain(const char* bytes, size_t length, nesmora_buf_t* buffer) {
    return nesmora_buf_append(buffer, bytes, length);
}

// The predicate handed to nesmora_buf_append_escaped for file-log values; it picks ';', the
// terminator that the file-log pair style puts after each value.
bool isSemicolon(unsigned char c) {
    return c == ';';
}

bool appendFileLogValue(const char* bytes, size_t length, nesmora_buf_t* buffer) {
    return nesmora_buf_append_escaped(bytes, length, buffer, isSemicolon);
}

// Value: bytes were appended. None: there is no getter, or the getter returned false without an
// append failing. Failed: an append refused bytes.
enum class Got { Value, None, Failed };

// Appends the key's value through `append`; on no value the buffer is left
// as it was.
Got appendValue(nesmora_getter getter, int key, const void* context, nesmora_append_fn append,
                nesmora_buf_t* buffer) {
    // A missing getter is None and leaves the buffer untouched.
    if (getter == nullptr) {
        return Got::None;
    }
    // The length before the getter runs, so that output from a getter which then returns false can
    // be removed.
    const size_t mark = buffer->length;
    EmitState e{append, buffer, false};
    if (getter(key, context, emitAppend, &e)) {
        return Got::Value;
    }
    // Drops any partial value, so a key without a value leaves nothing behind.
    buffer->length = mark;
    return e.failed ? Got::Failed : Got::None;
}

Got appendKey(const nesmora_record_t* r, int key, nesmora_append_fn append, nesmora_buf_t* buffer) {
    return appendValue(r->dictionary[key], key, r->context, append, buffer);
}

// A null text appends zero bytes.
bool appendText(nesmora_buf_t* b, const char* text) {
    return nesmora_buf_append(b, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

// The key's value, else `fallback`.
bool appendKeyOr(const nesmora_record_t* r, int key, const char* fallback, nesmora_buf_t* b) {
    // Only None falls back; a Failed append stops the line instead of writing the fallback.
    switch (appendKey(r, key, appendPlain, b)) {
        case Got::Value:
            return true;
        case Got::None:
            return appendText(b, fallback);
        default:
            return false;
    }
}

// One pass over the public keys with a value: `before`, the name, `between`,
// the value through `append`, `after`; `separator` between pairs.
struct PairStyle {
    const char* before;
    const char* between;
    const char* after;
    const char* separator;
    // The value appender chooses the escaping: sanitized for syslog and key/value, ';'-escaping
    // for file log.
    nesmora_append_fn append;
};

struct PairWalk {
    const PairStyle* style;
    const nesmora_record_t* record;
    nesmora_buf_t* out;
    // Becomes true only once a pair has been written, so the separator goes before the second and
    // later written pairs, never first.
    bool any;
};

bool pairAction(const nesmora_key_info_t* info, nesmora_getter getter, bool /*first*/, void* argument) {
    auto* w = static_cast<PairWalk*>(argument);
    const size_t mark = w->out->length;
    // The separator, prefix, name and between text are written before the getter runs, because
    // only the getter shows whether the key has a value.
    if ((w->any && !appendText(w->out, w->style->separator)) || !appendText(w->out, w->style->before) ||
        !nesmora_buf_append(w->out, info->name, info->name_length) ||
        !appendText(w->out, w->style->between)) {
        // A false return reports the failed append to the dictionary walk.
        return false;
    }
    switch (appendValue(getter, info->key, w->record->context, w->style->append, w->out)) {
        case Got::Value:
            w->any = true;
            return appendText(w->out, w->style->after);
        case Got::None:
            // Without a value the whole pair, including its separator, is removed and any stays
            // unchanged. For example, with key/value style after a="1", a key b without a value
            // writes ,b=" and then trims back to a="1".
            w->out->length = mark;
            return true;
        default:
            return false;
    }
}

bool appendPairs(const nesmora_record_t* r, const PairStyle& style, nesmora_buf_t* out) {
    PairWalk w{&style, r, out, false};
    // Only the keys the dictionary walk treats as public are visited.
    return nesmora_dictionary_public_do(r->dictionary, pairAction, &w);
}

// ---- time stamps, process and thread ids ---------------------------------

std::atomic<int> g_pid{0};
// Filled once by nesmora_pid_text and read by every syslog and file-log line.
char g_pidText[24];
std::atomic<bool> g_atforkSet{false};

// Registered as the fork child handler: resetting to 0 makes the child's next nesmora_pid_text
// rebuild the text from its own getpid.
void forgetPid() {
    g_pid.store(0);
}

struct StampCache {
    // The value -1 differs from any normal clock reading, so the first call on each thread
    // formats.
    time_t second = -1;
    char text[64] = {};
    size_t length = 0;
};
thread_local StampCache t_traditionalStamp;
// Separate caches per format, because the traditional and RFC stamps use different strftime
// patterns within the same second.
thread_local StampCache t_rfcStamp;

// Local time, formatted at most once per second per thread.
bool appendStamp(StampCache& cache, const char* format, nesmora_buf_t* b) {
    const time_t now = event_time(nullptr);
    // Formats only when the second changes; every other call in that second copies the cached
    // text.
    if (now != cache.second) {
        struct tm tm;
        // Reset first, so a localtime_r failure gives an empty stamp rather than the previous
        // second's text.
        cache.length = 0;
        if (localtime_r(&now, &tm) != nullptr) {
            // strftime returns 0 when the result does not fit in 64 bytes, which also leaves an
            // empty stamp.
            cache.length = std::strftime(cache.text, sizeof(cache.text), format, &tm);
        }
        cache.second = now;
    }
    return nesmora_buf_append(b, cache.text, cache.length);
}

struct FileLogThread {
    // A different getpid, as after a fork, makes nesmora_fmt_filelog rebuild pidText and tidText.
    int pid = 0;  // the process the texts below belong to
    time_t sequenceStart = 0;
    char pidText[24] = {};
    char tidText[24] = {};
};
thread_local FileLogThread t_fileLog;

// ---- CEF ------------------------------------------------------------------

const char* const kCefTemplates[6] = {
    "CEF:0|${device_vendor}|${device_product}|${device_version}|${nesmora_msgno}|${nesmora_msg_name:test}|"
    "${severity}|rt=${date_time} dvchost=${hostname} dvc=${talvo_mgmt_ip} src=${source_ip} "
    "spt=${source_port} dst=${dest_ip} dpt=${dest_port} proto=${ip_protocol} cs1=${context_name} "
    "cs1Label=${context_type} cs2=${vlan} cs2Label=vlan act=${action} c6a2=${source_ip} "
    "c6a2Label=source_address c6a3=${dest_ip} c6a3Label=destination_address cs3=${drop_reason} "
    "cs3Label=drop_reason cn4=${route_domain} cn4Label=route_domain cs5=${acl_rule_name} "
    "cs5Label=acl_rule_name",
    "CEF:0|${device_vendor}|${device_product}|${device_version}|${dos_attack_name}|${action}|${severity}|"
    "dvchost=${hostname} dvc=${talvo_mgmt_ip} rt=${date_time} act=${action} cn1=${dos_attack_id} "
    "cn1Label=attack_id cs1=${dos_attack_event} cs1Label=attack_status src=${source_ip} "
    "spt=${source_port} dst=${dest_ip} dpt=${dest_port} cs2=${vlan} cs2Label=vlan cs3=${context_name} "
    "cs3Label=virtual_name cn4=${route_domain} cn4Label=route_domain c6a2=${source_ip} "
    "c6a2Label=source_address c6a3=${dest_ip} c6a3Label=destination_address",
    "CEF:0|${device_vendor}|${device_product}|${device_version}|${nesmora_msgno}|${nesmora_msg_name}|"
    "${severity}|rt=${date_time} dvchost=${hostname} dvc=${talvo_mgmt_ip} src=${source_ip} "
    "spt=${source_port} dst=${dest_ip} dpt=${dest_port} cs1=${context_name} cs1Label=virtual_name "
    "cs2=${vlan} cs2Label=vlan cs3=${dns_query_type} cs3Label=query_type act=${action} "
    "cs4=${dns_query_name} cs4Label=query_name cs5=${dos_attack_name} cs5Label=dos_attack_name "
    "cn6=${dos_attack_id} cn6Label=attack_id cs7=${dos_attack_event} cs7Label=attack_status "
    "c6a2=${source_ip} c6a2Label=source_address c6a3=${dest_ip} c6a3Label=destination_address "
    "cn8=${route_domain} cn8Label=route_domain",
    "CEF:0|${device_vendor}|${device_product}|${device_version}|${dos_attack_name}|${dos_mitigation_action}|"
    "${severity}|dvchost=${hostname} dvc=${talvo_mgmt_ip} cs1=${profile_name} cs1Label=policy_name "
    "cs2=${context_name} cs2Label=${context_type} deviceCustomDate1=${configuration_date_time} "
    "deviceCustomDate1Label=policy_apply_date act=${action} cn3=${dos_attack_id} cn3Label=attack_id "
    "cs4=${dos_attack_event} cs4Label=attack_status request=${client_request_uri} src=${source_ip} "
    "cs6=${client_ip_geo_location} cs6Label=geo_location c6a1=${talvo_mgmt_ip} c6a1Label=device_address "
    "c6a2=${source_ip} c6a2Label=source_address cs5=${dos_attack_detection_mode} "
    "cs5Label=detection_mode rt=${date_time} cn1=${dos_attack_tps} cn1Label=detection_average "
    "cn2=${dos_dropped_requests_count} cn2Label=dropped_requests",
    "CEF:0|${device_vendor}|${device_product}|${device_version}|${nesmora_msgno}|${nesmora_msg_name}|"
    "${severity}|rt=${date_time} dvchost=${hostname} dvc=${talvo_mgmt_ip} src=${source_ip} "
    "spt=${source_port} dst=${dest_ip} dpt=${dest_port} cs1=${context_name} cs1Label=virtual_name "
    "cs2=${vlan} cs2Label=vlan cs3=${dns_query_type} cs3Label=query_type act=${action} "
    "cs4=${dns_query_name} cs4Label=query_name cs5=${attack_type} cs5Label=attack_type "
    "c6a2=${source_ip} c6a2Label=source_address c6a3=${dest_ip} c6a3Label=destination_address "
    "cn6=${route_domain} cn6Label=route_domain",
    "CEF:0|${device_vendor}|${device_product}|${device_version}|${nesmora_msgno}|${nesmora_msg_name}|"
    "${severity}|dvchost=${hostname} dvc=${talvo_mgmt_ip} rt=${date_time} act=${action} "
    "proto=${ip_protocol} cs1=${context_name} cs1Label=virtual_name cs2=${ip_intelligence_threat_name} "
    "cs2Label=threat_name src=${source_ip} spt=${source_port} dst=${dest_ip} dpt=${dest_port} "
    "cs3=${vlan} cs3Label=vlan cn1=${route_domain} cn1Label=route_domain c6a2=${source_ip} "
    "c6a2Label=source_address c6a3=${dest_ip} c6a3Label=destination_address",
};

// One compiled template per entry of kCefTemplates, indexed by the record's arcsight_format number
// 0 to 5.
struct CefTable {
    nesmora_template_t* templates[6];
};
// Null until nesmora_fmt_cef_prepare installs a table with compare-and-swap. nesmora_fmt_cef reads
// it without a lock.
std::atomic<CefTable*> g_cef{nullptr};

// The CEF templates are shared by every record, so their getters look the
// value up in the dictionary of the record being assembled.
struct CefContext {
    const nesmora_record_t* record;
    // Fresh for each nesmora_fmt_cef call (zeroed there), so the count restarts with every record.
    int ipSeen[2];  // occurrences of source_ip and dest_ip so far
};

// A colon in the value marks IPv6 text; without one the value is taken as IPv4.
bool hasColon(const nesmora_buf_t* b) {
    return std::memchr(b->data, ':', b->length) != nullptr;
}

bool cefGetter(int key, const void* context, nesmora_emit_fn emit, void* emitArg) {
    // The template passes the context as const, but the address counters in it must advance, hence
    // the cast.
    auto* c = static_cast<CefContext*>(const_cast<void*>(context));
    const nesmora_getter g = c->record->dictionary[key];
    // Without a getter for the key in this record's dictionary, the template gets no value.
    if (g == nullptr) {
        return false;
    }
    const int ip = key == NESMORA_KEY_SOURCE_IP ? 0 : key == NESMORA_KEY_DEST_IP ? 1 : -1;
    if (ip < 0) {
        // Every key except the two addresses goes straight to the record's own getter and context.
        return g(key, c->record->context, emit, emitArg);
    }
    // Each address key fills the IPv4 field at its first occurrence and the
    // IPv6 field at its second; the field of the other family stays empty.
    const int occurrence = ++c->ipSeen[ip];
    nesmora_buf_t* value = nullptr;
    if (!nesmora_buf_init(&value)) {
        return false;
    }
    // The address is collected into a private buffer first, because its family must be known
    // before anything is emitted.
    bool ok = appendValue(g, key, c->record->context, appendPlain, value) == Got::Value;
    if (ok) {
        const bool v6 = hasColon(value);
        ok = (occurrence == 1 ? !v6 : v6) && emit(value->data, value->length, emitArg);
    }
    nesmora_buf_free(&value);
    return ok;
}

struct CefGetters {
    nesmora_getter g[NESMORA_KEY_COUNT];
    CefGetters() {
        // Every key routes to cefGetter, so one compiled template set serves every record through
        // the CefContext.
        for (auto& x : g) {
            x = cefGetter;
        }
    }
};

void freeCef(CefTable* t) {
    // Slots not yet compiled are still null from CefTable{}, so a partly built table can be passed
    // here.
    for (auto*& tpl : t->templates) {
        nesmora_template_free(&tpl);
    }
    delete t;
}

}  // namespace

extern "C" {

const char* nesmora_pid_text(void) {
    // exchange lets only the first caller register the fork handler.
    if (!g_atforkSet.exchange(true)) {
        // A forked child logs under its own id.
        pthread_atfork(nullptr, nullptr, forgetPid);
    }
    int expected = 0;
    // g_pid is 0 when there is no text, -1 while one thread writes it, and the pid once done. The
    // compare-and-swap admits exactly one writer.
    if (g_pid.load() == 0 && g_pid.compare_exchange_strong(expected, -1)) {
        const int pid = static_cast<int>(getpid());
        std::snprintf(g_pidText, sizeof(g_pidText), "%d", pid);
        // Stored only after snprintf finishes, so a thread leaving the wait loop reads complete
        // text.
        g_pid.store(pid);
    }
    while (g_pid.load() == -1) {
        // another thread is writing the text; it takes a few instructions
    }
    return g_pidText;
}

bool nesmora_fmt_syslog(const nesmora_dest_t* dest, const nesmora_record_t* record, nesmora_buf_t* out) {
    if (dest == nullptr || record == nullptr || record->dictionary == nullptr || out == nullptr) {
        return false;
    }
    const int format = dest->u.syslog.format;
    // Any other format number fails before anything is appended.
    if (format != NESMORA_SYSLOG_RFC5424 && format != NESMORA_SYSLOG_TRADITIONAL &&
        format != NESMORA_SYSLOG_TRADITIONAL2) {
        return false;
    }
    const nesmora_record_t* r = record;
    // The priority comes from the syslog_prifac key when it has a value, else from the configured
    // priority string.
    if (!appendKeyOr(r, NESMORA_KEY_SYSLOG_PRIFAC, dest->u.syslog.priority, out)) {
        return false;
    }
    if (format != NESMORA_SYSLOG_RFC5424) {
        // Traditional layout: priority, local stamp, host (default localhost), program, [pid]:
        // then the optional message number.
        if (!appendStamp(t_traditionalStamp, "%b %d %H:%M:%S ", out) ||
            !appendKeyOr(r, NESMORA_KEY_TALVO_HOSTNAME, "localhost", out) || !appendText(out, " ") ||
            !appendKeyOr(r, NESMORA_KEY_SYSLOG_DAEMON, dest->u.syslog.program, out) ||
            !appendText(out, "[") || !appendText(out, nesmora_pid_text()) || !appendText(out, "]: ")) {
            return false;
        }
        // The blank after the message number is written only when the number is, so a line without
        // one goes straight from ": " to the text.
        switch (appendKey(r, NESMORA_KEY_NESMORA_MSGNO, appendPlain, out)) {
            case Got::Value:
                if (!appendText(out, " ")) {
                    return false;
                }
                break;
            case Got::None:
                break;
            default:
                return false;
        }
    } else {
        // Each structured-data pair is written as a blank, name="value", sanitized, with no
        // separator between pairs.
        static const PairStyle sd{" ", "=\"", "\"", "", nesmora_buf_append_sanitized};
        // RFC layout: version 1, stamp with zone offset, host, app name, pid, message id (- when
        // missing), then one structured-data element whose id comes from syslog_sdid or Norv,
        // followed by @32473 and the pairs.
        if (!appendText(out, "1 ") || !appendStamp(t_rfcStamp, "%FT%H:%M:%S%z ", out) ||
            !appendKeyOr(r, NESMORA_KEY_TALVO_HOSTNAME, "localhost", out) || !appendText(out, " ") ||
            !appendKeyOr(r, NESMORA_KEY_SYSLOG_DAEMON, dest->u.syslog.program, out) ||
            !appendText(out, " ") || !appendText(out, nesmora_pid_text()) || !appendText(out, " ") ||
            !appendKeyOr(r, NESMORA_KEY_NESMORA_MSGNO, "-", out) || !appendText(out, " [") ||
            !appendKeyOr(r, NESMORA_KEY_SYSLOG_SDID, "Norv", out) || !appendText(out, "@32473") ||
            !appendPairs(r, sd, out) || !appendText(out, "] ")) {
            return false;
        }
    }
    // A record without text ends right after the header.
    return record->text == nullptr || nesmora_buf_append_buf(out, record->text);
}

bool nesmora_fmt_filelog(const nesmora_record_t* record, unsigned sequence, nesmora_buf_t* out) {
    if (record == nullptr || record->dictionary == nullptr || out == nullptr) {
        return false;
    }
    const time_t now = event_time(nullptr);
    FileLogThread& t = t_fileLog;
    const int pid = static_cast<int>(getpid());
    // The per-thread pid and tid texts are rebuilt on the first call in a thread and again after a
    // fork.
    if (t.pid != pid) {
        t.pid = pid;
        t.sequenceStart = now;
        std::snprintf(t.pidText, sizeof(t.pidText), "%s", nesmora_pid_text());
        std::snprintf(t.tidText, sizeof(t.tidText), "%ld", static_cast<long>(syscall(SYS_gettid)));
    }
    char head[96];
    // The head columns are seconds, pid, tid and sequence, each followed by a tab.
    const int n = std::snprintf(head, sizeof(head), "%u\t%s\t%s\t%u\t", static_cast<unsigned>(now), t.pidText,
                                t.tidText, sequence);
    if (n < 0 || !nesmora_buf_append(out, head, static_cast<size_t>(n))) {
        return false;
    }
    // Tabs and newlines in these values would split the record, so they are
    // escaped like every other value.
    static const PairStyle kv{"", "=", ";", "", appendFileLogValue};
    const nesmora_record_t* r = record;
    // A missing message number leaves an empty column, and the tab is still written.
    Got g = appendKey(r, NESMORA_KEY_NESMORA_MSGNO, appendFileLogValue, out);
    if (g == Got::Failed || !appendText(out, "\t")) {
        return false;
    }
    g = appendKey(r, NESMORA_KEY_SESSION_ID, nesmora_buf_append_sanitized, out);
    // A missing session id is written as 0, so that column is never empty.
    if (g == Got::Failed || (g == Got::None && !appendText(out, "0")) || !appendText(out, "\t")) {
        return false;
    }
    // A missing partition leaves an empty column.
    g = appendKey(r, NESMORA_KEY_PARTITION_NAME, nesmora_buf_append_sanitized, out);
    if (g == Got::Failed || !appendText(out, "\t")) {
        return false;
    }
    // The last column holds name=value; for each public key with a value, for example a=1;b=2; .
    return appendPairs(r, kv, out);
}

bool nesmora_fmt_splunk(const nesmora_record_t* record, nesmora_buf_t* out) {
    if (record == nullptr || record->dictionary == nullptr || out == nullptr) {
        return false;
    }
    static const PairStyle kv{"", "=\"", "\"", ",", nesmora_buf_append_sanitized};
    // For example a="1",b="2", with each value sanitized.
    return appendPairs(record, kv, out);
}

bool nesmora_fmt_cef_prepare(void) {
    // Once a table is installed, every later call returns true without compiling.
    if (g_cef.load() != nullptr) {
        return true;
    }
    static const CefGetters getters;
    // nothrow makes an allocation failure a false return instead of an exception.
    auto* t = new (std::nothrow) CefTable{};
    if (t == nullptr) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        // A template that fails to compile frees the partial table; g_cef stays null and a later
        // call starts over.
        if (!nesmora_template_compile(kCefTemplates[i], nullptr, getters.g, &t->templates[i])) {
            freeCef(t);
            return false;
        }
    }
    CefTable* expected = nullptr;
    // When two threads race, the loser frees its own copy and still reports success, because a
    // table is installed either way.
    if (!g_cef.compare_exchange_strong(expected, t)) {
        freeCef(t);  // another thread installed its table first
    }
    return true;
}

bool nesmora_fmt_cef(const nesmora_record_t* record, nesmora_buf_t* out) {
    if (record == nullptr || record->dictionary == nullptr || out == nullptr) {
        return false;
    }
    CefTable* table = g_cef.load();
    // This getter is called with a null emit and &format as its argument, so it must store the
    // number through that argument rather than emit text.
    const nesmora_getter number = record->dictionary[NESMORA_KEY_ARCSIGHT_FORMAT];
    unsigned format = 0;
    if (table == nullptr || number == nullptr ||
        !number(NESMORA_KEY_ARCSIGHT_FORMAT, record->context, nullptr, &format) || format >= 6) {
        return false;
    }
    CefContext c{record, {0, 0}};
    // Every value is sanitized as the template is assembled into out.
    return nesmora_template_assemble(table->templates[format], &c, nesmora_buf_append_sanitized, out);
}

}  // extern "C"
