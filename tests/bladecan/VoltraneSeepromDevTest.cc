/*
 * Exercises Hal::VoltraneSeepromDev against the blade fixture's simulated PICs. Reads and writes
 * are split into chunks that stop at 64-byte boundaries, and each chunk's command codes and
 * address bytes are checked. Other tests cover aborts when a bus lock is refused or a byte write
 * fails, a wait for the write cycle between pages, and refusal of offsets and lengths past the
 * 16-bit address range. SetUp fills the own PIC's SEEPROM with a known pattern so every test can
 * tell untouched bytes from written ones. Each transfer's recorded codes are compared with what
 * expectedCodes builds for the expected chunks.
 */
#include <functional>
#include <string>

#include "BladeFixture.h"
#include "dev/can/VoltraneSeepromDev.h"

namespace {

using BladeTest::Bytes;
using HalTest::thrownText;

// The SEEPROM's device address; a read also sends kDevice + 1 as the read address.
const unsigned kDevice = 0xA0;

class Seeprom : public BladeTest::Fixture {
protected:
    // Pattern SetUp loads at offset at, truncated to 8 bits: old(64) is 451 mod 256 = 195.
    static uint8_t old(std::size_t at) { return static_cast<uint8_t>(at * 7 + 3); }
    // Pattern for written data, index XOR 0x5A: fresh(0) is 0x5A, while old(0) is 3.
    static uint8_t fresh(std::size_t i) { return static_cast<uint8_t>(i ^ 0x5A); }

    void SetUp() override {
        BladeTest::Fixture::SetUp();
        Bytes mem(0x200);
        for (std::size_t i = 0; i < mem.size(); ++i) {
            mem[i] = old(i);
        }
        // The first 0x200 bytes hold the pattern, enough for the 130-byte writes from offset 0.
        ownPic.seeprom().load(0, mem);
        mem.assign(0x10, 0xEE);
        // The last 16 addresses of the 64 KiB range hold 0xEE, so the read at 0xFFF0 sees known
        // data right up to the end.
        ownPic.seeprom().load(0xFFF0, mem);
    }

    // The command codes of one transfer of the given chunks.
    static Bytes expectedCodes(bool write, const std::vector<unsigned>& chunks) {
        // Per chunk: five opening codes; for a read, two more; then n codes of 0x35 (write) or
        // 0x36 (read); then two closing codes. A write of chunks {2, 1} gives 9 + 8 = 17 codes.
        Bytes out;
        for (unsigned n : chunks) {
            out.insert(out.end(), {0x30, 0x31, 0x35, 0x35, 0x35});
            if (!write) {
                out.insert(out.end(), {0x33, 0x35});
            }
            out.insert(out.end(), n, write ? 0x35 : 0x36);
            out.insert(out.end(), {0x32, 0x30});
        }
        return out;
    }

