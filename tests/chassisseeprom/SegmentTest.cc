/*
 * Tests how VoltraneSeeprom reads a board's identity segment from a simulated SEEPROM. There is a
 * primary copy at offset 0 and a secondary at 0x4000, each a 64-byte header with a CRC8, followed
 * by data checked by a CRC32 at an offset the header gives. The Fixture supplies the simulated
 * chassis (sim), the object under test (seeprom) and a captured log, and load() places segment
 * bytes in a device image behind a bus and PIC, whose reads and writes the tests count. The cases
 * cover parsing, the header and CRC checks, repair of an invalid primary from a valid secondary,
 * caching of a valid record, the errors when neither copy is valid, and first use from two
 * threads.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChassisFixture.h"
#include "dev/can/VoltraneSeepromDevErr.h"

namespace {

using namespace ChassisTest;
using Hal::VoltraneSeeprom;
using HalSim::SimChassisSeeprom;

// Device addresses passed to load() and the getters; the error texts below show them back as
// device=0xa6, 0xa2 and 0xa4.
const uint8_t kMain = 0xA6;
const uint8_t kMezz = 0xA2;
const uint8_t kAnnun = 0xA4;

// Builds a header for the simulated segment builder; the first test passes poolExp 9 and expects a
// macPoolSize of 512, that is 2^9.
SimSegmentHeader header(uint16_t type, uint16_t rev = 1, uint8_t poolExp = 4) {
    SimSegmentHeader h;
    h.boardType = type;
    h.revision = rev;
    h.baseMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    h.poolExp = poolExp;
    return h;
}

// A segment with two text fields, 0x0101 holding id and 0x0103 holding "ASN-" plus id; the tests
// tell copies apart by the 0x0101 field and by the board type.
Bytes segment(uint16_t type, const std::string& id = "MB-1") {
    return HalSim::SimChassisCan::segment(header(type), {{0x0101, text(id)}, {0x0103, text("ASN-" + id)}});
}

// A copy whose header CRC no longer matches.
Bytes badHeader(Bytes seg) {
    // Byte 63 is the last of the 64-byte header; complementing it always changes it, since ~x
    // never equals x, so the CRC8 check fails whatever the byte held.
    seg[63] = static_cast<uint8_t>(~seg[63]);
    return seg;
}

class Segments : public Fixture {
protected:
    // Pointer to a getter such as getMainboardSeeprom, so one table-driven test can call each
    // getter as (obj->*get)(rec).
    typedef void (VoltraneSeeprom::*Getter)(Record&);
};

TEST_F(Segments, ValidPrimaryIsReadOnceAndServedFromTheCache) {
    // poolExp 9 is what yields the macPoolSize of 512 checked below.
    SimSegmentHeader h = header(0x0A01, 0x0203, 9);
    Bytes seg = HalSim::SimChassisCan::segment(
        h, {{0x0101, text("MBID")}, {0x0104, text("400-1234-01")}, {0x0100, {0x07, 0x01}}});
    SimChassisSeeprom& img = load(1, kOwn, kMain, 0, seg);
    Record rec;
    seeprom->getMainboardSeeprom(rec);
    EXPECT_EQ(1, rec.valid);
    EXPECT_EQ(1, rec.parsed);
    EXPECT_EQ(0x0A01, rec.boardType);
    EXPECT_EQ(0x0203, rec.revision);
    EXPECT_EQ((Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), rec.baseMac);
    EXPECT_EQ(512, rec.macPoolSize);
    EXPECT_EQ(text("MBID"), rec.fields[0x0101]);
    EXPECT_EQ(text("400-1234-01"), rec.fields[0x0104]);
    EXPECT_EQ((Bytes{0x07, 0x01}), rec.fields[0x0100]);
    EXPECT_EQ(Bytes(seg.begin(), seg.begin() + 64), rec.header);
    EXPECT_EQ(Bytes(seg.begin() + 64, seg.end()), rec.data);
    // Two read transactions on a valid primary: the header, then the data; nothing is written and
    // no warning is logged.
    EXPECT_EQ(2u, img.reads());
    EXPECT_TRUE(img.writes().empty());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());

    // Exchanges are counted over the whole simulator, so any hardware access on the second call
    // would show; the record must come from the cache.
    std::size_t before = sim->exchanges();
    Record again;
    seeprom->getMainboardSeeprom(again);
    EXPECT_EQ(before, sim->exchanges());
    EXPECT_EQ(text("MBID"), again.fields[0x0101]);
}

TEST_F(Segments, BadPrimaryHeaderIsRepairedFromTheSecondary) {
    // Distinct board types and ids (0x0101 with OLD, 0x0202 with NEW) make it plain which copy
    // ended up in the record.
    Bytes primary = badHeader(segment(0x0101, "OLD"));
    Bytes secondary = segment(0x0202, "NEW");
    SimChassisSeeprom& img = load(1, kOwn, kMain, 0, primary);
    // The secondary copy sits one 0x4000-byte segment further on.
    img.load(0x4000, secondary);
    Record rec;
    seeprom->getMainboardSeeprom(rec);
    EXPECT_EQ(0x0202, rec.boardType);
    EXPECT_EQ(text("NEW"), rec.fields[0x0101]);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "segment header CRC(8) failure: computed crc8 = 0x"));
    EXPECT_EQ((std::vector<std::string>{"Primary mainboard SEEPROM segment invalid - repair from secondary"}),
              log.with(Hal::LOG_LVL_WARNING, "Primary"));
    EXPECT_EQ((std::vector<std::string>{"Repairing primary SEEPROM segment"}), log.with(Hal::LOG_LVL_NOTICE));
    // After the repair the primary area holds the secondary's bytes: the header at 0 and the data
    // from 0x40 on.
    EXPECT_EQ(Bytes(secondary.begin(), secondary.begin() + 64), img.bytes(0, 64));
    EXPECT_EQ(Bytes(secondary.begin() + 64, secondary.end()), img.bytes(0x40, secondary.size() - 64));
    // The header and the data go as two writes, page by page from 0.
    std::vector<SimChassisSeeprom::PageWrite> w = img.writes();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(0u, w.front().offset);
    EXPECT_EQ(0x40u, w[1].offset);

    // Repaired: a new object finds a valid primary and writes nothing.
    img.clearCounts();
    // A fresh VoltraneSeeprom has no cache and must read the device itself; two reads and no
    // writes show the repaired primary now passes both checks.
    Hal::VoltraneSeeprom fresh(*bus1, *bus2, seepromDev, *cpld);
    Record again;
    fresh.getMainboardSeeprom(again);
    EXPECT_EQ(text("NEW"), again.fields[0x0101]);
    EXPECT_EQ(2u, img.reads());
    EXPECT_TRUE(img.writes().empty());
}

// Each getter reads its own device behind its own PIC, names itself in the
// repair warning and throws its own kind when neither copy is valid.
TEST_F(Segments, EachGetterItsDevicePicRepairTextAndError) {
    // One row per getter: the bus and PIC it talks through, its device, the warning it logs on
    // repair and the error text thrown when both copies fail. The chassis row shares the
    // annunciator's bus, PIC and texts but uses device 0xA0.
    struct Case {
        const char* name;
        Getter get;
        uint8_t bus;
        uint8_t pic;
        uint8_t device;
        const char* repair;
        const char* error;
    } const cases[] = {
        {"main board", &VoltraneSeeprom::getMainboardSeeprom, 1, kOwn, kMain,
         "Primary mainboard SEEPROM segment invalid - repair from secondary",
         "VoltraneSeeprom: invalid primary and secondary Mainboard segments read failed (device=0xa6)\n"},
        {"mezzanine", &VoltraneSeeprom::getMezzanineSeeprom, 1, kOwn, kMezz,
         "Primary mezzanine SEEPROM segment invalid - repair from secondary",
         "VoltraneSeeprom: invalid primary and secondary Mezzanine segments read failed (device=0xa2)\n"},
        {"fan tray", &VoltraneSeeprom::getFanTraySeeprom, 1, 0x40, 0xA4,
         "Primary fan tray SEEPROM segment invalid - repair from secondary",
         "VoltraneSeeprom: invalid primary and secondary Fan Tray segments read failed (device=0xa4 "
         "canid=0x40)\n"},
        {"annunciator", &VoltraneSeeprom::getAnnunciatorSeeprom, 2, 0x50, kAnnun,
         "Primary annunciator SEEPROM segment invalid - repair from secondary",
         "VoltraneSeeprom: invalid primary and secondary Annunciator segments read failed (device=0xa4 "
         "canid=0x50)\n"},
        // An 8-slot chassis has a SEEPROM of its own.
        {"chassis", &VoltraneSeeprom::getChassisSeeprom, 2, 0x50, 0xA0,
         "Primary annunciator SEEPROM segment invalid - repair from secondary",
         "VoltraneSeeprom: invalid primary and secondary Annunciator segments read failed (device=0xa0 "
         "canid=0x50)\n"},
    };
    uint16_t type = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Bumped per row so each getter sees a board type of its own, and the check on
        // rec.boardType proves the record came from this row's secondary.
        ++type;
        // Only a bad primary is loaded and the secondary area holds no valid segment, so the
        // getter must throw and write nothing.
        SimChassisSeeprom& img = load(c.bus, c.pic, c.device, 0, badHeader(segment(type)));
        Record rec;
        EXPECT_EQ(c.error, thrownText<Hal::DevErr>([&] { (seeprom.get()->*c.get)(rec); }));
        EXPECT_TRUE(img.writes().empty());
        // One header read per copy: neither header passes, so no data is read.
        EXPECT_EQ(2u, img.reads());

        // The failed call left nothing cached, so once a good secondary is loaded the same getter
        // reads again and repairs the primary.
        Bytes good = segment(type);
        img.load(0x4000, good);
        (seeprom.get()->*c.get)(rec);
        EXPECT_EQ(type, rec.boardType);
        EXPECT_EQ((std::vector<std::string>{c.repair}), log.with(Hal::LOG_LVL_WARNING, "Primary"));
        EXPECT_EQ(Bytes(good.begin(), good.begin() + 64), img.bytes(0, 64));
    }
}

// EXPECT_THROW also matches derived types, so this pins the base each error kind can be caught by:
// the fan tray and register reads give DevIOErr, the other three getters CritDevErr.
TEST_F(Segments, ErrorKindsKeepTheirBases) {
    Record rec;
    EXPECT_THROW(seeprom->getMainboardSeeprom(rec), Hal::CritDevErr);
    EXPECT_THROW(seeprom->getMezzanineSeeprom(rec), Hal::CritDevErr);
    EXPECT_THROW(seeprom->getFanTraySeeprom(rec), Hal::DevIOErr);
    EXPECT_THROW(seeprom->getAnnunciatorSeeprom(rec), Hal::CritDevErr);
    EXPECT_THROW(seeprom->getEepromRegisterData(0, rec.header), Hal::DevIOErr);
}

// The header checks, one segment at a time through the public check.
TEST_F(Segments, HeaderAndCrcChecks) {
    // Each row builds a segment and gives whether validateSeepromData accepts it, which warning it
    // logs and how many read transactions the check takes.
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        bool valid;
        const char* warning;  // a warning line containing this, or null for none
        unsigned reads;       // read transactions: header only, or header and data
    } const cases[] = {
        {"crc offset 64", [] { return HalSim::SimChassisCan::segment(header(1), {}, {}, 64); }, true,
         "Unpopulated data segment", 2},
        {"crc offset 71", [] { return HalSim::SimChassisCan::segment(header(1), {}, Bytes(7, 0xFF)); }, true,
         "Unpopulated data segment", 2},
        {"crc offset 72", [] { return HalSim::SimChassisCan::segment(header(1), {}, Bytes(8, 0xFF)); }, true,
         nullptr, 2},
        // The data read runs 8 bytes past the segment, into the next one.
        {"crc offset 16384", [] { return HalSim::SimChassisCan::segment(header(1), {}, {}, 16384); }, true,
         nullptr, 1 + 256},
        {"crc offset 16385",
         [] {
             // Bytes 14 and 15 hold the CRC32 offset low byte first: 0x01 and 0x40 give 0x4001,
             // one past a 0x4000 segment. fixCrcs is applied after the edit so the header check
             // reports the entries, not a CRC failure.
             Bytes s = HalSim::SimChassisCan::segment(header(1), {}, {}, 64);
             s[14] = 0x01;
             s[15] = 0x40;
             HalSim::SimChassisCan::fixCrcs(s);
             return s;
         },
         false,
         "unexpected header entries:  headersize = 0x40 (0x40), segmentsize = 0x4000 (0x4000), "
         "crc32offset = 0x4001 (< 0x4000)",
         1},
        {"crc offset 63",
         [] {
             Bytes s = HalSim::SimChassisCan::segment(header(1), {}, {}, 64);
             // Only the low byte changes; the high byte stays 0x00 from offset 64, giving 0x3f, an
             // offset inside the header, which is refused after the header read.
             s[14] = 63;
             HalSim::SimChassisCan::fixCrcs(s);
             return s;
         },
         false, "crc32offset = 0x3f", 1},
        {"8 KB segment",
         [] {
             SimSegmentHeader h = header(1);
             // The sizes are exponents of two: segSizeExp 13 gives 0x2000 and hdrSizeExp 7 below
             // gives 0x80, while the check wants 0x4000 and 0x40.
             h.segSizeExp = 13;
             return HalSim::SimChassisCan::segment(h, {});
         },
         false, "segmentsize = 0x2000 (0x4000)", 1},
        {"128-byte header",
         [] {
             SimSegmentHeader h = header(1);
             h.hdrSizeExp = 7;
             return HalSim::SimChassisCan::segment(h, {});
         },
         false, "headersize = 0x80 (0x40)", 1},
        {"bad data crc",
         [] {
             Bytes s = HalSim::SimChassisCan::segment(header(1), {{0x0103, text("ABCDEFGH")}});
             // Byte 68 lies in the data just after the 64-byte header; the header still passes, so
             // the damage shows only once the data is read, hence two reads.
             s[68] ^= 1;
             return s;
         },
         false, "data segment CRC(32) failure: computed crc32 = 0x", 2},
        {"bad header crc", [] { return badHeader(segment(1)); }, false, "segment header CRC(8) failure", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        SimChassisSeeprom& img = sim->image(1, kOwn, kMain);
        // The whole image is filled with 0xFF first, so no bytes of the previous row can leak in;
        // the 16384 row's read past the segment lands in this fill.
        img.load(0, Bytes(0x8000, 0xFF));
        img.load(0, c.make());
        img.clearCounts();
        Record rec;
        // rec is new for each row, so the first call always goes to the device.
        EXPECT_EQ(c.valid, seeprom->validateSeepromData(*bus1, rec, kMain, 0));
        EXPECT_EQ(c.valid ? 1 : 0, rec.valid);
        EXPECT_EQ(c.reads, img.reads());
        std::vector<std::string> warnings = log.with(Hal::LOG_LVL_WARNING);
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(1u, warnings.size());
            EXPECT_NE(std::string::npos, warnings[0].find(c.warning)) << warnings[0];
        }
        // When only the header was read, the refused segment leaves no data in the record.
        if (c.reads == 1) {
            EXPECT_TRUE(rec.data.empty());
        }
        // A valid record is not read again.
        img.clearCounts();
        EXPECT_EQ(c.valid, seeprom->validateSeepromData(*bus1, rec, kMain, 0));
        // A valid rec is returned as it stands without a read; an invalid one is checked again
        // from scratch, taking the same number of reads.
        EXPECT_EQ(c.valid ? 0u : c.reads, img.reads());
    }
}

TEST_F(Segments, FailedHeaderReadCountsAsInvalidAndIsRepaired) {
    Bytes good = segment(0x44, "SEC");
    // Only the secondary is loaded, for the mezzanine device; the primary area holds no segment.
    SimChassisSeeprom& img = load(1, kOwn, kMezz, 0x4000, good);
    // The first chunk (the primary's header) cannot take the bus; then it can.
    sim->ownPic().scriptLock(1, 0, 30);
    Record rec;
    seeprom->getMezzanineSeeprom(rec);
    // The failed header read is logged as an error and then handled like an invalid primary: the
    // secondary is used and copied over offset 0.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR,
                        "SEEPROM read error: VoltraneSeepromDev: read abort: canId 0x0 device "
                        "0xa2 offset 0x0"));
    EXPECT_EQ(text("SEC"), rec.fields[0x0101]);
    EXPECT_EQ(Bytes(good.begin(), good.end()), img.bytes(0, good.size()));
}

TEST_F(Segments, FailedRepairLeavesTheValidSecondaryCached) {
    Bytes good = segment(0x55, "SEC");
    SimChassisSeeprom& img = load(1, kOwn, kMain, 0, badHeader(segment(0x55, "PRI")));
    img.load(0x4000, good);
    // Three chunks go through: the primary header, the secondary header and
    // data; the repair's first cannot take the bus.
    sim->refuseLock(1, kOwn, 4);
    Record rec;
    // The repair's write abort is what the caller receives as the thrown error.
    EXPECT_EQ("VoltraneSeepromDev: write abort: canId 0x0 device 0xa6 offset 0x0\n",
              thrownText<Hal::VoltraneSeepromDevErr>([&] { seeprom->getMainboardSeeprom(rec); }));
    // The valid secondary was cached before the failed repair: the next call makes no exchange,
    // returns it, and no write reached the image.
    std::size_t before = sim->exchanges();
    seeprom->getMainboardSeeprom(rec);
    EXPECT_EQ(before, sim->exchanges());
    EXPECT_EQ(text("SEC"), rec.fields[0x0101]);
    EXPECT_TRUE(img.writes().empty());
}

TEST_F(Segments, DataReadFailureLeavesTheRecordToBeReadAgain) {
    Bytes good = segment(0x66, "PRI");
    SimChassisSeeprom& img = load(1, kOwn, kMain, 0, good);
    // Here the second transaction, the data read at 0x40, is refused after the header read went
    // through.
    sim->refuseLock(1, kOwn, 2);
    Record rec;
    EXPECT_EQ("VoltraneSeepromDev: read abort: canId 0x0 device 0xa6 offset 0x40\n",
              thrownText<Hal::VoltraneSeepromDevErr>([&] { seeprom->getMainboardSeeprom(rec); }));
    // A reset of the PIC's I2C bus drops the lock scripts.
    Hal::CanPicCmdDev& dev = *bus1;
    dev.resetDevice(Hal::CanPicCmdDev::kI2cBusDevice, 0, false);
    // Counting from here, a full header and data read shows that nothing from the failed attempt
    // was cached.
    img.clearCounts();
    seeprom->getMainboardSeeprom(rec);
    EXPECT_EQ(text("PRI"), rec.fields[0x0101]);
    EXPECT_EQ(2u, img.reads());
}

TEST_F(Segments, FirstUseFromTwoThreadsReadsAndRepairsOnce) {
    Bytes good = segment(0x77, "SEC");
    SimChassisSeeprom& img = load(1, kOwn, kMain, 0, badHeader(segment(0x77, "PRI")));
    img.load(0x4000, good);
    Record a, b;
    // Both threads make the first call at once; three reads and a single repair notice show one of
    // them did the work and the other got its result.
    std::thread t([&] { seeprom->getMainboardSeeprom(a); });
    seeprom->getMainboardSeeprom(b);
    t.join();
    EXPECT_EQ(text("SEC"), a.fields[0x0101]);
    EXPECT_EQ(text("SEC"), b.fields[0x0101]);
    // Primary header, secondary header and data; one repair.
    EXPECT_EQ(3u, img.reads());
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_NOTICE, "Repairing").size());
}

TEST_F(Segments, MezzanineInfoTouchesNoHardware) {
    Record rec;
    // A non-zero marker shows the info call clears valid rather than leaving it; before any getter
    // has run it answers without a bus exchange.
    rec.valid = 9;
    seeprom->getMezzanineSeepromInfo(rec);
    EXPECT_EQ(0, rec.valid);
    EXPECT_EQ(0, rec.parsed);
    EXPECT_TRUE(rec.header.empty());
    EXPECT_EQ(0u, sim->exchanges());

    load(1, kOwn, kMezz, 0, segment(0x88, "MZ"));
    Record read;
    // Once the getter has read the segment, the info call returns the same fields.
    seeprom->getMezzanineSeeprom(read);
    seeprom->getMezzanineSeepromInfo(rec);
    EXPECT_EQ(text("MZ"), rec.fields[0x0101]);
}

}  // namespace
