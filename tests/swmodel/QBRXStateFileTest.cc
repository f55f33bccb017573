#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "svc/sw/QBRXStateFile.h"

namespace {

using Hal::QBRXStateFile;

// What the front of a file says: blanks skipped, digits up to the first
// other character; anything else is no number, never 0 or a wrapped value.
TEST(QBRXStateFile, TheNumberAtTheFront) {
    struct Case {
        char const* text;
        std::optional<uint32_t> want;
    } const cases[] = {
        {"0", 0u},
        {"3\n", 3u},
        {" 7", 7u},
        {"\t\n 2", 2u},
        {"12abc", 12u},
        {"1 5", 1u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"", std::nullopt},
        {" \n", std::nullopt},
        {"abc", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x3", 0u},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (Case const& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(c.want, QBRXStateFile::parse(in)) << '"' << c.text << '"';
    }
}

// The file as a model reads it: the number when it is in the model's range,
// the model's default otherwise.
TEST(QBRXStateFile, StateInTheModelsRange) {
    struct Case {
        char const* name;
        std::optional<std::string> file;  // absent unless set
        uint32_t want;
    } const cases[] = {
        {"absent", std::nullopt, 2},
        {"in range", std::string("1\n"), 1},
        {"the highest", std::string("3"), 3},
        {"above the range", std::string("4"), 2},
        {"no number", std::string("abc"), 2},
        {"empty", std::string(""), 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::FixtureRoot root;
        if (c.file) {
            root.write("/QBRX", *c.file);
        }
        EXPECT_EQ(c.want, QBRXStateFile::state(3, 2));
    }

    // A "/QBRX" that cannot be read as a file says nothing either.
    HalTest::FixtureRoot root;
    std::filesystem::create_directories(root.file("/QBRX"));
    EXPECT_EQ(std::nullopt, QBRXStateFile::read());
    EXPECT_EQ(2u, QBRXStateFile::state(3, 2));
}

}  // namespace
