// Text assembly: lfmt and lcpy in the per-thread scratch area, template
// expansion, and the thread's last error.
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "NorvlogTestSupport.h"

namespace {

using LogTest::site;

class NorvlogText : public LogTest::Fixture {};

// Empties the calling thread's scratch area the way every statement ends.
void endStatement() {
    // An empty template with no pairs still ends the statement, which empties the scratch area.
    log_site s = site(LOG_MOD_TALVO_TESSL | 0x900, "");
    log_event(3, &s, 0, 0, (const char*)0, (const char*)0);
}

TEST_F(NorvlogText, LfmtFormatsPrintfStyle) {
    struct Case {
        std::function<const char*()> call;
        std::string expected;
    };
    const std::string longText(1500, 'q');
    const Case cases[] = {
        {[] { return lfmt("%d-%s", 42, "x"); }, "42-x"},
        {[] { return lfmt("%08x|%-4s|", 0xabcdu, "ab"); }, "0000abcd|ab  |"},
        {[] { return lfmt("%5.1f%%", 3.14159); }, "  3.1%"},
        {[] { return lfmt("%s", ""); }, ""},
        {[] { return lfmt("%c%c", 'o', 'k'); }, "ok"},
        {[] { return lcpy("plain $text %d"); }, "plain $text %d"},
        {[] { return lcpy(nullptr); }, ""},
        // One text never exceeds the area.
        {[&] { return lfmt("%s", longText.c_str()); }, std::string(1023, 'q')},
        {[&] { return lcpy(longText.c_str()); }, std::string(1023, 'q')},
    };
    for (auto const& c : cases) {
        // Each case starts with an empty area; the 1500-character text is cut to 1023 characters
        // plus the terminator.
        endStatement();
        EXPECT_EQ(c.call(), c.expected);
    }
    endStatement();
}

TEST_F(NorvlogText, TextsOfOneStatementAccumulateUntilItEnds) {
    endStatement();
    const char* a = lfmt("one %d", 1);
    const char* b = lfmt("two %s", "2");
    EXPECT_STREQ(a, "one 1");
    EXPECT_STREQ(b, "two 2");
    // "one 1" and its terminator take 6 bytes, so b starts right after a.
    EXPECT_EQ(b, a + 6);

    log_site s = site(LOG_MOD_TALVO_TESSL | 0x901, "${fmt}+$second");
    log_event(3, &s, 0, 0, "fmt", a, "second", b, (const char*)0, (const char*)0);
    EXPECT_STREQ(get_norvstrerror(), "01290901:3: one 1+two 2");
    // The statement is over: the next text starts the area again.
    EXPECT_EQ(lfmt("three"), a);
    endStatement();
}

TEST_F(NorvlogText, NearlyFullAreaTruncatesThenGivesEmptyTexts) {
    struct Case {
        size_t used;  // bytes taken by earlier texts, terminators included
        const char* expected;
    };
    const Case cases[] = {
        {0, "abcdef"}, {1017, "abcdef"}, {1018, "abcde"}, {1022, "a"}, {1023, ""}, {1024, ""},
    };
    for (auto const& c : cases) {
        endStatement();
        if (c.used > 0) {
            // Copying used − 1 characters takes used bytes with the terminator. In the 1024-byte
            // area, 1018 used leaves 6 bytes, room for "abcde" and a terminator, while 1023 leaves
            // room only for the terminator.
            lcpy(std::string(c.used - 1, 'u').c_str());
        }
        EXPECT_STREQ(lfmt("%s", "abcdef"), c.expected) << "after " << c.used << " bytes";
        // Nothing more fits once the area is full.
        if (c.used >= 1017) {
            // From 1017 up, the lfmt above has filled all 1024 bytes.
            EXPECT_STREQ(lcpy("more"), "") << "after " << c.used << " bytes";
        }
    }
    endStatement();
}

TEST_F(NorvlogText, TemplatesExpandWithKeyValuePairs) {
    struct Case {
        const char* tmpl;
        const char* k1;
        const char* v1;
        const char* k2;
        const char* v2;
        std::string expected;
    };
    const Case cases[] = {
        {"$fmt", "fmt", "hello", nullptr, nullptr, "hello"},
        {"Unable to find defaults for $prod_sub!", "prod_sub", "FOO_BAR", nullptr, nullptr,
         "Unable to find defaults for FOO_BAR!"},
        {"Unable to find defaults for $prod_sub!", nullptr, nullptr, nullptr, nullptr,
         "Unable to find defaults for <unknown>!"},
        {"a=$a, b=${b}c", "b", "2", "a", "1", "a=1, b=2c"},
        {"null $v.", "v", nullptr, nullptr, nullptr, "null <unknown>."},
        // Names match whole: a key that is a prefix of the name is not it.
        {"$prod_sub", "prod", "P", nullptr, nullptr, "<unknown>"},
        {"$prod:$prod_sub", "prod", "P", "prod_sub", "PS", "P:PS"},
        {"cost $$5 and $$$fmt", "fmt", "x", nullptr, nullptr, "cost $5 and $x"},
        {"open ${fmt and $fmt", "fmt", "x", nullptr, nullptr, "open ${fmt and $fmt"},
        {"end $", "fmt", "x", nullptr, nullptr, "end $"},
        {"lone $ then $fmt", "fmt", "x", nullptr, nullptr, "lone $ then $fmt"},
        {"${}", "", "empty", nullptr, nullptr, "empty"},
        {"", "fmt", "x", nullptr, nullptr, ""},
        {nullptr, "fmt", "x", nullptr, nullptr, ""},
    };
    for (auto const& c : cases) {
        log_site s = site(LOG_MOD_TALVO_TESSL | 0x902, c.tmpl);
        // The pairs end with two nulls. A key that is missing or has a null value expands to
        // "<unknown>", and "$$" gives "$". Once a lone "$" or an unclosed "${" is met, the rest is
        // copied unchanged, including any later $fmt.
        EXPECT_EQ(log_event(3, &s, 7, 0, c.k1, c.v1, c.k2, c.v2, (const char*)0, (const char*)0), 0);
        EXPECT_EQ(std::string(get_norvstrerror()), "01290902:3: " + c.expected)
            << "template " << (c.tmpl != nullptr ? c.tmpl : "(null)");
    }
}

TEST_F(NorvlogText, ExpansionStopsAtTheLineSize) {
    std::string big(3000, 'v');
    log_site s = site(LOG_MOD_TALVO_TESSL | 0x903, "$a$b");
    log_event(3, &s, 0, 0, "a", big.c_str(), "b", "tail", (const char*)0, (const char*)0);
    std::string text = get_norvstrerror();
    // The 12-character prefix plus 1011 of the v's make 1023 characters, so "tail" is dropped.
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(0, 12), "01290903:3: ");
    EXPECT_EQ(text.find_first_not_of('v', 12), std::string::npos);
}

