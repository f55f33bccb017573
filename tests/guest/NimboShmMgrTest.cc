// The direct manager: on areas written byte by byte (exact-length buffers),
// and, each scenario in a process of its own, on the simulated host's
// device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NimboAreaBytes.h"
#include "NimboGuestKit.h"
#include "Thrown.h"
#include "base/TimeSource.h"
#include "guest/NimboShmMgr.h"

namespace shmmgr {

using HalSim::SimNimboHost;
using HalTest::NimboAreaBytes;
using HalTest::errorText;
using Hal::NimboShmMgr;

const uint16_t kVer = 0xB701;
// The expected error texts, each ending in a space as thrown.
const std::string kNoChange = "nimboShmMgr: Segment data/timestamp no change ";
const std::string kOutBound = "nimboShmMgr: Segment data beyond the size limit ";
const std::string kNoSuchSeg = "nimboShmMgr: No such Segment ";

// Segment 1: 16 bytes at 0x100, "hello" written at {100 s, 7 us} with
// factors 5 and 1. Segment 5: 8 bytes at 0x200, never written.
NimboAreaBytes twoSegments() {
    // The table header has status valid and a count of 2. The segment arguments are offset,
    // status, factor1, factor2, seconds, microseconds and data.
    NimboAreaBytes a(0x400);
    a.header(1, 2)
        .entry(0, 1, 1, kVer, 16, 0x100)
        .entry(1, 1, 5, kVer, 8, 0x200)
        .segment(0x100, 1, 5, 1, 100, 7, "hello")
        .segment(0x200, 1, 0, 0, 0, 0);
    return a;
}

// The bytes read, or the error's text.
std::string dataRead(NimboShmMgr& m, uint16_t id, int offset, int length, bool force) {
    std::string buf(static_cast<size_t>(length), '\0');
    std::string err =
        errorText<Hal::SvcErr>([&] { m.getSegmentDataConfig(id, &buf[0], offset, length, kVer, force); });
    // errorText returns "no error" when nothing is thrown, and then the filled buffer is returned.
    return err == "no error" ? buf : err;
}

// The error's text, or "no error". Lengths beyond 64 KiB are for reads
// that must fail before they copy.
std::string readError(NimboShmMgr& m, uint16_t id, int offset, int length, bool force) {
    // A negative length, or one above 64 KiB, gets a 1-byte buffer. Such a call must therefore
    // throw before it copies anything.
    std::vector<char> buf(length > 0 && length <= 0x10000 ? static_cast<size_t>(length) : 1);
    return errorText<Hal::SvcErr>([&] { m.getSegmentDataConfig(id, buf.data(), offset, length, kVer, force); });
}

TEST(NimboShmMgr, SecondReadWithoutForceSeesNoChange) {
    NimboAreaBytes a = twoSegments();
    NimboShmMgr m(a.data(), a.size(), kVer);
    char buf[16] = {};
    // A read without force copies the data and keeps the segment's stamp.
    m.getSegmentDataConfig(1, buf, 0, 5, kVer, false);
    EXPECT_EQ("hello", std::string(buf, 5));
    // With the stamp unchanged, a second read without force throws "no change". With force the
    // same read goes ahead.
    EXPECT_EQ(kNoChange, readError(m, 1, 0, 5, false));
    EXPECT_EQ("no error", readError(m, 1, 1, 4, true));
    // Reads end at the size; one byte more, or a negative offset or length,
    // is out of bounds.
    EXPECT_EQ("no error", readError(m, 1, 0, 16, true));
    EXPECT_EQ("no error", readError(m, 1, 16, 0, true));
    EXPECT_EQ(kOutBound, readError(m, 1, 0, 17, true));
    EXPECT_EQ(kOutBound, readError(m, 1, 15, 2, true));
    EXPECT_EQ(kOutBound, readError(m, 1, -1, 2, true));
    EXPECT_EQ(kOutBound, readError(m, 1, 0, -1, true));
    EXPECT_EQ(kOutBound, readError(m, 1, 0x7FFFFFFF, 0x7FFFFFFF, true));
    // The kept stamp is the segment's, under its key.
    EXPECT_FALSE(m.segmentChangedSinceRead(Hal::NimboTimeStamp(100, 7), 1, kVer));
    EXPECT_TRUE(m.segmentChangedSinceRead(Hal::NimboTimeStamp(100, 8), 1, kVer));
    EXPECT_TRUE(m.segmentChangedSinceRead(Hal::NimboTimeStamp(100, 7), 5, kVer));
    EXPECT_EQ("vts1-46849", NimboShmMgr::segmentKey(1, kVer));
}

TEST(NimboShmMgr, HeaderReadKeepsNoStamp) {
    NimboAreaBytes a = twoSegments();
    a.put(0x100 + 2, "\x01\x02\x03\x04");
    NimboShmMgr m(a.data(), a.size(), kVer);
    _nimbo_shm_seghdr_t h;
    std::memset(&h, 0xEE, sizeof h);
    // The buffer is filled with 0xEE first, so every field checked below must have been written by
    // the header read.
    m.getSegmentDataHdr(1, &h, kVer, false);
    EXPECT_EQ(1, h.status);
    EXPECT_EQ(0, std::memcmp(h.reserved, "\x01\x02\x03\x04", 4));
    EXPECT_EQ(5, h.factor1);
    EXPECT_EQ(1, h.factor2);
    EXPECT_EQ(100u, h.secs);
    EXPECT_EQ(7u, h.usecs);
    // The header read kept no stamp, so the first data read without force still goes ahead.
    EXPECT_EQ("no error", readError(m, 1, 0, 5, false));
    // After a data read, a header read without force sees no change too.
    EXPECT_EQ(kNoChange, errorText<Hal::SvcErr>([&] { m.getSegmentDataHdr(1, &h, kVer, false); }));
}

TEST(NimboShmMgr, PutWritesFactorsAndStampsAfterTheLast) {
    // The clock stands before the segment's stamp: the write still gets a
    // newer one, so that readers see the change.
    Hal::Time::ScopedFakeSource clock(std::chrono::seconds(50));
    NimboAreaBytes a = twoSegments();
    NimboShmMgr m(a.data(), a.size(), kVer);
    EXPECT_EQ("no error", readError(m, 1, 0, 5, false));
    // The factors 3 and 4 give 3 * 4 = 12 bytes, which fits in the 16-byte segment. The checks
    // below show factor1 at +20, factor2 at +6, the stamp at +8 and the data at +24.
    m.putSegmentDataConfig(1, "abcdefghijkl", 3, 4, kVer);
    EXPECT_EQ(HalTest::le16(1), a.get(0x100, 2));
    EXPECT_EQ(HalTest::le16(3), a.get(0x100 + 20, 2));
    EXPECT_EQ(HalTest::le16(4), a.get(0x100 + 6, 2));
    // The clock stands at 50 s, behind the segment's stamp of {100, 7}. The write therefore takes
    // {100, 8}, one microsecond after the last stamp.
    EXPECT_EQ(HalTest::le64(100) + HalTest::le32(8), a.get(0x100 + 8, 12));
    EXPECT_EQ("abcdefghijkl", a.get(0x100 + 24, 12));
    // The stamp differs from the one kept at 549, so a read without force goes ahead.
    EXPECT_EQ("no error", readError(m, 1, 0, 12, false));

    clock.advance(std::chrono::seconds(100));
    // The clock now stands at 150 s, and segment 5's stamp is still {0, 0}. The write takes the
    // clock's time.
    m.putSegmentDataConfig(5, "12345678", 8, 1, kVer);
    EXPECT_EQ(HalTest::le64(150) + HalTest::le32(0), a.get(0x200 + 8, 12));

    struct Bad {
        int f1, f2;
    };
    // Segment 5 holds 8 bytes. Each pair is refused: a negative factor, a product over 8 (9 * 1
    // and 3 * 3), a factor over 16 bits, or a product that overflows.
    for (Bad b : {Bad{-1, -1}, Bad{-1, 0}, Bad{0, -3}, Bad{9, 1}, Bad{3, 3}, Bad{0x10000, 0}, Bad{0x7FFFFFFF, 2}}) {
        EXPECT_EQ(kOutBound, errorText<Hal::SvcErr>([&] { m.putSegmentDataConfig(5, "x", b.f1, b.f2, kVer); }))
            << b.f1 << " x " << b.f2;
    }
    // The table has no segment 2.
    EXPECT_EQ(kNoSuchSeg, errorText<Hal::SvcErr>([&] { m.putSegmentDataConfig(2, "x", 1, 1, kVer); }));
}

TEST(NimboShmMgr, TableWalkAndUntrustedEntries) {
    struct Case {
        char const* name;
        std::function<void(NimboAreaBytes&)> table;
        uint16_t id;
        bool found;
        uint32_t offset;
    };
    const Case cases[] = {
        {"count 2, in use at 1 and 5: 9 is not reached",
         [](NimboAreaBytes& a) {
             // The count of 2 covers the entries in use at positions 1 and 5, so the walk stops
             // before reaching position 9.
             a.header(1, 2).entry(1, 1, 2, kVer, 8, 0x100).entry(5, 1, 3, kVer, 8, 0x120).entry(9, 1, 4, kVer, 8,
                                                                                                0x140);
         },
         4, false, 0},
        {"entries not in use are not counted",
         [](NimboAreaBytes& a) { a.header(1, 1).entry(0, 0, 2, kVer, 8, 0x100).entry(13, 1, 4, kVer, 8, 0x140); },
         4, true, 0x140},
        {"the first of two",
         [](NimboAreaBytes& a) { a.header(1, 2).entry(3, 1, 4, kVer, 8, 0x100).entry(4, 1, 4, kVer, 8, 0x140); }, 4,
         true, 0x100},
        {"count 0", [](NimboAreaBytes& a) { a.header(1, 0).entry(0, 1, 4, kVer, 8, 0x100); }, 4, false, 0},
        {"other version", [](NimboAreaBytes& a) { a.header(1, 1).entry(0, 1, 4, 0xB702, 8, 0x100); }, 4, false, 0},
        {"ends at the area's last byte",
         [](NimboAreaBytes& a) { a.header(1, 1).entry(0, 1, 4, kVer, 0x400 - 0x100 - 24, 0x100); }, 4, true, 0x100},
        {"one byte past the area",
         [](NimboAreaBytes& a) { a.header(1, 1).entry(0, 1, 4, kVer, 0x400 - 0x100 - 23, 0x100); }, 4, false, 0},
        {"inside the table", [](NimboAreaBytes& a) { a.header(1, 1).entry(0, 1, 4, kVer, 8, 0xF8); }, 4, false, 0},
        {"a sum that wraps 32 bits",
         [](NimboAreaBytes& a) { a.header(1, 1).entry(0, 1, 4, kVer, 0xFFFFFF00u, 0x100); }, 4, false, 0},
    };
    // Each case starts from a fresh zeroed area holding only that case's header and entries.
    for (Case const& c : cases) {
        NimboAreaBytes a(0x400);
        c.table(a);
        NimboShmMgr m(a.data(), a.size(), kVer);
        uint32_t offset = 0, size = 0;
        EXPECT_EQ(c.found, m.segmentHdrOffset(c.id, offset, size, kVer)) << c.name;
        // The offset is compared only when the segment is found.
        EXPECT_EQ(c.offset, c.found ? offset : 0u) << c.name;
        if (!c.found) {
            _nimbo_shm_seghdr_t h;
            // A segment that is not found fails every read with "No such Segment", with force and
            // even at zero length.
            EXPECT_EQ(kNoSuchSeg, errorText<Hal::SvcErr>([&] { m.getSegmentDataHdr(c.id, &h, kVer, true); }))
                << c.name;
            EXPECT_EQ(kNoSuchSeg, readError(m, c.id, 0, 0, true)) << c.name;
        }
    }
}

TEST(NimboShmMgr, AreaValidity) {
    HalTest::LogLines log;
    NimboAreaBytes a = twoSegments();
    // The signature has a newline in it, which the log shows escaped as \x0a.
    a.header(1, 2, 1000, 0, std::string("-NvNimb\nv1.0", 12));
    NimboShmMgr signedMgr(a.data(), a.size(), kVer);
    EXPECT_FALSE(signedMgr.memoryValid());
    EXPECT_EQ(std::vector<std::string>{"6 Found HalnImboShm header signature:-NvNimb\\x0av1.0, not matched with "
                                       "version:46849"},
              log.levelsAndTexts());
    EXPECT_EQ(kNoSuchSeg, readError(signedMgr, 1, 0, 5, true));
    // An area with a bad signature reports no generic header change.
    EXPECT_FALSE(signedMgr.genericHdrChanged());
    // Another area version does not look at the signature.
    NimboShmMgr otherMgr(a.data(), a.size(), 0x0100);
    EXPECT_TRUE(otherMgr.memoryValid());
    EXPECT_TRUE(otherMgr.genericHdrChanged());

    log.clear();
    // Validity is checked again on each call, so setting the status to 0 after construction makes
    // the area invalid.
    a.header(0, 2);
    EXPECT_FALSE(signedMgr.memoryValid());
    EXPECT_EQ(std::vector<std::string>{"6 SHM header status invalid."}, log.levelsAndTexts());

    // 255 bytes is too short for the table, so the area is invalid whatever its contents.
    NimboAreaBytes tooShort(255);
    NimboShmMgr shortMgr(tooShort.data(), tooShort.size(), kVer);
    EXPECT_FALSE(shortMgr.memoryValid());
}

TEST(NimboShmMgr, HostWritingTheSegmentFailsTheRead) {
    NimboAreaBytes a = twoSegments();
    NimboShmMgr m(a.data(), a.size(), kVer);
    a.put(0x100, HalTest::le16(0));  // a write in progress
    // With the status at 0, both data reads and header reads fail with "Segment invalid", even
    // with force.
    EXPECT_EQ("nimboShmMgr: Segment invalid ", readError(m, 1, 0, 5, true));
    _nimbo_shm_seghdr_t h;
    EXPECT_EQ("nimboShmMgr: Segment invalid ",
              errorText<Hal::SvcErr>([&] { m.getSegmentDataHdr(1, &h, kVer, true); }));
    // The failed read kept no stamp.
    a.put(0x100, HalTest::le16(1));
    EXPECT_EQ("no error", readError(m, 1, 0, 5, false));
}

TEST(NimboTimeStamp, ComparesBothFieldsAndReadsTheProjectClock) {
    Hal::Time::ScopedFakeSource clock(std::chrono::seconds(1000000000) + std::chrono::microseconds(42));
    // true makes the stamp read the project clock, which here is faked to 1000000000 s and 42 µs.
    Hal::NimboTimeStamp now(true);
    EXPECT_EQ(1000000000u, now.secs());
    EXPECT_EQ(42u, now.usecs());
    Hal::NimboTimeStamp copy(now);
    EXPECT_FALSE(copy.different(now));
    copy.usecs(43);
    EXPECT_TRUE(copy.different(now));
    // different compares both fields. A stamp that is one second apart differs, and an equal
    // seconds and microseconds pair does not.
    EXPECT_TRUE(now.different(1000000001, 42));
    EXPECT_FALSE(now.different(1000000000, 42));
    // A stamp built with false does not read the clock. Its fields are set by hand to {5, 6},
    // which differ from now.
    Hal::NimboTimeStamp unset(false);
    unset.secs(5);
    unset.usecs(6);
    EXPECT_TRUE(unset.different(now));
}

// ---- on the simulated host's device ----

TEST(NimboShmMgr, DeviceMissingLeavesEveryAccessInvalid) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start(SimNimboHost::defaultAreas(), false));
        HalTest::LogLines log;
        // The device is not found, so the manager stays uninitialised and each access fails as if
        // no segment existed.
        NimboShmMgr m(0xB7B7, 0xF101, kVer);
        HAL_NS_CHECK(!m.initialised());
        HAL_NS_CHECK_EQ(kNoSuchSeg, readError(m, 1, 0, 1, true));
        HAL_NS_CHECK_EQ(kNoSuchSeg, errorText<Hal::SvcErr>([&] { m.putSegmentDataConfig(1, "x", 1, 1, kVer); }));
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "No Norv PCI device found with  devid = 0xf101."));
        // The manager also logs at debug level that the device was not initialised.
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_DEBUG, "Norv PCI 0xf101 SHM Device not initialized."));
        return std::string();
    });
}

