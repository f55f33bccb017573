// The chassis value cache on its own: packet checks, the version maps,
// debouncing and the statistics values.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "K657Fixture.h"
#include "core/SvcErr.h"
#include "svc/sensor/blade/K657MegaCache.h"

namespace {

using Hal::K657MegaCache;
using K657Test::Bytes;
using K657Test::packet;
using K657Test::packetWith;

// Snapshots the object's storage as raw bytes, so two snapshots can be compared field for field,
// including members the tests have no accessor for.
std::vector<uint8_t> rawBytes(const K657MegaCache& c) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
    return std::vector<uint8_t>(p, p + sizeof(c));
}

// Returns the message of the BadParmSvcErr that merge throws, or an empty string when merge
// accepts the packet; any other exception type propagates and fails the test.
std::string refusal(K657MegaCache& c, const Bytes& p) {
    try {
        c.merge(p);
    } catch (const Hal::BadParmSvcErr& e) {
        return e.what();
    }
    return "";
}

// Every version's runs take each payload byte once, in order, into entries
// inside the cache; V4 alone skips bytes 15 to 17.
TEST(MegaCacheMaps, RunsCoverEveryPayloadByteOnce) {
    std::size_t n = 0;
    const K657MegaCache::VersionMap* maps = K657MegaCache::versionMaps(n);
    // versionMaps reports the table size through n: eight versions, each number distinct and each
    // map stored at the index equal to its flag.
    ASSERT_EQ(8u, n);
    std::set<unsigned> numbers;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& m = maps[i];
        SCOPED_TRACE("V" + std::to_string(m.number));
        EXPECT_TRUE(numbers.insert(m.number).second);
        EXPECT_EQ(i, std::size_t(m.flag));
        // next is the first payload byte not yet covered, starting right after the header; each
        // run must begin exactly there, so a gap or an overlap between runs fails.
        unsigned next = K657MegaCache::kHeader;
        for (std::size_t r = 0; r < m.runCount; ++r) {
            const auto& run = m.runs[r];
            // V4 is the one map allowed a hole: bytes 15, 16 and 17 are never stored, so the
            // expected start jumps to 18.
            if (m.number == 4 && next == 15) {
                next = 18;
            }
            EXPECT_EQ(next, run.first);
            EXPECT_LE(run.first, run.last);
            // A run's last entry is entry + (last - first); for example, bytes 10..12 at entry 10
            // write entries 10..12, and all of them must be below kEntries.
            EXPECT_LT(run.entry + (run.last - run.first), int(K657MegaCache::kEntries));
            next = run.last + 1u;
        }
        // After the final run, next is one past the last covered byte, and it must equal the
        // version's packet length, so no trailing byte is left unmapped.
        EXPECT_EQ(unsigned(m.length), next);
    }
}

// Each payload byte lands in the entry its map names.
TEST(MegaCacheMaps, MergePutsEachByteInItsEntry) {
    std::size_t n = 0;
    const K657MegaCache::VersionMap* maps = K657MegaCache::versionMaps(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& m = maps[i];
        SCOPED_TRACE("V" + std::to_string(m.number));
        Bytes p = packet(m.number);
        // Each payload byte holds its own offset, so the entry it lands in can be traced back to
        // it; the header bytes stay as packet() built them.
        for (std::size_t b = K657MegaCache::kHeader; b < p.size(); ++b) {
            p[b] = static_cast<uint8_t>(b);  // 5 to 100: taken at once
        }
        K657MegaCache c;
        c.merge(p);
        std::set<std::size_t> touched;
        for (std::size_t r = 0; r < m.runCount; ++r) {
            for (unsigned b = m.runs[r].first; b <= m.runs[r].last; ++b) {
                std::size_t e = m.runs[r].entry + (b - m.runs[r].first);
                EXPECT_EQ(b, c.value(e)) << "entry " << e;
                touched.insert(e);
            }
        }
        // Entries that no run of this version names must stay at their initial zero, so a merge
        // writes nothing outside its map.
        for (std::size_t e = 0; e < K657MegaCache::kEntries; ++e) {
            if (touched.count(e) == 0) {
                EXPECT_EQ(0, c.value(e)) << "entry " << e;
            }
        }
        for (std::size_t v = 0; v < K657MegaCache::kVersions; ++v) {
            EXPECT_EQ(v == std::size_t(m.flag), c.seen(K657MegaCache::Version(v)));
        }
        EXPECT_TRUE(c.cached());
    }
}

