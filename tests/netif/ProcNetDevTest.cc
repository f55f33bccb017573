// The interface counters read from a fixture listing under HAL_ROOT.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "dev/net/ProcNetDev.h"

namespace {

using Hal::_mgmt_if_counter_stat;
using Hal::ProcNetDev;

// The two header lines of the listing, which the reader must pass over before it reaches the
// per-interface lines.
std::string const kHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
    "colls carrier compressed\n";

// Columns: bytes packets errs drop fifo frame compressed multicast, then
// bytes packets errs drop fifo colls carrier compressed.
std::string const kListing = kHeader +
                             "    lo: 500 5 0 0 0 0 0 0 500 5 0 0 0 0 0 0\n"
                             " eth10: 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9\n"
                             "  eth1: 6000000000 11 12 13 99 99 99 14 4294967295 21 22 23 99 24 99 99\n";

// Presets two fields so the tests can see which ones getDevStats writes: the first test shows that
// mcast_out is zeroed while spare is kept.
_mgmt_if_counter_stat marked() {
    _mgmt_if_counter_stat s;
    s.spare = 0xBEEF;
    s.mcast_out = 77;
    return s;
}

// Writes the listing under a fresh fixture root and returns the read's error message; the bytes_in
// check holds only if a failed read leaves the record's default value in place.
std::string errorOf(std::string const& listing, std::string const& name) {
    HalTest::FixtureRoot root;
    root.write("/proc/net/dev", listing);
    _mgmt_if_counter_stat s = marked();
    try {
        ProcNetDev().getDevStats(name, &s);
    } catch (std::exception const& e) {
        EXPECT_EQ(s.bytes_in, 0u) << "the record is written only on success";
        return e.what();
    }
    return "no error";
}

// eth10 is listed before eth1, so a match on a name prefix would pick the wrong line; bytes_in
// 6000000000 needs more than 32 bits, and bytes_out 4294967295 is the largest 32-bit value. The 99
// columns (fifo, frame, compressed, carrier) reach no field.
TEST(ProcNetDev, takesTheWholeWordLineWithCountersAbove32Bits) {
    HalTest::FixtureRoot root;
    root.write("/proc/net/dev", kListing);
    _mgmt_if_counter_stat s = marked();
    ProcNetDev().getDevStats("eth1", &s);
    EXPECT_EQ(s.bytes_in, 6000000000ull);
    EXPECT_EQ(s.pkts_in, 11u);
    EXPECT_EQ(s.errors_in, 12u);
    EXPECT_EQ(s.drops_in, 13u);
    EXPECT_EQ(s.mcast_in, 14u);
    EXPECT_EQ(s.bytes_out, 4294967295ull);
    EXPECT_EQ(s.pkts_out, 21u);
    EXPECT_EQ(s.errors_out, 22u);
    EXPECT_EQ(s.drops_out, 23u);
    EXPECT_EQ(s.collisions, 24u);
    EXPECT_EQ(s.mcast_out, 0u);
    EXPECT_EQ(s.spare, 0xBEEF);
}

// The first eth1 line has 3 columns and is passed over; the second has 14, ending at colls, so
// pkts_in comes from its 2nd column and collisions from its 14th.
TEST(ProcNetDev, aShortLineGivesWayToALaterLineOfTheSameName) {
    HalTest::FixtureRoot root;
    root.write("/proc/net/dev", kHeader + "eth1: 1 2 3\neth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n");
    _mgmt_if_counter_stat s;
    ProcNetDev().getDevStats("eth1", &s);
    EXPECT_EQ(s.pkts_in, 2u);
    EXPECT_EQ(s.collisions, 14u);
}

TEST(ProcNetDev, failures) {
    struct Case {
        char const* what;
        std::string listing;
        char const* name;
        char const* error;
    };
    // Thirteen columns fail where fourteen pass, and each value must fit an unsigned 64-bit count.
    // A line with no name before its colon stops the read with an Open Error, even when a valid
    // eth1 line follows it.
    Case const cases[] = {
        {"unlisted name", kListing, "eth2", "ProcNetDev: Stats Error"},
        {"prefix of a listed name", kHeader + " eth10: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n", "eth1",
         "ProcNetDev: Stats Error"},
        {"too few columns", kHeader + "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13\n", "eth1",
         "ProcNetDev: Stats Error"},
        {"negative column", kHeader + "eth1: 1 -2 3 4 5 6 7 8 9 10 11 12 13 14\n", "eth1",
         "ProcNetDev: Stats Error"},
        {"column past 64 bits", kHeader + "eth1: 18446744073709551616 2 3 4 5 6 7 8 9 10 11 12 13 14\n",
         "eth1", "ProcNetDev: Stats Error"},
        {"headers only", kHeader, "eth1", "ProcNetDev: Stats Error"},
        {"line without a colon first", kHeader + "lo 1 2 3\n" + "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n",
         "eth1", "ProcNetDev: Open Error"},
        {"colon without a name", kHeader + "  : 1 2 3\n", "eth1", "ProcNetDev: Open Error"},
    };
    // The expected error is compared as a prefix, because messages may carry more detail after it.
    for (Case const& c : cases) {
        std::string e = errorOf(c.listing, c.name);
        EXPECT_EQ(e.rfind(c.error, 0), 0u) << c.what << ": " << e;
    }
}

TEST(ProcNetDev, aMissingListingIsAnOpenError) {
    HalTest::FixtureRoot root;
    _mgmt_if_counter_stat s;
    try {
        ProcNetDev().getDevStats("eth1", &s);
        FAIL() << "no error";
    } catch (Hal::ProcNetDevOpenErr const& e) {
        // With no listing written, the error carries the system's text for the failed open in
        // brackets.
        EXPECT_STREQ(e.what(), "ProcNetDev: Open Error  [No such file or directory]");
    }
}

}  // namespace
