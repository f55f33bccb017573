// The bytes of the syslog, file-log, key/value and CEF formats, and the
// destination records' life cycle, without collectors.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "NesmoraEvent.h"
#include "logging/nesmora_fmt.h"

using NesmoraTest::Event;
using NesmoraTest::FixedClock;
using NesmoraTest::str;

namespace {

std::string pid() {
    return std::to_string(getpid());
}

// Prepare must succeed even for an unknown format such as 3; that destination fails only when a
// line is formatted.
nesmora_dest_t syslogDest(int format) {
    nesmora_dest_t d{};
    nesmora_dest_settings_t s{};
    s.name = "sys";
    s.type = NESMORA_DEST_LOCAL_SYSLOG;
    s.format = format;
    s.priority = "<134>";
    s.program = "prog";
    EXPECT_TRUE(nesmora_dest_prepare(&d, &s));
    return d;
}

template <typename F>
std::string format(F f) {
    nesmora_buf_t* out = nullptr;
    EXPECT_TRUE(nesmora_buf_init(&out));
    std::string result = f(out) ? str(out) : "<failed>";
    nesmora_buf_free(&out);
    return result;
}

// With these keys the syslog header takes its priority, host and program from the event instead of
// the destination's settings. A bare event falls back to the settings and to localhost.
void fillCoreKeys(Event& e) {
    e.set(NESMORA_KEY_TALVO_HOSTNAME, "host-a")
        .set(NESMORA_KEY_NESMORA_MSGNO, "0100002a:3:")
        .set(NESMORA_KEY_SYSLOG_DAEMON, "kelvor")
        .set(NESMORA_KEY_SYSLOG_PRIFAC, "<131>");
}

}  // namespace

TEST(NesmoraFormat, SyslogLines) {
    FixedClock clock;
    Event full;
    fillCoreKeys(full);
    full.set(NESMORA_KEY_ACTION, "drop \"now\"").message("hello");
    Event bare;
    bare.message("hello");
    Event sdid;
    // The SDID key renames the structured-data element, and the newline inside the vlan value is
    // escaped as \n.
    sdid.set(NESMORA_KEY_SYSLOG_SDID, "acme").set(NESMORA_KEY_VLAN, "a\nb").message("m");

    const nesmora_dest_t trad = syslogDest(NESMORA_SYSLOG_TRADITIONAL);
    const nesmora_dest_t trad2 = syslogDest(NESMORA_SYSLOG_TRADITIONAL2);
    const nesmora_dest_t rfc = syslogDest(NESMORA_SYSLOG_RFC5424);
    // Format 3 is not a known syslog format, so formatting fails and the expected text is the
    // <failed> marker.
    const nesmora_dest_t bad = syslogDest(3);
    const struct {
        const nesmora_dest_t* dest;
        const Event* event;
        std::string out;
    } cases[] = {
        {&trad, &full, "<131>Nov 14 22:13:20 host-a kelvor[" + pid() + "]: 0100002a:3: hello"},
        {&trad2, &bare, "<134>Nov 14 22:13:20 localhost prog[" + pid() + "]: hello"},
        {&rfc, &full,
         "<131>1 2023-11-14T22:13:20+0000 host-a kelvor " + pid() +
             " 0100002a:3: [Norv@32473 action=\"drop \\\"now\\\"\" hostname=\"host-a\" "
             "nesmora_msgno=\"0100002a:3:\"] hello"},
        {&rfc, &bare, "<134>1 2023-11-14T22:13:20+0000 localhost prog " + pid() + " - [Norv@32473] hello"},
        {&rfc, &sdid,
         "<134>1 2023-11-14T22:13:20+0000 localhost prog " + pid() + " - [acme@32473 vlan=\"a\\nb\"] m"},
        {&bad, &full, "<failed>"},
    };
    for (auto const& c : cases) {
        const nesmora_record_t r = c.event->record();
        EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_syslog(c.dest, &r, o); }), c.out);
    }
}

