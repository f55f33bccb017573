// Buffers, escaping, templates and the key dictionary of the event destinations.
#include <gtest/gtest.h>
#include <strings.h>

#include <set>
#include <string>

#include "NesmoraEvent.h"
#include "logging/nesmora_template.h"

using NesmoraTest::Event;
using NesmoraTest::str;

namespace {

// Owns one buffer for a test scope and frees it on destruction. A test that frees b itself must
// null it first, as the first test does.
struct Buf {
    nesmora_buf_t* b = nullptr;
    Buf() { nesmora_buf_init(&b); }
    ~Buf() { nesmora_buf_free(&b); }
};

}  // namespace

// A fresh buffer points at its inline storage and moves to heap memory once the appended text
// outgrows it.
TEST(NesmoraBuf, GrowsPastInlineStorageKeepingEveryByte) {
    Buf buf;
    ASSERT_NE(buf.b, nullptr);
    EXPECT_EQ(buf.b->data, buf.b->storage);
    std::string expected;
    // The 300 pieces add up to 2590 bytes: 10 of 7 bytes, 90 of 8 and 200 of 9.
    for (int i = 0; i < 300; ++i) {
        std::string piece = "piece" + std::to_string(i) + ";";
        ASSERT_TRUE(nesmora_buf_append(buf.b, piece.data(), piece.size()));
        expected += piece;
    }
    EXPECT_NE(buf.b->data, buf.b->storage);
    EXPECT_GE(buf.b->capacity, expected.size());
    EXPECT_EQ(str(buf.b), expected);

    // One append larger than twice the capacity takes exactly what it needs.
    Buf big;
    std::string huge(10000, 'x');
    ASSERT_TRUE(nesmora_buf_append(big.b, huge.data(), huge.size()));
    EXPECT_EQ(big.b->capacity, huge.size());
    ASSERT_TRUE(nesmora_buf_append_buf(big.b, buf.b));
    EXPECT_EQ(str(big.b), huge + expected);

    nesmora_buf_clear(big.b);
    EXPECT_EQ(big.b->length, 0u);
    // Freeing through a copy nulls only that copy. big.b is nulled by hand so the destructor does
    // not free the buffer a second time.
    nesmora_buf_t* gone = big.b;
    nesmora_buf_free(&gone);
    EXPECT_EQ(gone, nullptr);
    big.b = nullptr;
}

// Quotes and backslashes get a backslash and a newline becomes \n. Other control bytes, and bytes
// from 0x7F up, become \x plus two upper-case hex digits, so tab is \x09 and CR is \x0D. A NUL
// inside the given length is escaped instead of ending the input.
TEST(NesmoraBuf, SanitiserTable) {
    const std::string longValue = std::string(3000, 'a') + "\"" + std::string(3000, 'b');
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text 0-9 ~!", "plain text 0-9 ~!"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\path", "C:\\\\path"},
        {"a\nb", "a\\nb"},
        {std::string("\x01", 1), "\\x01"},
        {"q\"b\\n\n\x01", "q\\\"b\\\\n\\n\\x01"},
        {"tab\there\rcr", "tab\\x09here\\x0Dcr"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\xc3\xa9", "\\x7F\\xC3\\xA9"},
        {"a=b,c;d|e", "a=b,c;d|e"},  // separators of the formats stay as they are
        {"", ""},
        {longValue, std::string(3000, 'a') + "\\\"" + std::string(3000, 'b')},
    };
    for (auto const& c : cases) {
        Buf buf;
        ASSERT_TRUE(nesmora_buf_append_sanitized(c.in.data(), c.in.size(), buf.b));
        EXPECT_EQ(str(buf.b), c.out) << "input: " << c.in.substr(0, 40);
    }
}

TEST(NesmoraBuf, EscapedAlsoMarksThePredicateBytes) {
    // The predicate adds ';' to the bytes that get a backslash; the usual escapes still apply.
    auto semicolon = [](unsigned char c) { return c == ';'; };
    Buf buf;
    const std::string in = "a;b\"c\n;";
    ASSERT_TRUE(nesmora_buf_append_escaped(in.data(), in.size(), buf.b, semicolon));
    EXPECT_EQ(str(buf.b), "a\\;b\\\"c\\n\\;");
}