TEST(MegaCachePackets, RefusedPacketsChangeNothing) {
    Bytes v3 = packetWith(3, {{10, 30}, {11, 190}, {12, 205}});
    Bytes v3long = v3;
    // With byte 2 set to 9, merge refuses the V3 packet for its length; v3extra appends a byte and
    // is still refused for the same reason.
    v3long[2] = 9;
    Bytes v3extra = v3long;
    v3extra.push_back(0);  // a ninth byte does not make the length right
    Bytes v14short = packet(14);
    v14short.resize(60);
    Bytes v4short = packet(4);
    v4short.pop_back();
    // Each packet gets byte 2 set to 8, so the version is what merge refuses. 0x0E00 puts 14 in
    // the high byte and is refused, while 14 is accepted.
    Bytes zero = packet(0), v3584 = packet(0x0E00), v7 = packet(7), v15 = packet(15);
    zero[2] = v3584[2] = v7[2] = v15[2] = 8;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"V3 of 9 bytes", v3long, "K657 Sensor: Unexpected MegaUdpPacketV3 length"},
        {"V3 with length byte 9", v3extra, "K657 Sensor: Unexpected MegaUdpPacketV3 length"},
        {"version 0", zero, "K657 Sensor: Unknown MegaUdpPacket version"},
        {"version 0x0E00", v3584, "K657 Sensor: Unknown MegaUdpPacket version"},
        {"version 7", v7, "K657 Sensor: Unknown MegaUdpPacket version"},
        {"version 15", v15, "K657 Sensor: Unknown MegaUdpPacket version"},
        {"four bytes", Bytes{0, 0, 8, 3}, "K657 Sensor: MegaUdpPacket shorter than its header"},
        {"empty", Bytes{}, "K657 Sensor: MegaUdpPacket shorter than its header"},
        {"V14 cut to 60 bytes", v14short, "K657 Sensor: Unexpected MegaUdpPacketV14 length"},
        {"V4 one byte short", v4short, "K657 Sensor: Unexpected MegaUdpPacketV4 length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        K657MegaCache cache;
        // A V4 and a V14 merge first give the cache a state that a refused packet could spoil.
        cache.merge(packetWith(4, {{0, 0x50}, {13, 40}}));
        cache.merge(packetWith(14, {{90, 0x34}, {91, 0x12}}));
        std::vector<uint8_t> before = rawBytes(cache);
        EXPECT_EQ(c.error, refusal(cache, c.bytes));
        EXPECT_EQ(before, rawBytes(cache));
    }
    // A refused first packet also leaves a fresh cache reporting nothing cached.
    K657MegaCache fresh;
    EXPECT_NE("", refusal(fresh, v3long));
    EXPECT_FALSE(fresh.cached());
}

TEST(MegaCachePackets, VersionIsLittleEndianAndV3SetsOnlyItsEntries) {
    K657MegaCache c;
    Bytes v14 = packet(14);
    // packet() stores the version low byte first: 14 is 0x0E at byte 3 and 0x00 at byte 4.
    EXPECT_EQ(0x0E, v14[3]);
    EXPECT_EQ(0x00, v14[4]);
    c.merge(v14);
    EXPECT_TRUE(c.seen(K657MegaCache::V14));

    K657MegaCache d;
    d.merge(packetWith(3, {{10, 30}, {11, 190}, {12, 205}}));
    EXPECT_EQ(30, d.value(10));
    EXPECT_EQ(190, d.value(11));
    EXPECT_EQ(205, d.value(12));
    // A V3 packet marks only V3 as seen, and V4 stays unseen.
    EXPECT_TRUE(d.seen(K657MegaCache::V3));
    EXPECT_FALSE(d.seen(K657MegaCache::V4));
}

// Entry 13 after each reading of the sequence, starting from a packet that
// set it to 40 (or from the initial state).
TEST(MegaCacheDebounce, ZerosAndInvalidReadingsAreHeldBack) {
    struct Case {
        const char* what;
        bool fromForty;
        Bytes readings;
        Bytes expected;
    } cases[] = {
        {"three zeros", true, {0, 0, 0}, {40, 40, 0}},
        {"six 0xFF", true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {40, 40, 40, 40, 40, 0xFF}},
        {"a zero breaks a run of 0xFF",
         true,
         {0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {40, 40, 40, 40, 40, 40, 40, 40}},
        {"0xFF after zeros starts over", true, {0, 0, 0xFF, 0, 0}, {40, 40, 40, 40, 40}},
        {"a valid reading in between", true, {0, 0, 41, 0, 0, 0}, {40, 40, 41, 41, 41, 0}},
        {"initial state: zero at once", false, {0}, {0}},
        {"initial state: seventh 0xFF", false, Bytes(7, 0xFF), {0, 0, 0, 0, 0, 0, 0xFF}},
    };
    // From 40, a zero shows only on the third zero in a row, and 0xFF only on the sixth in a row.
    // Any different reading in between restarts the count, and a valid reading is taken at once.
    // From the initial state a zero reads 0 either way, and 0xFF needs seven.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        K657MegaCache cache;
        if (c.fromForty) {
            cache.merge(packetWith(4, {{13, 40}}));
        }
        Bytes got;
        for (uint8_t r : c.readings) {
            // Only byte 13 is set, so each merge is one reading of entry 13.
            cache.merge(packetWith(4, {{13, r}}));
            got.push_back(cache.value(13));
        }
        EXPECT_EQ(c.expected, got);
    }
}