TEST(NesmoraFormat, CoreLineDictionaryGivesTheLinesKeys) {
    FixedClock clock;
    const char prefix[] = "0100002a:3: ";
    // The core line supplies a prefix, host, daemon and numeric priority, and the dictionary turns
    // them into keys. The prefix without its trailing space becomes nesmora_msgno, and 131 becomes
    // <131>.
    nesmora_core_line_t line{prefix, sizeof(prefix) - 1, "host-a", "kelvor", 131};
    nesmora_buf_t* text = nullptr;
    ASSERT_TRUE(nesmora_buf_init(&text));
    ASSERT_TRUE(nesmora_buf_append(text, "disk full", 9));
    const nesmora_record_t r{nesmora_core_line_dictionary, &line, text};
    const nesmora_dest_t trad = syslogDest(NESMORA_SYSLOG_TRADITIONAL);
    // The text after the prefix comes from the record's buffer, not from the core line.
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_syslog(&trad, &r, o); }),
              "<131>Nov 14 22:13:20 host-a kelvor[" + pid() + "]: 0100002a:3: disk full");
    // Only hostname and nesmora_msgno appear in the key/value text; daemon and priority are left
    // out.
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_splunk(&r, o); }),
              "hostname=\"host-a\",nesmora_msgno=\"0100002a:3:\"");
    nesmora_buf_free(&text);
}

TEST(NesmoraFormat, FileLogRecord) {
    FixedClock clock;
    const std::string head =
        "1700000000\t" + pid() + "\t" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "\t";
    Event e;
    // After the header and sequence number come msgno, session id and partition, then every public
    // key as name=value;. Semicolons are escaped and a tab becomes \x09. An absent session id
    // prints as 0, an absent msgno or partition leaves its field empty, and the message and daemon
    // stay out.
    e.set(NESMORA_KEY_NESMORA_MSGNO, "01;02")
        .set(NESMORA_KEY_PARTITION_NAME, "Common")
        .set(NESMORA_KEY_ACTION, "a;b\tc")
        .set(NESMORA_KEY_SYSLOG_DAEMON, "private")
        .message("not part of the record");
    nesmora_record_t r = e.record();
    // The second argument is the sequence number, printed right after the thread id.
    EXPECT_EQ(
        format([&](nesmora_buf_t* o) { return nesmora_fmt_filelog(&r, 5, o); }),
        head + "5\t01\\;02\t0\tCommon\taction=a\\;b\\x09c;nesmora_msgno=01\\;02;partition_name=Common;");
    Event s;
    s.set(NESMORA_KEY_SESSION_ID, "77");
    r = s.record();
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_filelog(&r, 0, o); }),
              head + "0\t\t77\t\tsession_id=77;");
}

TEST(NesmoraFormat, KeyValueText) {
    Event e;
    e.set(NESMORA_KEY_ACTION, "drop \"now\"")
        .set(NESMORA_KEY_VLAN, "x,y")
        .set(NESMORA_KEY_SYSLOG_PRIFAC, "<1>");
    nesmora_record_t r = e.record();
    // The PRIFAC value does not appear in the key/value text.
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_splunk(&r, o); }),
              "action=\"drop \\\"now\\\"\",vlan=\"x,y\"");
    // A getter that has no value for its key leaves no separator behind.
    e.getters[NESMORA_KEY_ACL_RULE_NAME] = Event::get;
    r = e.record();
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_splunk(&r, o); }),
              "action=\"drop \\\"now\\\"\",vlan=\"x,y\"");
}

