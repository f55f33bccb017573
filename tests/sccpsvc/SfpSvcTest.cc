// The SFP services of the switch-card boards: module signals from the CPLD
// or the ADM1026, module EEPROMs through the card's reader.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "SccpBoardFixture.h"
#include "dev/i2c/I2cErr.h"
#include "svc/sfp/Adm1026SfpSvc.h"
#include "svc/sfp/FixedSfpSvcs.h"
#include "svc/sfp/SccpCpldSfpSvc.h"

namespace {

using SccpTest::Bytes;
using SccpTest::Ops;

// Adds a filter over the CPLD's call log so that a test can see which registers a query read.
class SfpSvcs : public SccpTest::SccpBoard {
protected:
    // The CPLD registers read since `from` calls.
    std::vector<unsigned> cpldReads(std::size_t from) {
        std::vector<unsigned> out;
        // Copies the log, then keeps only the read calls made after the first `from` entries, each
        // as its register number.
        auto calls = cpld().calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].request == Hal::Hw::SimCpld::kRead) {
                out.push_back(static_cast<unsigned>(calls[i].arg));
            }
        }
        return out;
    }
};

TEST_F(SfpSvcs, CpldBoardsDecodeTheirRegisters) {
    // Ormkil's presence equals register 9 and its link is register 10 inverted: 0xFE gives 0x01
    // and 0x00 gives 0xFF. K53's all-ones registers give presence 0xFFF3 and link 0, all-zero ones
    // the reverse, with bits 2 and 3 never set.
    struct Case {
        char const* board;
        std::function<Hal::SfpSvc*()> make;
        std::map<unsigned, uint8_t> regs;
        uint32_t presence;
        uint32_t link;
        std::vector<unsigned> reads;  // by one presence query
    } const cases[] = {
        {"Ormkil", [] { return new Hal::OrmkilSfpSvc; }, {{9, 0x05}, {10, 0xFE}}, 0x05, 0x01, {9}},
        {"Ormkil", [] { return new Hal::OrmkilSfpSvc; }, {{9, 0xFF}, {10, 0x00}}, 0xFF, 0xFF, {9}},
        {"Jorm", [] { return new Hal::JormSfpSvc; }, {{9, 0xFE}, {10, 0xF7}}, 0x02, 0x02, {9}},
        {"Jorm", [] { return new Hal::JormSfpSvc; }, {{9, 0xFC}, {10, 0x03}}, 0x00, 0x03, {9}},
        // K53: ports 0-1 in register 12, 4-15 in registers 9 to 11; never 2-3.
        {"K53",
         [] { return new Hal::K53SfpSvc; },
         {{12, 0xFF}, {9, 0xFF}, {10, 0xFF}, {11, 0xFF}},
         0xFFF3,
         0x0000,
         {12, 9, 10, 11}},
        {"K53",
         [] { return new Hal::K53SfpSvc; },
         {{12, 0x00}, {9, 0x00}, {10, 0x00}, {11, 0x00}},
         0x0000,
         0xFFF3,
         {12, 9, 10, 11}},
        {"K53",
         [] { return new Hal::K53SfpSvc; },
         {{12, 0x09}, {9, 0x0A}, {10, 0x50}, {11, 0x87}},
         0x70A1,
         0x7AF1,
         {12, 9, 10, 11}},
    };
    // Registers are not reset between cases, so each case sets every register its board reads.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        for (auto const& r : c.regs) {
            cpld().setReg(r.first, r.second);
        }
        // Each case builds a fresh service after its registers are set, then counts the reads made
        // by one presence query only.
        std::unique_ptr<Hal::SfpSvc> svc(c.make());
        std::size_t const before = cpld().calls().size();
        EXPECT_EQ(c.presence, svc->modDetect());
        // One presence query reads K53's four registers in the order 12, 9, 10, 11, and only
        // register 9 on the two-port boards.
        EXPECT_EQ(c.reads, cpldReads(before));
        EXPECT_EQ(c.link, svc->linkStatus());
    }
}

TEST_F(SfpSvcs, CpldFailureReachesTheCaller) {
    // With the CPLD failing, both queries throw DevIOErr instead of returning a mask.
    Hal::OrmkilSfpSvc svc;
    cpld().fail(EIO);
    EXPECT_THROW(svc.modDetect(), Hal::DevIOErr);
    EXPECT_THROW(svc.linkStatus(), Hal::DevIOErr);
}

TEST_F(SfpSvcs, BrimloBoardsSetThePinsToInputsThenReadRegister25) {
    struct Case {
        char const* board;
        std::function<Hal::SfpSvc*()> make;
        Ops construction;
        uint8_t pins;
        uint32_t presence;
        uint32_t link;
    } const cases[] = {
        {"8044", [] { return new Hal::Brimlo8044SfpSvc; }, {"2e:w0a=aa"}, 0x0A, 0x02, 0x01},
        {"8044", [] { return new Hal::Brimlo8044SfpSvc; }, {"2e:w0a=aa"}, 0xF3, 0x03, 0x03},
        {"7652", [] { return new Hal::Brimlo7652SfpSvc; }, {"2e:w0a=aa", "2e:w0b=aa"}, 0x9E, 0x06, 0x04},
        {"7652", [] { return new Hal::Brimlo7652SfpSvc; }, {"2e:w0a=aa", "2e:w0b=aa"}, 0x00, 0x00, 0x0F},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board);
        adm.set(0x25, c.pins);
        bus().clearTrace();
        // Construction writes 0xAA to ADM1026 register 0x0A, and for the 7652 to 0x0B as well,
        // before any query is made.
        std::unique_ptr<Hal::SfpSvc> svc(c.make());
        EXPECT_EQ(c.construction, ops());
        bus().clearTrace();
        EXPECT_EQ(c.presence, svc->modDetect());
        EXPECT_EQ(c.link, svc->linkStatus());
        // Each query reads register 0x25 once; nothing is kept between the presence and the link
        // query.
        EXPECT_EQ((Ops{"2e:r25", "2e:r25"}), ops());
    }
}

