/*
 * Checks LogDev::Ostream and LogOstream, which buffer streamed text and pass it to a LogCallback
 * once per flush. Each line is tagged with the level, file, line and flag given through the call
 * operator. The callback is taken when the stream is built. A stream built with no callback
 * neither formats values nor applies manipulators, and text that is never flushed before
 * destruction is dropped. Recorder stands in as the callback and stores each delivered line.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <string>
#include <vector>

#include "core/LogDev.h"
#include "core/LogSvc.h"

namespace {

struct Line {
    Hal::LogLevel level;
    std::string text;
    // Stored as given. The tests pass only literals or null, so the pointer outlives the record.
    char const* file;
    unsigned int line;
    bool flag;
};

class Recorder : public Hal::LogCallback {
public:
    void log(Hal::LogLevel level, std::string const& text, char const* file, unsigned int line,
             bool flag) override {
        lines.push_back({level, text, file, line, flag});
    }
    std::vector<Line> lines;
};

// Counts conversions, to show that nothing is formatted while logging is off.
struct Probe {
    // Points at a counter outside the probe, so the count survives the temporary Probe built in
    // the stream expression.
    mutable int* converted;
};
std::ostream& operator<<(std::ostream& os, Probe const& p) {
    ++*p.converted;
    return os << "probe";
}

class LogStream : public ::testing::Test {
protected:
    // The callback is global and the recorder dies with the fixture, so it must be unregistered
    // after each test.
    void TearDown() override { Hal::LogSvc::setCallback(nullptr); }
    Recorder rec;
};

TEST_F(LogStream, NoCallbackFormatsAndDeliversNothing) {
    Hal::LogSvc::setCallback(nullptr);
    int converted = 0;
    Hal::LogDev::Ostream os;
    os(Hal::LOG_LVL_DEBUG, __FILE__, __LINE__, true)
        << "a" << 1 << Probe{&converted} << std::hex << 255 << std::setw(8) << std::setfill('0') << 7;
    // A zero count shows that operator<< for Probe never ran. The base and width checks show that
    // hex and setw were not applied either.
    EXPECT_EQ(0, converted);
    EXPECT_EQ("", os.str());
    EXPECT_EQ(std::ios_base::dec, os.flags() & std::ios_base::basefield);
    EXPECT_EQ(0, os.width());
    os << std::endl;
    EXPECT_EQ("", os.str());
    EXPECT_TRUE(rec.lines.empty());
}

TEST_F(LogStream, EachEndlDeliversOneLineWithItsSite) {
    Hal::LogSvc::setCallback(&rec);
    Hal::LogDev::Ostream os;
    // endl delivers the line with its newline kept, and flush delivers it without one. The null
    // file and zero line pass through unchanged.
    os(Hal::LOG_LVL_ERR, "a.cc", 10, true) << "first " << 12u << std::endl;
    os(Hal::LOG_LVL_WARNING, nullptr, 0, false) << "second" << std::flush;
    ASSERT_EQ(2u, rec.lines.size());
    EXPECT_EQ(Hal::LOG_LVL_ERR, rec.lines[0].level);
    EXPECT_EQ("first 12\n", rec.lines[0].text);
    EXPECT_STREQ("a.cc", rec.lines[0].file);
    EXPECT_EQ(10u, rec.lines[0].line);
    EXPECT_TRUE(rec.lines[0].flag);
    EXPECT_EQ("second", rec.lines[1].text);
    EXPECT_EQ(nullptr, rec.lines[1].file);
    EXPECT_EQ(0u, rec.lines[1].line);
    EXPECT_FALSE(rec.lines[1].flag);
}

TEST_F(LogStream, ValueKindsAsWritten) {
    Hal::LogSvc::setCallback(&rec);
    enum Color { RED = 3 };
    norvcpp::IpAddr ip;
    ASSERT_TRUE(ip.from_string("10.0.0.5/24"));
    unsigned char uc = 'Z';
    unsigned char ustr[] = "raw";
    Hal::LogDev::Ostream os;
    // An enum prints as its number, an unsigned char and an unsigned char array print as text, and
    // a bool prints as 1 because boolalpha is not set.
    os(Hal::LOG_LVL_INFO, "f", 1, true)
        << RED << ' ' << ip << ' ' << uc << ' ' << ustr << ' ' << std::hex << 255 << std::dec << ' '
        << std::setw(4) << std::setfill('.') << 7 << ' ' << true << std::endl;
    ASSERT_EQ(1u, rec.lines.size());
    EXPECT_EQ("3 10.0.0.5/24 Z raw ff ...7 1\n", rec.lines[0].text);
}

TEST_F(LogStream, HexWhileOffIsNeverApplied) {
    Hal::LogSvc::setCallback(nullptr);
    Hal::LogOstream os(nullptr);
    os << std::hex;
    // Built with an explicit callback, so it delivers even though the global callback is null.
    Hal::LogOstream live(&rec);
    // A stream built with a callback after the silent one keeps decimal.
    live(Hal::LOG_LVL_DEBUG, "f", 1, true) << 255 << std::endl;
    ASSERT_EQ(1u, rec.lines.size());
    EXPECT_EQ("255\n", rec.lines[0].text);
}

TEST_F(LogStream, StreamReadsCallbackOnceAndDropsUnflushedText) {
    Hal::LogSvc::setCallback(nullptr);
    // Built while no callback is set. Setting one afterwards does not reach this stream, so its
    // line is lost.
    Hal::LogDev::Ostream early;
    Hal::LogSvc::setCallback(&rec);
    EXPECT_EQ(&rec, Hal::LogSvc::getCallback());
    early(Hal::LOG_LVL_ERR, "f", 1, true) << "lost" << std::endl;
    {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, "f", 2, true) << "never flushed";
    }
    EXPECT_TRUE(rec.lines.empty());
    Hal::LogDev::Ostream os;
    // Text with an embedded newline still goes out as one callback line, ended only by the endl.
    os(Hal::LOG_LVL_ERR, "f", 3, true) << "two\nlines" << std::endl;
    ASSERT_EQ(1u, rec.lines.size());
    EXPECT_EQ("two\nlines\n", rec.lines[0].text);
}

}  // namespace