TEST(NimboShmMgr, ReadsAndWritesTheHostsUnalignedArea) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        auto areas = SimNimboHost::defaultAreas();
        areas[0].base = 0xfe000010;
        // The area starts 16 bytes past a page boundary, as in the interface test.
        HAL_NS_CHECK(kit.start(areas));
        std::string tail(0x8000 - 24, 't');
        tail.back() = 'Z';
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 5, tail));
        HalTest::LogLines log;
        NimboShmMgr m(0xB7B7, 0xF101, kVer);
        HAL_NS_CHECK(m.initialised());
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_INFO, "Found Norv PCI SHM device at 0:2.0 base0 :0xfe000010 size:65536"));
        // Segment 5 is read whole to its last byte, which the final 'Z' marks. Reading without
        // force keeps the stamp for the next line.
        HAL_NS_CHECK_EQ(tail, dataRead(m, 5, 0, static_cast<int>(tail.size()), false));
        HAL_NS_CHECK_EQ(kNoChange, readError(m, 5, 0, 1, false));

        // The guest's write is the host's to read, factors and all.
        m.putSegmentDataConfig(1, "abcdefghijkl", 3, 4, kVer);
        HAL_NS_CHECK_EQ(std::string("abcdefghijkl"), kit.host->read(SimNimboHost::kCfgDevid, 1));
        // The host's header carries the guest's factors and a valid status.
        HalSim::NimboSegHeader h = kit.host->header(SimNimboHost::kCfgDevid, 1);
        HAL_NS_CHECK_EQ(3, h.factor1);
        HAL_NS_CHECK_EQ(4, h.factor2);
        HAL_NS_CHECK_EQ(1, h.status);

        // A host that replays the stamp a reader has seen hides its write:
        // the stamp is all a reader has to go by.
        HAL_NS_CHECK_EQ(std::string("abcdefghijkl"), dataRead(m, 1, 0, 12, false));
        // replayWrite changes the bytes but keeps the stamp the reader already has. A read without
        // force therefore reports no change, and only a forced read returns the new data.
        HAL_NS_CHECK_EQ(0, kit.host->replayWrite(SimNimboHost::kCfgDevid, 1, "ABCDEFGHIJKL"));
        HAL_NS_CHECK_EQ(kNoChange, readError(m, 1, 0, 12, false));
        HAL_NS_CHECK_EQ(std::string("ABCDEFGHIJKL"), dataRead(m, 1, 0, 12, true));
        return std::string();
    });
}