TEST(NesmoraFormat, CefRecord) {
    // The CEF preparation must succeed before any CEF formatting.
    ASSERT_TRUE(nesmora_fmt_cef_prepare());
    Event e;
    e.set(NESMORA_KEY_DEVICE_VENDOR, "Acme")
        .set(NESMORA_KEY_DEVICE_PRODUCT, "Edge")
        .set(NESMORA_KEY_DEVICE_VERSION, "1.0")
        .set(NESMORA_KEY_NESMORA_MSGNO, "0100002a:3:")
        .set(NESMORA_KEY_MSG_SEVERITY, "5")
        .set(NESMORA_KEY_DATE_TIME, "Nov 14 2023")
        .set(NESMORA_KEY_TALVO_HOSTNAME, "host-a")
        .set(NESMORA_KEY_TALVO_MGMT_IP, "192.0.2.1")
        .set(NESMORA_KEY_SOURCE_IP, "192.0.2.7")
        .set(NESMORA_KEY_SOURCE_PORT, "5353")
        .set(NESMORA_KEY_DEST_IP, "2001:db8::9")
        .set(NESMORA_KEY_DEST_PORT, "53")
        .set(NESMORA_KEY_IP_PROTOCOL, "udp")
        .set(NESMORA_KEY_CONTEXT_NAME, "/Common/vs")
        .set(NESMORA_KEY_CONTEXT_TYPE, "Virtual Server")
        .set(NESMORA_KEY_VLAN, "/Common/ext")
        .set(NESMORA_KEY_ACTION, "Drop")
        .set(NESMORA_KEY_DROP_REASON, "bad \"pkt\"")
        .set(NESMORA_KEY_ROUTE_DOMAIN, "0")
        .set(NESMORA_KEY_ACL_RULE_NAME, "r1")
        .cef(0);
    nesmora_record_t r = e.record();
    // Template 0 puts fields in its own order and labels. Here the IPv4 source fills src while
    // c6a2 stays empty, and the IPv6 destination fills c6a3 while dst stays empty.
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_cef(&r, o); }),
              "CEF:0|Acme|Edge|1.0|0100002a:3:|test|5|rt=Nov 14 2023 dvchost=host-a dvc=192.0.2.1 "
              "src=192.0.2.7 spt=5353 dst= dpt=53 proto=udp cs1=/Common/vs cs1Label=Virtual Server "
              "cs2=/Common/ext cs2Label=vlan act=Drop c6a2= c6a2Label=source_address c6a3=2001:db8::9 "
              "c6a3Label=destination_address cs3=bad \\\"pkt\\\" cs3Label=drop_reason cn4=0 "
              "cn4Label=route_domain cs5=r1 cs5Label=acl_rule_name");

    // Without a usable template number there is no CEF text.
    Event noFormat;
    noFormat.set(NESMORA_KEY_ACTION, "x");
    r = noFormat.record();
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_cef(&r, o); }), "<failed>");
    // Number 6 lies past the 0 to 5 that the address test loops over, and it is refused.
    noFormat.cef(6);
    r = noFormat.record();
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_cef(&r, o); }), "<failed>");
    noFormat.hasCefFormat = false;  // getter present, no number
    noFormat.cefFormat = 1;
    r = noFormat.record();
    EXPECT_EQ(format([&](nesmora_buf_t* o) { return nesmora_fmt_cef(&r, o); }), "<failed>");
}

TEST(NesmoraFormat, CefAddressesFillTheFieldOfTheirFamily) {
    ASSERT_TRUE(nesmora_fmt_cef_prepare());
    const struct {
        const char* value;  // null: no value
        std::string v4;
        std::string v6;
    } rows[] = {
        {"192.0.2.7", "192.0.2.7", ""},
        {"2001:db8::7", "", "2001:db8::7"},
        {"::ffff:192.0.2.7", "", "::ffff:192.0.2.7"},
        {nullptr, "", ""},
    };
    // Each template from 0 to 5 is tried with every pairing of source and destination value. IPv4
    // fills src or dst, IPv6 (the IPv4-mapped form included) fills c6a2 or c6a3, and the other
    // field of each pair stays empty.
    for (unsigned n = 0; n < 6; ++n) {
        for (auto const& src : rows) {
            for (auto const& dst : rows) {
                Event e;
                e.cef(n);
                if (src.value != nullptr) {
                    e.set(NESMORA_KEY_SOURCE_IP, src.value);
                }
                if (dst.value != nullptr) {
                    e.set(NESMORA_KEY_DEST_IP, dst.value);
                }
                const nesmora_record_t r = e.record();
                const std::string out = format([&](nesmora_buf_t* o) { return nesmora_fmt_cef(&r, o); });
                const std::string where = "template " + std::to_string(n) + " src " +
                                          (src.value ? src.value : "-") + " dst " +
                                          (dst.value ? dst.value : "-");
                // The spaces on both sides anchor each match to a whole field, so an empty
                // expectation only matches an empty field.
                EXPECT_NE(out.find(" src=" + src.v4 + " "), std::string::npos) << where << "\n" << out;
                EXPECT_NE(out.find(" c6a2=" + src.v6 + " "), std::string::npos) << where << "\n" << out;
                if (n != 3) {  // the policy template carries no destination
                    EXPECT_NE(out.find(" dst=" + dst.v4 + " "), std::string::npos) << where << "\n" << out;
                    EXPECT_NE(out.find(" c6a3=" + dst.v6 + " "), std::string::npos) << where << "\n" << out;
                }
            }
        }
    }
}