TEST(NesmoraKeys, TableNamesPrivacyAndEnumerators) {
    std::set<std::string> names;
    // Each key in the table must resolve, have a unique name, come back from a lookup by that name
    // and carry its NESMORA_KEY_ enumerator text. Only keys 2, 29, 55, 56 and 57 are private.
    for (int k = 0; k < NESMORA_KEY_COUNT; ++k) {
        nesmora_key_info_t info;
        ASSERT_TRUE(nesmora_key_info_for(k, &info)) << k;
        EXPECT_EQ(info.key, k);
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_EQ(nesmora_key_lookup(info.name, info.name_length), k);
        const bool priv = k == 2 || k == 29 || k == 55 || k == 56 || k == 57;
        EXPECT_EQ(info.is_private, priv) << info.name;
        EXPECT_EQ(std::string(info.enumerator).rfind("NESMORA_KEY_", 0), 0u);
    }
    nesmora_key_info_t info;
    // Indices outside the table, 60 and -1 here, are refused.
    EXPECT_FALSE(nesmora_key_info_for(60, &info));
    EXPECT_FALSE(nesmora_key_info_for(-1, &info));
    EXPECT_EQ(nesmora_key_lookup("no_such_key", 11), -1);
    // A few of the names that differ from their enumerator.
    ASSERT_TRUE(nesmora_key_info_for(NESMORA_KEY_TALVO_HOSTNAME, &info));
    EXPECT_STREQ(info.name, "hostname");
    ASSERT_TRUE(nesmora_key_info_for(NESMORA_KEY_SYSLOG_SDID, &info));
    EXPECT_STREQ(info.name, "syslog_sid");
    EXPECT_STREQ(info.enumerator, "NESMORA_KEY_SYSLOG_SDID");
    ASSERT_TRUE(nesmora_key_info_for(NESMORA_KEY_LSN_COMPACT_TRANS_CLIENT, &info));
    EXPECT_STREQ(info.name, "nat");
}

// The walk visits keys in table order rather than insertion order and skips the PRIFAC and
// CEF-template getters. Only the first visit gets first=true, and the walk stops and returns false
// at the first action that returns false.
TEST(NesmoraKeys, PublicWalkSkipsPrivateAndAbsentKeysAndStopsOnFailure) {
    Event e;
    e.set(NESMORA_KEY_VLAN, "v").set(NESMORA_KEY_ACTION, "a").set(NESMORA_KEY_SYSLOG_PRIFAC, "<1>");
    e.set(NESMORA_KEY_TALVO_HOSTNAME, "h").cef(1);
    struct Walk {
        std::string seen;
        int stopAt = -1;
    } walk;
    auto action = [](const nesmora_key_info_t* info, nesmora_getter, bool first, void* arg) {
        auto* w = static_cast<Walk*>(arg);
        w->seen += std::string(first ? "*" : "") + info->name + " ";
        return info->key != w->stopAt;
    };
    ASSERT_TRUE(nesmora_dictionary_public_do(e.getters, action, &walk));
    EXPECT_EQ(walk.seen, "*action hostname vlan ");
    // The action records hostname before returning false, so hostname is the last name seen.
    walk = Walk{"", NESMORA_KEY_TALVO_HOSTNAME};
    EXPECT_FALSE(nesmora_dictionary_public_do(e.getters, action, &walk));
    EXPECT_EQ(walk.seen, "*action hostname ");
}