TEST_F(NorvlogText, EventRecordsTheThreadsLastError) {
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 0x31, "disk $fmt failed");
    EXPECT_EQ(log_event(2, &s, 0x77, 0, "fmt", lfmt("%d", 3), (const char*)0, (const char*)0), 0);
    // The error number is the site's code and the tag is the third argument, 0x77.
    EXPECT_EQ(get_norverrno(), 0x012a0031u);
    EXPECT_EQ(get_norverrtag(), 0x77u);
    EXPECT_STREQ(get_norvstrerror(), "012a0031:2: disk 3 failed");

    char* buf = nullptr;
    size_t size = 0;
    map_norvstrerror(&buf, &size);
    EXPECT_EQ(buf, get_norvstrerror());
    // The buffer is the whole 1024-byte line area.
    EXPECT_EQ(size, 1024u);

    char small[8];
    std::memset(small, 'z', sizeof(small));
    // Size 5 copies four characters and a terminator and leaves byte 5 untouched; a size of 0 or a
    // null destination changes nothing.
    log_strerrorcpy(small, 5);
    EXPECT_STREQ(small, "012a");
    EXPECT_EQ(small[5], 'z');
    log_strerrorcpy(small, 0);
    log_strerrorcpy(nullptr, 5);
    EXPECT_STREQ(small, "012a");

    // Each thread has its own error.
    std::string other;
    std::thread([&] {
        other = get_norvstrerror();
        set_norverrno(5);
    }).join();
    // A new thread starts with empty text, and its set_norverrno does not reach this thread.
    EXPECT_EQ(other, "");
    EXPECT_EQ(get_norverrno(), 0x012a0031u);

    // The text is cut to 1023 characters and the tag is reset to 0, while the error number is
    // kept.
    set_norvstrerror(std::string(2000, 'e').c_str());
    EXPECT_EQ(get_norverrtag(), 0u);
    EXPECT_EQ(get_norverrno(), 0x012a0031u);
    EXPECT_EQ(std::string(get_norvstrerror()), std::string(1023, 'e'));
    set_norvstrerror(nullptr);
    EXPECT_STREQ(get_norvstrerror(), "");

    set_norverrtag(9);
    set_norvstrerror("x");
    clear_norverr();
    EXPECT_EQ(get_norverrno(), 0u);
    EXPECT_EQ(get_norverrtag(), 0u);
    EXPECT_STREQ(get_norvstrerror(), "");
}

}  // namespace