TEST(NesmoraDest, PrepareInitAndTerm) {
    // Out-of-range types, here 6 and -1, have no ops table.
    EXPECT_EQ(nesmora_dest_ops_for(0), &nesmora_local_syslog_destination);
    EXPECT_EQ(nesmora_dest_ops_for(4), &nesmora_splunk_destination);
    EXPECT_EQ(nesmora_dest_ops_for(6), nullptr);
    EXPECT_EQ(nesmora_dest_ops_for(-1), nullptr);

    nesmora_dest_t d{};
    nesmora_dest_settings_t s{};
    s.type = 6;
    EXPECT_FALSE(nesmora_dest_prepare(&d, &s));
    // Without via set, the three relayed types fail to prepare.
    for (int type : {NESMORA_DEST_REMOTE_SYSLOG, NESMORA_DEST_SPLUNK, NESMORA_DEST_CEF}) {
        s.type = type;  // these send through another destination
        EXPECT_FALSE(nesmora_dest_prepare(&d, &s)) << type;
    }

    // A high-speed logging destination whose handle cannot be opened still
    // initialises, and reports busy.
    nesmora_dest_t hsl{};
    s = {};
    s.type = NESMORA_DEST_HSL;
    s.pool = "pool";
    // Protocol 7 is not one the handle can be opened with, so init succeeds without a handle.
    s.protocol = 7;
    ASSERT_TRUE(nesmora_dest_prepare(&hsl, &s));
    EXPECT_TRUE(nesmora_dest_init(&hsl));
    EXPECT_TRUE(hsl.initialised);
    EXPECT_TRUE(nesmora_dest_busy(&hsl));
    Event e;
    e.message("x");
    nesmora_record_t r = e.record();
    EXPECT_FALSE(nesmora_dest_log(&hsl, &r));

    // Initialising a key/value destination initialises what it sends
    // through; terminating it terminates that too.
    nesmora_dest_t kv{};
    s = {};
    s.type = NESMORA_DEST_SPLUNK;
    s.via = &hsl;
    ASSERT_TRUE(nesmora_dest_prepare(&kv, &s));
    // hsl is terminated first, so finding it initialised afterwards can only come from kv's init.
    nesmora_dest_term(&hsl);
    EXPECT_FALSE(hsl.initialised);
    EXPECT_TRUE(nesmora_dest_init(&kv));
    EXPECT_TRUE(hsl.initialised);
    // kv reports busy because the HSL record it sends through is busy.
    EXPECT_TRUE(nesmora_dest_busy(&kv));
    nesmora_dest_term(&kv);
    EXPECT_FALSE(kv.initialised);
    EXPECT_FALSE(hsl.initialised);

    // Open fails for protocol 2 and for a null pool, and leaves the handle pointer null.
    nesmora_hsl_handle_t* h = nullptr;
    EXPECT_FALSE(nesmora_hsl_open("p", 2, &h));
    EXPECT_FALSE(nesmora_hsl_open(nullptr, 0, &h));
    EXPECT_EQ(h, nullptr);
}
