// The local slot: asked of the CAN daemon or of the local LOP, once a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KelvorKit.h"
#include "tools/kelvor/LocalSlot.h"

namespace {

// Tests Kelvor::get_local_slot through the kelvor binary and in-process through runFunction,
// against the simulated CAN (morid) and LOP (trelld) daemons of the KelvorTest fixture.
// Table-driven tests check the printed slot, the stderr text, exit status 255 on failure and the
// exact query bytes. They also check that the query was sent from the slot socket and that this
// socket is gone afterwards. Other tests show that CAN wins when both daemons are installed, that
// a success is cached for the process while a failure asks again, and that with no daemon
// get_local_slot returns -1 silently.
const std::vector<uint8_t> kCanSlotQuery = {8, 1, 6, 0, 0, 1, 0x04, 0x10};
const std::vector<uint8_t> kLopSlotQuery = {8, 1, 1, 0, 0, 0, 0x04, 0x10, 1, 0x66, 0, 0, 0xFF, 0, 0, 0, 0, 0};

class KelvorSlotTest : public HalTest::KelvorTest {
protected:
    // The socket path is resolved under the fixture root, which is also how the daemons record the
    // sender.
    std::string slotSock() { return root.file(Kelvor::kSlotSockPath); }
    // symlink_status looks at the directory entry itself, so this catches a socket file left
    // behind even if nothing is listening on it.
    bool slotSockLeft() { return std::filesystem::exists(std::filesystem::symlink_status(slotSock())); }
};

TEST_F(KelvorSlotTest, CanNodeAddressGivesTheSlot) {
    installMorid();
    struct Row {
        uint8_t node;
        const char* printed;
    };
    // The rows fit slot = node / 4 + 1: 0x1C (28) gives 8 and 0xFF (255) gives 64, while 0x03 and
    // 0x04 pin the boundary between slots 1 and 2.
    const Row rows[] = {{0x1C, "8\n"}, {0x00, "1\n"}, {0x03, "1\n"}, {0x04, "2\n"}, {0xFF, "64\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        can().setIds(1, {row.node, 14, 15});
        // Cleared so that canGot(1) sees only this row's query.
        can().clearReceived();
        HalTest::ProgramResult r = kelvor({"-g", "slot"});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(row.printed, r.out);
        EXPECT_EQ("", r.err);
        std::vector<HalSim::SimCanDatagram> got = canGot(1);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(kCanSlotQuery, got[0].bytes);
        EXPECT_EQ(slotSock(), got[0].sender);
        EXPECT_FALSE(slotSockLeft());
    }
}

TEST_F(KelvorSlotTest, CanFailuresArePrintedAndGiveNoSlot) {
    installMorid();
    struct Row {
        const char* what;
        HalSim::SimCanFaults faults;
        const char* err;
    };
    // cutTo truncates the reply to that many bytes; the expected messages report the length
    // received: 0 when silent, 8 for a header only and 5 for a cut reply.
    HalSim::SimCanFaults silent;
    silent.silent = true;
    HalSim::SimCanFaults status;
    status.idsStatus = 3;
    HalSim::SimCanFaults headerOnly;
    headerOnly.cutTo = 8;
    HalSim::SimCanFaults cut;
    cut.cutTo = 5;
    const Row rows[] = {
        {"silent", silent,
         "unable to obtain slot (len:0)\nerror: unable to obtain slot over CAN : no answer from the CAN-bus "
         "daemon at $ROOT/var/run/moridsvr\n"},
        {"status", status,
         "unable to obtain slot (CAN status:3)\n"
         "error: unable to obtain slot over CAN : Unable obtain slot - reply status error\n"},
        {"header only", headerOnly,
         "unable to obtain slot (len:8)\nerror: unable to obtain slot over CAN : Unable to obtain slot\n"},
        {"cut", cut,
         "unable to obtain slot (len:5)\nerror: unable to obtain slot over CAN : Unable to obtain slot\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        can().setFaults(row.faults);
        HalTest::ProgramResult r = entry({"-g", "slot"}, true);
        // Every failure row exits with 255 and prints nothing on stdout.
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(row.err, r.err);
        EXPECT_FALSE(slotSockLeft());
    }
}

TEST_F(KelvorSlotTest, LopSlotObjectGivesTheSlot) {
    installTrelld();
    struct Row {
        const char* what;
        HalSim::SimLopAnswer answer;
        const char* out;
        const char* err;
        int status;
    };
    // A data byte of 4 prints 5, and the pair (1,1) with no data prints 0 as a success. Any other
    // nonzero pair fails, and the message carries the first field, so (1,2) reports status:1. The
    // pair (0,0) with no data byte fails on length instead.
    const Row rows[] = {
        {"slot 5", {0, 0, {4}, false}, "5\n", "", 0},
        {"no slot", {1, 1, {}, false}, "0\n", "", 0},
        {"command status 2",
         {1, 2, {}, false},
         "",
         "unable to obtain slot (status:1)\n"
         "error: unable to obtain slot from LOP : Unable obtain slot - reply status error\n",
         255},
        {"daemon status 2",
         {2, 1, {}, false},
         "",
         "unable to obtain slot (status:2)\n"
         "error: unable to obtain slot from LOP : Unable obtain slot - reply status error\n",
         255},
        {"no data byte",
         {0, 0, {}, false},
         "",
         "error: unable to obtain slot from LOP : packet from trelld payload too short\n",
         255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lop().setAnswer(kSlotObject, kLocalLop, 0, row.answer);
        lop().clearReceived();
        HalTest::ProgramResult r = kelvor({"-g", "slot"});
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ(row.err, r.err);
        std::vector<HalSim::SimLopDatagram> got = lop().received();
        // Exactly one query per run, byte for byte, even for the failing rows.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(kLopSlotQuery, got[0].bytes);
        EXPECT_EQ(slotSock(), got[0].sender);
        EXPECT_FALSE(slotSockLeft());
    }
}

TEST_F(KelvorSlotTest, SilentLopGivesNoSlot) {
    installTrelld();
    HalSim::SimLopFaults f;
    f.silent = true;
    lop().setFaults(f);
    HalTest::ProgramResult r = entry({"-g", "slot"}, true);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(
        "error: unable to obtain slot from LOP : no answer from the lights-out-processor daemon at "
        "$ROOT/var/run/trelldsvr\n",
        r.err);
}

TEST_F(KelvorSlotTest, WithBothDaemonsOnlyTheCanDaemonIsAsked) {
    canBlade(7);
    lopBlade(2);
    HalTest::ProgramResult r = kelvor({"-g", "slot"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("7\n", r.out);
    // Both daemons answer, yet 7 comes from CAN and the LOP receives nothing.
    EXPECT_TRUE(lop().received().empty());
}

// An answer is kept for the run; a failure is asked again.
TEST_F(KelvorSlotTest, AnAnswerIsAskedOnceAFailureAgain) {
    installMorid();
    can();
    HalTest::ProgramResult r = runFunction([] {
        int first = Kelvor::get_local_slot();
        int second = Kelvor::get_local_slot();
        return first == 4 && second == 4 ? 0 : 1;
    });
    EXPECT_EQ(0, r.status);
    // A single datagram shows that the second call used the kept answer.
    EXPECT_EQ(1u, canGot(1).size());

    can().clearReceived();
    HalSim::SimCanFaults f;
    f.idsStatus = 1;
    can().setFaults(f);
    r = runFunction([] { return Kelvor::get_local_slot() == -1 && Kelvor::get_local_slot() == -1 ? 0 : 1; });
    EXPECT_EQ(0, r.status);
    // Both failing calls sent a query, since a failure is not kept.
    EXPECT_EQ(2u, canGot(2).size());
}

TEST_F(KelvorSlotTest, WithoutDaemonsNothingIsAskedOrPrinted) {
    can();
    lop();
    HalTest::ProgramResult r = runFunction([] { return Kelvor::get_local_slot() == -1 ? 0 : 1; });
    EXPECT_EQ(0, r.status);
    // Joining out and err checks that both are empty in one comparison.
    EXPECT_EQ("", r.out + r.err);
    EXPECT_TRUE(can().received().empty());
    EXPECT_TRUE(lop().received().empty());
}

}  // namespace
