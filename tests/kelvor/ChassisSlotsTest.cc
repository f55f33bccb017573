// The chassis size from its CPLD, asked over CAN; 4 at once with the LOP
// daemon.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KelvorKit.h"
#include "tools/kelvor/Firmware.h"

namespace {

// Tests get_max_slot, which asks the CAN daemon for the CAN ids, then reads the blade's own CPLD
// (command 0x41, len 2, node 14) and turns its size bits into a slot count of 4 or 8, returned as
// the exit status. With the LOP daemon installed it answers 4 without sending anything. A failure
// at either step prints one line and gives -1. A CPLD read with no answer or a cut header ends the
// program instead. get_can_ids is also tested on its own.
const std::vector<uint8_t> kCanIdsQuery = {8, 1, 6, 0, 0, 1, 0x04, 0x11};
// The CPLD read to PIC 14 (this blade's PIC), from it.
const std::vector<uint8_t> kCpldRead = {8, 1, 1, 0, 0, 1, 0x04, 0x10, 0, 0x41, 14, 14, 0, 2, 0, 0};

class KelvorMaxSlotTest : public HalTest::KelvorTest {
protected:
    void SetUp() override { canBlade(4); }

    // The CPLD's version and size bytes.
    void setCpld(uint8_t version, uint8_t size) {
        // A 16-byte image; only bytes 8 and 9 are set, and the rest stay 0.
        std::vector<uint8_t> image(16, 0);
        image[8] = version;
        image[9] = size;
        chassis().ownPic().setCpld(image);
    }
    HalTest::ProgramResult maxSlot(bool fastClock = false) {
        // fastClock is passed through to runFunction; the failure rows turn it on.
        return runFunction([] { return Kelvor::get_max_slot(); }, fastClock);
    }
};

TEST_F(KelvorMaxSlotTest, CpldSizeBitsGiveTheSlotCount) {
    struct Row {
        uint8_t version;
        uint8_t size;
        int slots;
    };
    // Up to version 0x11 bits 4 and 5 mark a 4-slot chassis, later bits 3
    // and 4.
    const Row rows[] = {{0x12, 0x08, 4}, {0x11, 0x08, 8}, {0x11, 0x10, 4}, {0x11, 0x20, 4}, {0x00, 0x30, 4},
                        {0x12, 0x10, 4}, {0x12, 0x20, 8}, {0x24, 0x00, 8}, {0xFF, 0xE7, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int(row.version) << " " << int(row.size));
        setCpld(row.version, row.size);
        can().clearReceived();
        HalTest::ProgramResult r = maxSlot();
        EXPECT_EQ(row.slots, r.status);
        EXPECT_EQ("", r.out + r.err);
        // The two datagrams of one call: the ids query, then the CPLD read from the max-slot
        // client socket.
        std::vector<HalSim::SimCanDatagram> got = canGot(2);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(kCanIdsQuery, got[0].bytes);
        EXPECT_EQ(kCpldRead, got[1].bytes);
        EXPECT_EQ(root.file(Kelvor::kMaxSlotSockPath), got[1].sender);
    }
}

TEST_F(KelvorMaxSlotTest, WithTheLopDaemonItIsFourWithoutAsking) {
    // Size 0x00 on version 0x11 would give 8 over CAN, so a result of 4 with nothing received
    // shows the CPLD was never read.
    setCpld(0x11, 0x00);
    installTrelld();
    HalTest::ProgramResult r = maxSlot();
    EXPECT_EQ(4, r.status);
    EXPECT_TRUE(can().received().empty());
}

TEST_F(KelvorMaxSlotTest, FailuresArePrintedAndGiveMinusOne) {
    struct Row {
        const char* what;
        HalSim::SimCanFaults faults;
        uint8_t picError;
        const char* err;
    };
    HalSim::SimCanFaults idsStatus;
    idsStatus.idsStatus = 4;
    HalSim::SimCanFaults silent;
    silent.silent = true;
    HalSim::SimCanFaults cpldStatus;
    cpldStatus.statusFor[0x41] = 5;
    HalSim::SimCanFaults frameCut;
    frameCut.cutRequest[HalSim::SimCanDaemon::kCanCmd] = 13;
    HalSim::SimCanFaults dataCut;
    dataCut.cutRequest[HalSim::SimCanDaemon::kCanCmd] = 15;
    HalSim::SimCanFaults otherCommand;
    otherCommand.otherCommand = true;
    // Ids failures carry the ERROR prefix, in two spacings. A CAN status on the CPLD read prints
    // plainly, cut replies get a CPLD read prefix, and a wrong command or PIC error gives no
    // detail. A cut at 15 is a length error here, where 13 is a frame error.
    const Row rows[] = {
        {"ids status", idsStatus, 0, "ERROR: get can ids failed (status =4)\n"},
        {"silent", silent, 0, "ERROR: get can ids failed(reply len=0)\n"},
        {"CPLD status", cpldStatus, 0, "failed: CAN status:5\n"},
        {"frame cut", frameCut, 0, "CPLD read command failed: CAN packet frame error\n"},
        {"data cut", dataCut, 0, "CPLD read command failed: CAN packet length error\n"},
        {"other command", otherCommand, 0, "CPLD read error\n"},
        {"PIC error", HalSim::SimCanFaults(), 2, "CPLD read error\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        can().setFaults(row.faults);
        chassis().ownPic().setError(row.picError);
        HalTest::ProgramResult r = maxSlot(true);
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(row.err, r.err);
    }
}

// A CPLD read that gets no answer, or less than a header, ends the program.
TEST_F(KelvorMaxSlotTest, NoCpldAnswerEndsTheProgram) {
    HalSim::SimCanFaults f;
    f.silentRequest.insert(HalSim::SimCanDaemon::kCanCmd);
    can().setFaults(f);
    HalTest::ProgramResult r = entry({"-b", "2", "-r"}, true);
    // Status 1, not the 255 of a -1 return: the program ends inside the read.
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("failed: CAN reply length:0\n", r.err);

    f = HalSim::SimCanFaults();
    f.cutRequest[HalSim::SimCanDaemon::kCanCmd] = 7;
    can().setFaults(f);
    r = entry({"-b", "2", "-r"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("failed: CAN reply length:7\n", r.err);
}

TEST_F(KelvorMaxSlotTest, CanIdsGiveThePicId) {
    // The id returned is 0x9C, the second of the three given for bus 1.
    can().setIds(1, {13, 0x9C, 15});
    HalTest::ProgramResult r = runFunction([] { return Kelvor::get_can_ids(); });
    EXPECT_EQ(0x9C, r.status);

    HalSim::SimCanFaults f;
    // A 10-byte reply to the ids query fails with its length printed.
    f.cutTo = 10;
    can().setFaults(f);
    r = runFunction([] { return Kelvor::get_can_ids(); });
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("ERROR: get can ids failed(reply len=10)\n", r.err);
}

}  // namespace