TEST_F(SfpSvcs, BrimloMonitorThatDoesNotAnswer) {
    // Construction fails after its retries, and no service exists.
    bus().failTransfers(kAdm, 5);
    EXPECT_THROW(Hal::Brimlo7652SfpSvc svc, Hal::I2cFileIoErr);
    EXPECT_EQ(std::chrono::seconds(4), slept());
    // A read that succeeds on its last try still counts.
    Hal::Brimlo8044SfpSvc svc;
    adm.set(0x25, 0x01);
    bus().failTransfers(kAdm, 4);
    EXPECT_EQ(0x01u, svc.modDetect());
}

TEST_F(SfpSvcs, ModuleBytesGoThroughTheCardsReaderAndSpeedsStayUnknown) {
    plug(9);
    std::unique_ptr<Hal::SfpSvc> const svcs[] = {std::unique_ptr<Hal::SfpSvc>(new Hal::JormSfpSvc),
                                                 std::unique_ptr<Hal::SfpSvc>(new Hal::K53SfpSvc),
                                                 std::unique_ptr<Hal::SfpSvc>(new Hal::Brimlo8044SfpSvc)};
    // The Jorm, K53 and Brimlo 8044 services all return port 9's bytes at 0x60 through the same
    // reader, and leave the speed and duplex lists as given.
    for (auto const& svc : svcs) {
        Bytes out = {1};
        svc->sfpInfo(out, 9, 0x60, 3);
        EXPECT_EQ(moduleBytes(9, 0x60, 3), out);
        std::vector<Hal::SPEED> speeds = {Hal::SPEED(2)};
        std::vector<Hal::DUPLEX> duplexes = {Hal::DUPLEX(1)};
        svc->getAllSpeeds(speeds);
        svc->getAllDuplexes(duplexes);
        EXPECT_EQ(1u, speeds.size());
        EXPECT_EQ(1u, duplexes.size());
    }
}

TEST_F(SfpSvcs, BoardsWithoutModulesAnswerNothing) {
    Hal::R612SfpSvc r612;
    Hal::K657chSfpSvc k657ch;
    bus().clearTrace();
    std::size_t const calls = cpld().calls().size();
    // Both boards report empty presence and link masks without a single bus transfer or CPLD call.
    for (Hal::SfpSvc* svc : std::initializer_list<Hal::SfpSvc*>{&r612, &k657ch}) {
        EXPECT_EQ(0u, svc->modDetect());
        EXPECT_EQ(0u, svc->linkStatus());
    }
    Bytes out = {1, 2};
    // The two differ on module bytes: R612 leaves the buffer untouched, while K657ch empties it.
    r612.sfpInfo(out, 1, 0, 4);
    EXPECT_EQ((Bytes{1, 2}), out);
    k657ch.sfpInfo(out, 1, 0, 4);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(bus().trace().empty());
    EXPECT_EQ(calls, cpld().calls().size());
}

// Every board's table: pins in range, one pin a port and kind, each read
// from a source the kind lists, sources listed once.
TEST(SfpBoardTables, EveryPinIsReadAndPortsAreDistinct) {
    std::size_t n = 0;
    // sfpBoards reports the table's length through n and returns the array of board pointers.
    Hal::SfpBoard const* const* boards = Hal::sfpBoards(n);
    ASSERT_GT(n, 0u);
    std::set<std::string> names;
    for (std::size_t b = 0; b < n; ++b) {
        SCOPED_TRACE(boards[b]->service);
        EXPECT_TRUE(names.insert(boards[b]->service).second);
        for (Hal::SfpSignal const* s : {&boards[b]->presence, &boards[b]->link}) {
            // Building a set from the source list and comparing sizes catches any source listed
            // twice.
            std::set<unsigned> sources(s->sources, s->sources + s->sourceCount);
            EXPECT_EQ(s->sourceCount, sources.size());
            std::set<unsigned> ports;
            for (std::size_t i = 0; i < s->pinCount; ++i) {
                Hal::SfpPin const& p = s->pins[i];
                EXPECT_LT(p.bit, 8);
                EXPECT_LT(p.port, 32);
                // A port may appear only once per signal, and each pin's source must be one the
                // signal lists.
                EXPECT_TRUE(ports.insert(p.port).second) << "port " << int(p.port);
                EXPECT_EQ(1u, sources.count(p.source)) << "source " << int(p.source);
            }
        }
        // Presence and link cover the same ports.
        EXPECT_EQ(boards[b]->presence.pinCount, boards[b]->link.pinCount);
    }
}

}  // namespace