TEST(NesmoraKeys, DecimalAndMappedValues) {
    const struct {
        const char* value;
        bool ok;
        unsigned long number;
    } cases[] = {{"0", true, 0},
                 {"4711", true, 4711},
                 {"", true, 0},
                 {"12a", false, 0},
                 {"-1", false, 0},
                 {" 1", false, 0},
                 {"99999999999999999999999", false, 0}};
    for (auto const& c : cases) {
        Event e;
        e.set(NESMORA_KEY_DEST_PORT, c.value);
        // 777 is a marker; after a failed read the value is not checked.
        unsigned long v = 777;
        EXPECT_EQ(nesmora_dictionary_unsigned(e.getters, NESMORA_KEY_DEST_PORT, &e, &v), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(v, c.number) << c.value;
        }
    }
    Event none;
    unsigned long v = 0;
    // Without a getter for the key the read fails.
    EXPECT_FALSE(nesmora_dictionary_unsigned(none.getters, NESMORA_KEY_DEST_PORT, &none, &v));

    // The list ends with nullptr, and the result is the index of the entry that matches the whole
    // value: UDP gives 1 under strncasecmp. The compare function decides case, so strncmp rejects
    // UDP, and udpx matches nothing.
    const char* const modes[] = {"tcp", "udp", "sct", nullptr};
    Event e;
    e.set(NESMORA_KEY_IP_PROTOCOL, "UDP");
    int index = -1;
    EXPECT_TRUE(
        nesmora_dictionary_mapped(e.getters, NESMORA_KEY_IP_PROTOCOL, &e, modes, strncasecmp, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(nesmora_dictionary_mapped(e.getters, NESMORA_KEY_IP_PROTOCOL, &e, modes, strncmp, &index));
    e.set(NESMORA_KEY_IP_PROTOCOL, "udpx");
    EXPECT_FALSE(
        nesmora_dictionary_mapped(e.getters, NESMORA_KEY_IP_PROTOCOL, &e, modes, strncasecmp, &index));
}

// $name and ${name} insert a value, $$ gives a literal $, and ${name:default} uses the default
// when the name is unknown or has no getter. An unknown name without a default yields nothing. An
// unclosed brace, a trailing $, or a $ before a non-name character is copied as written.
TEST(NesmoraTemplate, CompileAndAssembleTable) {
    Event e;
    e.set(NESMORA_KEY_TALVO_HOSTNAME, "box1").set(NESMORA_KEY_VLAN, "v\"10");
    // vlan has a getter in the compile-time array but no value in `sparse`.
    const struct {
        const char* tmpl;
        std::string out;
    } cases[] = {
        {"host=$hostname!", "host=box1!"},
        {"host=${hostname}x", "host=box1x"},
        {"cost $$5", "cost $5"},
        {"${nokey:fallback}|", "fallback|"},
        {"${nokey}|", "|"},
        {"${route_domain:rd0}", "rd0"},  // a key without a getter takes its default
        {"${vlan:none}", "v\\\"10"},     // values go through the append function
        {"open ${hostname", "open ${hostname"},
        {"end $", "end $"},
        {"odd $-x $hostname", "odd $-x $hostname"},
        {"", ""},
    };
    for (auto const& c : cases) {
        nesmora_template_t* t = nullptr;
        // With a null lookup, names resolve through the built-in key table. Getters are seen only
        // through the array passed here.
        ASSERT_TRUE(nesmora_template_compile(c.tmpl, nullptr, e.getters, &t)) << c.tmpl;
        nesmora_buf_t* out = nullptr;
        ASSERT_TRUE(nesmora_buf_init(&out));
        // Values go through the sanitising append, which is why the quote in the vlan value comes
        // out escaped.
        EXPECT_TRUE(nesmora_template_assemble(t, &e, nesmora_buf_append_sanitized, out));
        EXPECT_EQ(str(out), c.out) << c.tmpl;
        nesmora_buf_free(&out);
        nesmora_template_free(&t);
        EXPECT_EQ(t, nullptr);
    }
}

// A default also applies when a compiled key's getter reports no value at assembly time. The same
// template prints the value for an event that has one.
TEST(NesmoraTemplate, MissingValueAtAssemblyTakesTheDefault) {
    Event withGetters;
    withGetters.set(NESMORA_KEY_MSG_SEVERITY, "x");
    nesmora_template_t* t = nullptr;
    ASSERT_TRUE(nesmora_template_compile("[${severity:low}]", nullptr, withGetters.getters, &t));
    Event empty;  // same getter, no value
    empty.getters[NESMORA_KEY_MSG_SEVERITY] = Event::get;
    nesmora_buf_t* out = nullptr;
    ASSERT_TRUE(nesmora_buf_init(&out));
    ASSERT_TRUE(nesmora_template_assemble(t, &empty, nesmora_buf_append_sanitized, out));
    EXPECT_EQ(str(out), "[low]");
    nesmora_buf_clear(out);
    ASSERT_TRUE(nesmora_template_assemble(t, &withGetters, nesmora_buf_append_sanitized, out));
    EXPECT_EQ(str(out), "[x]");
    nesmora_buf_free(&out);
    nesmora_template_free(&t);

    // A lookup of the caller's own names.
    auto lookup = [](const char* name, size_t n) {
        return std::string(name, n) == "sev" ? static_cast<int>(NESMORA_KEY_MSG_SEVERITY) : -1;
    };
    ASSERT_TRUE(nesmora_template_compile("<$sev>", lookup, withGetters.getters, &t));
    ASSERT_TRUE(nesmora_buf_init(&out));
    ASSERT_TRUE(nesmora_template_assemble(t, &withGetters, nesmora_buf_append_sanitized, out));
    EXPECT_EQ(str(out), "<x>");
    nesmora_buf_free(&out);
    nesmora_template_free(&t);
}