    Hal::VoltraneSeepromDev seeprom;
};

TEST_F(Seeprom, TransfersGoOnePageAtATime) {
    // A second PIC, id 0x21, on the daemon's bus 1. The remote flag picks whether commands go to
    // it or to the blade's own PIC.
    HalSim::SimBladePic remote{0x21};
    daemon.attachPic(1, &remote);
    // Distinct data at 60..69 on the remote SEEPROM, so a remote read can't pass by returning the
    // own PIC's pattern.
    remote.seeprom().load(60, {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A});
    // chunks is the expected split at 64-byte boundaries. Offset 60, length 10 gives 4 bytes up to
    // 64, then 6. 130 bytes from 0 gives 64, 64, 2. Offset 0x3E gives 2, then 1. Zero length sends
    // nothing.
    struct Case {
        bool write;
        unsigned offset, length;
        std::vector<unsigned> chunks;
        bool remote;
    } cases[] = {
        {false, 60, 10, {4, 6}, false},   {false, 0, 1, {1}, false},        {false, 0, 0, {}, false},
        {false, 0xFFF0, 16, {16}, false}, {false, 60, 10, {4, 6}, true},    {true, 0, 130, {64, 64, 2}, false},
        {true, 0x3E, 3, {2, 1}, false},   {true, 0x3E, 3, {2, 1}, true},    {true, 0, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.write) + " " + std::to_string(c.offset) + " " + std::to_string(c.length) +
                     " " + std::to_string(c.remote));
        // pic must receive every command of the case and other none (checked below), so both logs
        // are cleared first.
        HalSim::SimBladePic& pic = c.remote ? remote : ownPic;
        HalSim::SimBladePic& other = c.remote ? ownPic : remote;
        pic.clearCommands();
        other.clearCommands();
        // Write count before the call, so the check after it can demand one stored page per chunk.
        unsigned pages = pic.seeprom().writes();
        // Starts as 3 bytes of 0xCC. The whole-vector comparison below means a read must leave
        // exactly length bytes, so a zero-length read leaves it empty.
        Bytes data(3, 0xCC);
        if (c.write) {
            data.resize(c.length);
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] = fresh(i);
            }
            EXPECT_EQ(int(c.length), seeprom.remoteWrite(*dev, data, kDevice, c.offset, 0x21, c.remote));
            for (std::size_t i = 0; i < c.length; ++i) {
                ASSERT_EQ(fresh(i), pic.seeprom().at(c.offset + i)) << i;
            }
            EXPECT_EQ(pages + c.chunks.size(), pic.seeprom().writes());
        } else {
            EXPECT_EQ(int(c.length), seeprom.remoteRead(*dev, data, kDevice, c.offset, int(c.length), 0x21, c.remote));
            Bytes want;
            for (unsigned i = 0; i < c.length; ++i) {
                want.push_back(pic.seeprom().at(c.offset + i));
            }
            EXPECT_EQ(want, data);
        }
        EXPECT_EQ(expectedCodes(c.write, c.chunks), codes(pic));
        EXPECT_TRUE(other.commands().empty());
        // Address bytes: the device, the chunk's offset high byte first, and
        // the device's read address; a read's last byte of a chunk ends it.
        std::vector<Bytes> sent = dataOf(pic);
        // Walks the sent entries chunk by chunk, with cur as the chunk's start. For offset 60 the
        // first chunk sends 0 and 60, and the second sends 0 and 64.
        unsigned cur = c.offset;
        std::size_t at = 0;
        for (unsigned n : c.chunks) {
            // Skips the two entries of the chunk's opening.
            at += 2;
            EXPECT_EQ((Bytes{kDevice, 0}), sent[at++]);
            EXPECT_EQ(cur / 256, sent[at++][0]);
            EXPECT_EQ(cur % 256, sent[at++][0]);
            if (!c.write) {
                // Skips the entry before the read address.
                ++at;
                EXPECT_EQ(kDevice + 1, sent[at++][0]);
                for (unsigned i = 0; i < n; ++i) {
                    // Every byte read but the chunk's last carries 1, and the last carries 0.
                    EXPECT_EQ(i + 1 < n ? 1 : 0, sent[at++][1]);
                }
            } else {
                at += n;
            }
            // Skips the two closing entries.
            at += 2;
            cur += n;
        }
    }
}