TEST(MegaCacheDebounce, FanWordsKeepTheLastNonZeroValue) {
    K657MegaCache c;
    // Fan word 0 takes byte 90 as low and byte 91 as high, and fan word 15 takes bytes 120 and
    // 121, so 0x34 and 0x12 give 0x1234.
    c.merge(packetWith(14, {{90, 0x34}, {91, 0x12}, {120, 0xB8}, {121, 0x0B}}));
    EXPECT_EQ(0x1234, c.fanWord(0));
    EXPECT_EQ(0x0BB8, c.fanWord(15));
    // An all-zero word keeps the previous value, while 0x0001 replaces 0x0BB8 at once, so only
    // zero is held back.
    c.merge(packetWith(14, {{90, 0x00}, {91, 0x00}, {120, 0x01}}));
    EXPECT_EQ(0x1234, c.fanWord(0));
    EXPECT_EQ(0x0001, c.fanWord(15));
}

// Adapts a map to the rail lookup that statsValues takes: context is the map, and a name the map
// lacks reads as 0.
uint32_t railByName(const void* context, const char* name) {
    auto* rails = static_cast<const std::map<std::string, uint32_t>*>(context);
    auto it = rails->find(name);
    return it == rails->end() ? 0 : it->second;
}

TEST(MegaCacheStats, ColumnsFromTheCacheAndTheRails) {
    K657MegaCache c;
    c.merge(packetWith(14, {{90, 0x50}, {91, 0x01}, {92, 0x00}, {93, 0x01}, {13, 0xF6}, {22, 77}}));
    c.merge(packetWith(5, {{8, 0xF6}, {20, 60}, {34, 35}, {36, 0x80}, {45, 0x20}}));
    c.merge(packetWith(3, {{10, 25}}));
    std::map<std::string, uint32_t> rails = {{"fan5VSB", 4995}, {"mezzTrq3_0V", 3000}};

    Hal::SensorSvc::MegaUdpValues v;
    // Filling with 0xAB shows which fields statsValues writes: the unused ones must still read
    // 0xABABABAB afterwards.
    std::memset(&v, 0xAB, sizeof(v));
    c.statsValues(v, &railByName, &rails);

    // Fan speed is 168750 divided by the fan word's low byte: 0x0150 gives 168750 / 0x50 = 2109. A
    // low byte of 0 gives 0.
    EXPECT_EQ(168750u / 0x50, v.fan1);  // low byte of 0x0150
    EXPECT_EQ(0u, v.fan2);              // 0x0100: low byte 0
    EXPECT_EQ(0u, v.fantray2_fan8);
    // Byte 0xF6 read as signed is -10, kept in the unsigned field as its two's-complement pattern;
    // 0x80 at byte 36 likewise gives -128.
    EXPECT_EQ(uint32_t(-10), v.hosttemp1);
    EXPECT_EQ(uint32_t(-10), v.fantemp2);
    EXPECT_EQ(25u, v.annuntemp1);
    EXPECT_EQ(60u, v.mezztemp1);
    EXPECT_EQ(77u, v.mezztempint);
    EXPECT_EQ(35u, v.mezzinlettemp1);
    EXPECT_EQ(uint32_t(-128), v.mezztemp2int);
    EXPECT_EQ(168750u / 0x20, v.mezzfan);
    // Rail fields come from the callback by name; annun48v is not in the map and reads 0.
    EXPECT_EQ(4995u, v.fan5vsb);
    EXPECT_EQ(3000u, v.mezztrq3_0v);
    EXPECT_EQ(0u, v.annun48v);
    for (uint32_t untouched :
         {v.unused17, v.unused18, v.unused19, v.unused20, v.unused23, v.unused24, v.unused25, v.unused26}) {
        EXPECT_EQ(0xABABABABu, untouched);
    }
}

}  // namespace
