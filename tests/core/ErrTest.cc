/*
 * Checks the text that the error templates build from a prefix, a title, an optional detail and an
 * optional file and line. This includes the errno variant, which appends the system message in
 * brackets. The tests also check that each error type is caught through the expected bases, and
 * how service errors keep their text: one by pointer, one by copy.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/BasicErr.h"
#include "core/ErrnoErr.h"

namespace {

// Declared extern so that each array has linkage and its address can serve as a non-type template
// argument of BasicErr and ErrnoErr.
extern char const kTimerPrefix[] = "Timer Service";
extern char const kClock[] = "Clock Error";
extern char const kMemory[] = "Out of Memory Error";
extern char const kDevPrefix[] = "PciDev";
extern char const kRead[] = "Read Failure";

typedef Hal::BasicErr<kTimerPrefix, kClock, Hal::DevErr, Hal::ErrFormatter> ClockErr;
typedef Hal::BasicErr<kTimerPrefix, kMemory, Hal::DevErr, Hal::ErrFormatter> MemErr;
typedef Hal::BasicErr<kDevPrefix, kRead, Hal::DevIOErr, Hal::ErrnoStrFormatter> ReadErr;
typedef Hal::ErrnoErr<kDevPrefix, kRead, Hal::DevIOErr> ReadErrno;

// Sets errno right before building the error so that the bracketed message reflects err; for
// example, ENOENT gives [No such file or directory].
std::string errnoWhat(int err, std::string const& file, unsigned int line) {
    errno = err;
    return ReadErrno(file.c_str(), line).what();
}

TEST(ErrorText, ComposedTable) {
    std::ostringstream vendor;
    vendor << " vendor:0x" << std::hex << 0x8086;
    struct {
        char const* what;
        std::string got;
        std::string want;
    } const cases[] = {
        {"empty detail keeps the blank", ClockErr().what(), "Timer Service: Clock Error "},
        {"memory error", MemErr().what(), "Timer Service: Out of Memory Error "},
        {"file and line", ClockErr("t.cc", 7).what(), "Timer Service: Clock Error  at t.cc:7"},
        {"line without file adds nothing", ClockErr("", 7).what(), "Timer Service: Clock Error "},
        {"file with line 0", ClockErr("t.cc", 0).what(), "Timer Service: Clock Error  at t.cc:0"},
        {"C string detail", ClockErr("late", "t.cc", 3).what(), "Timer Service: Clock Error late at t.cc:3"},
        {"null C string detail", ClockErr(static_cast<char const*>(nullptr), "", 0).what(),
         "Timer Service: Clock Error "},
        {"int detail in decimal", ClockErr(42).what(), "Timer Service: Clock Error 42"},
        {"stream detail starting with a blank", ClockErr(vendor, "p.cc", 9).what(),
         "Timer Service: Clock Error  vendor:0x8086 at p.cc:9"},
        {"errno with file", errnoWhat(ENOENT, "f.cc", 12),
         "PciDev: Read Failure  [No such file or directory] at f.cc:12"},
        {"errno 0 still bracketed", errnoWhat(0, "", 0), "PciDev: Read Failure  [Success]"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.want, c.got) << c.what;
    }
}

TEST(ErrorText, FormattersAgreeWithoutFile) {
    std::string four, six;
    Hal::ErrFormatter::format(four, "P", "T", "d");
    Hal::ErrFormatter::format(six, "P", "T", "d", "", 99);
    EXPECT_EQ(four, six);
    // errno is set again before each call so that both formatters read EIO, whatever the first
    // call left behind.
    errno = EIO;
    Hal::ErrnoStrFormatter::format(four, "P", "T", "d");
    errno = EIO;
    Hal::ErrnoStrFormatter::format(six, "P", "T", "d", "", 99);
    EXPECT_EQ(four, six);
    EXPECT_EQ("P: T d [Input/output error]", four);
}

TEST(ErrorText, DetailBuildingDoesNotDisturbErrno) {
    errno = EACCES;
    // Constructs with a string detail after EACCES is set; the bracketed text must still name
    // EACCES.
    ReadErrno e(std::string("x"), "f.cc", 1);  // streaming the detail may touch errno
    EXPECT_NE(std::string::npos, std::string(e.what()).find("[Permission denied]"));
}

// Throws t by its static type and reports whether a handler for Catch takes it. True therefore
// means Catch is that type or a public base of it.
template <class Catch, class Throw>
bool caughtAs(Throw const& t) {
    try {
        throw t;
    } catch (Catch const&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(ErrorClasses, CaughtByEveryBase) {
    errno = ENOENT;
    ReadErrno e("f.cc", 1);
    EXPECT_TRUE(caughtAs<ReadErrno>(e));
    EXPECT_TRUE(caughtAs<ReadErr>(e));
    EXPECT_TRUE(caughtAs<Hal::DevIOErr>(e));
    EXPECT_TRUE(caughtAs<Hal::DevErr>(e));
    EXPECT_TRUE(caughtAs<std::exception>(e));
    EXPECT_FALSE(caughtAs<Hal::DevOpenErr>(e));
    EXPECT_FALSE(caughtAs<ReadErrno>(ReadErr()));  // the plain kind is apart

    // Service errors derive from SvcErr and not from DevErr, while CritDevErr is a DevErr.
    EXPECT_TRUE(caughtAs<Hal::SvcErr>(Hal::NoSuchSvcErr("x")));
    EXPECT_TRUE(caughtAs<Hal::SvcErr>(Hal::BadParmSvcErr("x")));
    EXPECT_FALSE(caughtAs<Hal::DevErr>(Hal::BadParmSvcErr("x")));
    EXPECT_TRUE(caughtAs<Hal::DevErr>(Hal::CritDevErr()));
}

TEST(ErrorClasses, ServiceTexts) {
    static char const kSig[] = "virtual void Hal::Zivo20Svc::resetCam(bool)";
    Hal::NoSuchSvcErr n(kSig);
    // EXPECT_EQ on two char pointers compares addresses, which is what makes this a pointer check.
    EXPECT_EQ(kSig, n.what());  // the same pointer, not a copy
    std::string text = "Bad chassis totalslots detect";
    Hal::BadParmSvcErr b(text);
    // Clearing the source after construction shows that BadParmSvcErr holds its own copy of the
    // text, and a copy of the error keeps that text too.
    text.clear();
    EXPECT_STREQ("Bad chassis totalslots detect", b.what());
    Hal::BadParmSvcErr copy = b;
    EXPECT_STREQ(b.what(), copy.what());
}

}  // namespace