TEST(NimboShmMgr, ReadsAreWholeOrRefusedWhileTheHostRewrites) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        // The patterns have equal lengths, so only the contents can tell a whole read from a mixed
        // one.
        std::string const as(4000, 'A'), bs(4000, 'B');
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 1, as));
        NimboShmMgr m(0xB7B7, 0xF101, kVer);
        HAL_NS_CHECK_EQ(0, kit.host->churn(SimNimboHost::kCfgDevid, 1, {as, bs}));
        int changes = 0;
        std::string buf(4000, '\0'), last = as;
        for (int i = 0; i < 5000000 && changes < 20; ++i) {
            std::string err =
                errorText<Hal::SvcErr>([&] { m.getSegmentDataConfig(1, &buf[0], 0, 4000, kVer, true); });
            if (err == "no error") {
                HAL_NS_CHECK(buf == as || buf == bs);
                changes += buf != last;
                last = buf;
            } else {
                // A read the host overlapped is refused, either because the stamp moved during the
                // read or because the segment was mid-write. A mixed buffer is never returned.
                HAL_NS_CHECK(err == "nimboShmMgr: Segment timestamp changed " ||
                             err == "nimboShmMgr: Segment invalid ");
            }
        }
        // The check needs stopChurn to report at least one host write. The loop must also have
        // seen exactly 20 changes before its 5000000-attempt bound.
        HAL_NS_CHECK(kit.host->stopChurn() > 0);
        HAL_NS_CHECK_EQ(20, changes);
        return std::string();
    });
}

}  // namespace shmmgr