// With the lock refused for the second chunk, the first 4 bytes (60..63) are done. The error names
// the transfer's start offset, 0x3c = 60.
TEST_F(Seeprom, BusLockRefusedOnTheSecondChunk) {
    struct Case {
        bool write;
        const char* text;
    } cases[] = {{false, "VoltraneSeepromDev: read abort: canId 0x0 device 0xa0 offset 0x3c\n"},
                 {true, "VoltraneSeepromDev: write abort: canId 0x0 device 0xa0 offset 0x3c\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        ownPic.scriptLock(0, 13, 1);
        ownPic.scriptLock(1, 0, 30);
        Bytes data;
        if (c.write) {
            data.assign(10, 0x11);
            EXPECT_EQ(c.text, thrownText<Hal::VoltraneSeepromDevErr>([&] { seeprom.write(*dev, data, kDevice, 60); }));
            // The write's first chunk reached offset 63, and offset 64 in the second chunk was
            // never written.
            EXPECT_EQ(0x11, ownPic.seeprom().at(63));
            EXPECT_EQ(old(64), ownPic.seeprom().at(64));
        } else {
            EXPECT_EQ(c.text,
                      thrownText<Hal::VoltraneSeepromDevErr>([&] { seeprom.read(*dev, data, kDevice, 60, 10); }));
            // The read buffer is sized to the full 10 bytes, with the bytes from the refused chunk
            // left as zeros.
            EXPECT_EQ((Bytes{old(60), old(61), old(62), old(63), 0, 0, 0, 0, 0, 0}), data);
        }
    }
}

TEST_F(Seeprom, RefusedByteWriteEndsTheTransferWithAnError) {
    Bytes data(130);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = fresh(i);
    }
    // The first page's two offset and 64 data bytes, the second's two offset
    // bytes and five data bytes go through; offset 69 is refused.
    ownPic.failByteWrite(66 + 2 + 5);
    // Offset 0x45 is 69, the refused byte, and status 1 is reported with it.
    EXPECT_EQ("VoltraneSeepromDev: write failed: canId 0x0 device 0xa0 offset 0x45 status 1\n",
              thrownText<Hal::VoltraneSeepromDevErr>([&] { seeprom.write(*dev, data, kDevice, 0); }));
    for (std::size_t i = 0; i < 130; ++i) {
        // Bytes 0..68 were written and the rest keep SetUp's pattern.
        ASSERT_EQ(i < 69 ? fresh(i) : old(i), ownPic.seeprom().at(i)) << i;
    }
    Bytes sent = codes(ownPic);
    Bytes want = expectedCodes(true, {64});
    // The second chunk's codes cover six data bytes, the five stored plus the refused one, and no
    // third chunk follows.
    Bytes second = expectedCodes(true, {6});
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(want, sent);
    EXPECT_EQ(Bytes({1, 0}), dataOf(ownPic).back());  // the bus is given back
}

TEST_F(Seeprom, PageIsStoredBeforeTheNextOneIsAddressed) {
    // The SEEPROM refuses its address during a write cycle: a second page
    // sent at once would fail.
    Bytes data(70, 0x42);
    auto before = clock.fake().slept();
    EXPECT_EQ(70, seeprom.write(*dev, data, kDevice, 0));
    // 70 bytes span two pages (0..63 and 64..69), so at least two write cycles of sleep are
    // needed.
    EXPECT_LE(2 * HalSim::SimCanSeeprom::kWriteCycle, clock.fake().slept() - before);
    EXPECT_EQ(0x42, ownPic.seeprom().at(69));
    // Cleared so the read-back starts from an empty command log.
    ownPic.clearCommands();
    EXPECT_EQ(70, seeprom.read(*dev, data, kDevice, 0, 70));
    EXPECT_EQ(Bytes(70, 0x42), data);
}

TEST_F(Seeprom, RefusesLengthsAndOffsetsBeyondTheAddressRange) {
    Bytes data(2, 0x11), buf;
    // In order: a negative length; 0xFFF0 + 0x11 = 0x10001, past the end; an offset past 0xFFFF; 2
    // bytes at 0xFFFF, ending at 0x10001; a remote offset of 0x20000.
    std::function<void()> calls[] = {
        [&] { seeprom.read(*dev, buf, kDevice, 0, -1); },
        [&] { seeprom.read(*dev, buf, kDevice, 0xFFF0, 0x11); },
        [&] { seeprom.read(*dev, buf, kDevice, 0x10001, 0); },
        [&] { seeprom.write(*dev, data, kDevice, 0xFFFF); },
        [&] { seeprom.remoteWrite(*dev, data, kDevice, 0x20000, 0x21, true); },
    };
    for (auto& call : calls) {
        EXPECT_NE(std::string(), thrownText<Hal::VoltraneSeepromDevErr>(call));
    }
    // Every call is refused before any command goes out, and the SEEPROM is unchanged.
    EXPECT_TRUE(ownPic.commands().empty());
    EXPECT_EQ(old(0), ownPic.seeprom().at(0));
}

}  // namespace
