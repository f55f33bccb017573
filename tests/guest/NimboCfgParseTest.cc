// The parser of the guest's configuration text, without a host: what each
// text gives as keys, and what it logs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LogLines.h"
#include "guest/NimboHalCfg.h"

namespace nimbocfgparse {

// std::map keeps its keys sorted, so two Entries compare equal whatever order the parser inserted
// them in.
typedef std::map<std::string, std::string> Entries;

struct Parsed {
    Entries entries;
    std::vector<std::string> debug;  // the debug lines, in order
    std::string buffer;              // the buffer afterwards
};

// Copies the text into a byte vector because findKeyVals takes one and rewrites it in place, then
// keeps both the entries and the rewritten buffer; the log capture is made before the call so the
// parser's debug lines are among those read back.
Parsed parse(std::string const& text) {
    HalTest::LogLines log;
    std::vector<uint8_t> buf(text.begin(), text.end());
    Parsed p;
    Hal::findKeyVals(buf, p.entries);
    p.debug = log.with(Hal::LOG_LVL_DEBUG);
    p.buffer.assign(buf.begin(), buf.end());
    return p;
}

std::string found(std::string const& key, std::string const& value) {
    return "nimbo cfg: found [" + key + "]=[" + value + "]";
}

std::string invalid(std::string const& line) {
    return "nimbo cfg: line invalid [" + line + "]";
}

// Each row pairs a text with the entries and the debug lines expected, in order. For the first
// row, \r is outside 0x21..0x7E, so it turns into a blank, and the blanks and the tab around key
// and value are trimmed, giving slot=3; likewise the line "slot=\t" is logged as "slot= " because
// its tab became a blank before logging.
TEST(NimboCfgParse, TextsTable) {
    struct Row {
        char const* what;
        std::string text;
        Entries entries;
        std::vector<std::string> debug;
    } rows[] = {
        {"blanks, tabs and a carriage return around",
         " slot =\t3\r\n",
         {{"slot", "3"}},
         {found("slot", "3")}},
        {"the first of a key holds, both found",
         "slot=3\nslot=4\n",
         {{"slot", "3"}},
         {found("slot", "3"), found("slot", "4")}},
        {"split at the first =", "a=b=c\n", {{"a", "b=c"}}, {found("a", "b=c")}},
        {"invalid lines",
         "=3\nslot=\nslot=\t\nslot 3\n",
         {},
         {invalid("=3"), invalid("slot="), invalid("slot= "), invalid("slot 3")}},
        {"an unfinished last line counts for nothing",
         "slot=3\nchassis_size=4",
         {{"slot", "3"}},
         {found("slot", "3")}},
        {"no line at all", "slot=3", {}, {}},
        {"no comments: a hash is part of the key",
         "# a comment\n#slot=3\n",
         {{"#slot", "3"}},
         {invalid("# a comment"), found("#slot", "3")}},
        {"inner blanks stay",
         "vm_name=guest one\n",
         {{"vm_name", "guest one"}},
         {found("vm_name", "guest one")}},
        {"non-printable bytes become blanks",
         std::string("hostname=ab\xE9"
                     "cd\nchassis_id=x") +
             std::string(1, '\0') + "y\x7F\n",
         {{"hostname", "ab cd"}, {"chassis_id", "x y"}},
         {found("hostname", "ab cd"), found("chassis_id", "x y")}},
        {"empty lines", "\n\n", {}, {invalid(""), invalid("")}},
        {"keys are case-sensitive",
         "Slot=1\nslot=2\n",
         {{"Slot", "1"}, {"slot", "2"}},
         {found("Slot", "1"), found("slot", "2")}},
    };
    // SCOPED_TRACE tags every failure inside the loop with the row's description.
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        Parsed p = parse(r.text);
        EXPECT_EQ(r.entries, p.entries);
        EXPECT_EQ(r.debug, p.debug);
    }
}

// A key already held keeps its value, so the parsed a is dropped; in the buffer \x01 and the tab
// become blanks, while z=\x80 has no newline and is neither parsed nor blanked.
TEST(NimboCfgParse, BlanksTheBufferAndAddsOnlyNewKeys) {
    std::string text = "a=\x01x\tb\nz=\x80";
    std::vector<uint8_t> buf(text.begin(), text.end());
    Entries entries = {{"a", "kept"}};
    Hal::findKeyVals(buf, entries);
    EXPECT_EQ((Entries{{"a", "kept"}}), entries);
    // Lines are blanked in the buffer; the unfinished one is left alone.
    EXPECT_EQ("a= x b\nz=\x80", std::string(buf.begin(), buf.end()));
}

// The value is stored as written, the debug line shows (withheld) for each of the two lines, and
// every captured line at any level is searched for the value's first characters.
TEST(NimboCfgParse, TheUnitKeyNeverReachesTheLog) {
    const std::string key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    HalTest::LogLines log;
    Parsed p = parse("unit_key=" + key + "\nunit_key=" + key + "\n");
    EXPECT_EQ(key, p.entries["unit_key"]);
    EXPECT_EQ(std::vector<std::string>(2, found("unit_key", "(withheld)")), p.debug);
    for (std::string const& line : log.levelsAndTexts()) {
        EXPECT_EQ(std::string::npos, line.find("AAECAwQF")) << line;
    }
}

// nonascii is true exactly for bytes outside 0x21..0x7E, so the blank 0x20 and 0x7F count too;
// trimws strips only blanks and tabs at both ends, which is why "\rx\r" comes back unchanged.
TEST(NimboCfgParse, NonasciiAndTrimws) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(b < 0x21 || b > 0x7E, Hal::nonascii(static_cast<uint8_t>(b))) << b;
    }
    struct Row {
        char const* in;
        char const* out;
    } rows[] = {{" \t a b \t", "a b"}, {" \t ", ""}, {"", ""}, {"x", "x"}, {"\rx\r", "\rx\r"}};
    for (Row const& r : rows) {
        std::string s = r.in;
        Hal::trimws(s);
        EXPECT_EQ(r.out, s) << r.in;
    }
}

}  // namespace nimbocfgparse
