/*
 * Checks that matchesGolden compares text with a file line by line. It reports the first differing
 * line, a text or file that ends early, a difference only in the final line ending, and a file
 * that cannot be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "GoldenFile.h"
#include "TestFiles.h"

namespace {

TEST(GoldenFile, ReportsTheFirstDifferingLine) {
    struct {
        char const* actual;
        bool matches;
        char const* report;  // part of the failure text
    } const cases[] = {
        {"a\nb\nc\n", true, ""},
        {"a\nB\nc\n", false, "line 2\n  expected: b\n  actual:   B"},
        {"a\nb\n", false, "line 3\n  expected: c\n  actual:   (end of text)"},
        {"a\nb\nc\nd\n", false, "line 4\n  expected: (end of file)\n  actual:   d"},
        {"a\nb\nc", false, "the lines agree but the endings differ"},
    };
    HalTest::TempDir dir;
    dir.write("g.txt", "a\nb\nc\n");
    for (auto const& c : cases) {
        ::testing::AssertionResult const r = HalTest::matchesGolden(dir.file("g.txt"), c.actual);
        EXPECT_EQ(c.matches, static_cast<bool>(r)) << c.actual;
        // For the matching case the report is empty, which find locates at position 0, so only the
        // match result is checked there.
        EXPECT_NE(std::string::npos, std::string(r.message()).find(c.report)) << r.message();
    }
    ::testing::AssertionResult const missing = HalTest::matchesGolden(dir.file("none.txt"), "");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string::npos, std::string(missing.message()).find("none.txt cannot be read"));
}

}  // namespace
