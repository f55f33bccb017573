/*
 * Checks how Hal::ClusterDev reads the "/CHASSIS" file, a list of key=value lines, and answers its
 * getters from what it read. Each table case writes the file under a fresh fixture root, builds a
 * device, then overwrites the file before running the case's check. A getter that read the file
 * again would therefore see slot 9 and chassis_id "later". A key that is absent surfaces as a
 * Hal::DevErr. Two more tables pin down how mac_pool_size is read as a number and how base_mac is
 * split into bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "dev/sys/ClusterDev.h"

namespace {

typedef std::vector<unsigned char> Bytes;
// The full expected message: the comparisons are exact, so no key name may follow the trailing
// space.
const char kNoSuchKey[] = "ClusterDev: No such key ";

// Returns what() of a Hal::DevErr thrown by f, or "nothing thrown" if f returns; any other
// exception escapes and fails the test.
template <class F>
std::string thrown(F f) {
    try {
        f();
    } catch (const Hal::DevErr& e) {
        return e.what();
    }
    return "nothing thrown";
}

struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no "/CHASSIS"
    // Runs against a device built after the case's file was written and before it was overwritten.
    std::function<void(const Hal::ClusterDev&)> check;
};

TEST(ClusterDev, ReadsTheChassisFileOnceByItsRules) {
    typedef const Hal::ClusterDev& C;
    const Case cases[] = {
        {"missing file", std::nullopt,
         [](C d) {
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getChassisId(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getSystemSerialId(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getBaseMac(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.macPoolSize(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.macsaPoolSize(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getMySlot(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getChassisSize(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getChassisPrimary(); }));
         }},
        {"every key", std::string("chassis_id=CH-77\nsystem_serial_id=SN 4410\nbase_mac=00:0a:F7:11:22:33\n"
                                  "mac_pool_size=256\nmacsa_pool_size=16\nslot=3\nchassis_size=4\n"
                                  "chassis_primary=1"),
         [](C d) {
             EXPECT_EQ("CH-77", d.getChassisId());
             EXPECT_EQ("SN 4410", d.getSystemSerialId());
             EXPECT_EQ((Bytes{0x00, 0x0a, 0xf7, 0x11, 0x22, 0x33}), d.getBaseMac());
             EXPECT_EQ(256, d.macPoolSize());
             EXPECT_EQ(16, d.macsaPoolSize());
             EXPECT_EQ(3, d.getMySlot());
             EXPECT_EQ(4, d.getChassisSize());
             EXPECT_EQ(1, d.getChassisPrimary());
             // Equal addresses show that getChassisId and getVal("chassis_id") are expected to
             // return references to the one stored string.
             EXPECT_EQ(&d.getVal("chassis_id"), &d.getChassisId());
         }},
        {"split at the first =, nothing trimmed", std::string("chassis_id=AB=CD\r\nsystem_serial_id= S1 \n"),
         [](C d) {
             // Only "\n" ends a line, so a "\r" before it stays in the value, and every "=" after
             // the first belongs to the value.
             EXPECT_EQ("AB=CD\r", d.getChassisId());
             EXPECT_EQ(" S1 ", d.getSystemSerialId());
         }},
        {"empty keys and values and lines without = are ignored", std::string("slot=\n=4\nslot\n\n"),
         [](C d) {
             // "slot=" has an empty value and "=4" an empty key, so both are dropped; a line with
             // no "=" and a blank line add nothing either.
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getMySlot(); }));
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getVal(""); }));
         }},
        {"keys are exact", std::string("slot =4\nSlot=5\n"),
         [](C d) {
             // "slot " with its trailing space and "Slot" with its capital are separate keys, so
             // neither answers for "slot".
             EXPECT_EQ(kNoSuchKey, thrown([&] { d.getMySlot(); }));
             EXPECT_EQ("4", d.getVal("slot "));
         }},
        {"the first of a key counts", std::string("slot=2\nslot=3\n"), [](C d) { EXPECT_EQ(2, d.getMySlot()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root per case keeps one case's file out of the next.
        HalTest::FixtureRoot root;
        if (c.file) {
            root.write("/CHASSIS", *c.file);
        }
        // Construction is the only read, so the overwrite just below must have no effect on the
        // check.
        Hal::ClusterDev dev;
        // Read once: later changes are not seen.
        root.write("/CHASSIS", "slot=9\nchassis_id=later\n");
        c.check(dev);
    }
}

// The table expects stream-style reading into unsigned short: leading blanks are skipped and
// digits are read up to the first non-digit ("12abc" gives 12, "\t 0010" gives 10). A leading "+"
// is accepted. A value past 65535, "-1" and a value with no digits all give 0.
TEST(ClusterDev, NumbersReadLikeAStreamExtraction) {
    struct Row {
        const char* value;
        unsigned short n;
    } rows[] = {
        {"256", 256}, {"70000", 0}, {"x", 0},        {" 5\r", 5},      {"12abc", 12}, {"65535", 65535},
        {"65536", 0}, {"+7", 7},    {"-1", 0},       {"\t 0010", 10}, {"99999999999999999999", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        HalTest::FixtureRoot root;
        root.write("/CHASSIS", std::string("mac_pool_size=") + r.value + "\n");
        // A new ClusterDev per row, so each row reads its own file.
        EXPECT_EQ(r.n, Hal::ClusterDev().macPoolSize());
    }
}

// base_mac splits on ":" and reads each field as hex up to its first non-hex character. Leading
// blanks are skipped, an empty or non-hex field gives 0, and "1ff" yields 0xff. A trailing ":"
// adds no field, and more than six fields leave the key absent.
TEST(ClusterDev, BaseMacFieldsAreHexBytesAtMostSix) {
    struct Row {
        const char* value;
        std::optional<Bytes> mac;  // nullopt: "No such key"
    } rows[] = {
        {"00:0a:F7:11:22:33", Bytes{0x00, 0x0a, 0xf7, 0x11, 0x22, 0x33}},
        {"00:01", Bytes{0x00, 0x01}},
        {"0:1:2", Bytes{0x00, 0x01, 0x02}},
        {"00:01:02:03:04:05:", Bytes{0, 1, 2, 3, 4, 5}},  // a trailing ":" adds no field
        {" a:zz::1ff:7g", Bytes{0x0a, 0x00, 0x00, 0xff, 0x07}},
        {"00:01:02:03:04:05:06", std::nullopt},
        {":::::::", std::nullopt},  // seven empty fields
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        HalTest::FixtureRoot root;
        root.write("/CHASSIS", std::string("base_mac=") + r.value + "\n");
        Hal::ClusterDev dev;
        if (r.mac) {
            EXPECT_EQ(*r.mac, dev.getBaseMac());
        } else {
            // The expected error is the same as for a missing key, so an over-long MAC is treated
            // as if base_mac were not there.
            EXPECT_EQ(kNoSuchKey, thrown([&] { dev.getBaseMac(); }));
        }
    }
}

}  // namespace
