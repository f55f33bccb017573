// The dispatcher of the daemon's messages and its own small handlers: what
// is answered as not implemented, what is skipped with which line, where a
// failing or throwing handler leaves the message, the daemon's phase, the
// primary slot and the disk events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DravnHostFixture.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::dravnResult;

// The fake sensors get one fan (1, 4000) so that a fan query (2856) has something to answer with.
class DravnDispatch : public HalTest::DravnHostFixture {
protected:
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        HalTest::fakeSensors().fans = {{1, 4000}};
        log.clear();
    }
};

// Wraps one object, with optional members, in a 2919 operation.
DravnItem dispatchQuery(uint32_t object, DravnItems items = {}) {
    return DravnItem::structure(2919, {DravnItem::structure(object, std::move(items))});
}

// The exact text every not-implemented answer in this file is compared against, paired with code
// 0x01020005.
const std::string kNotImplementedText = "01020005:3: The requested operation is not implemented yet.";

// Each of 2916 to 2919, and 2921 with object 77, gets a single not-implemented result that names
// the object it was about, so the object's tag is carried into the answer.
TEST_F(DravnDispatch, QueriesOfWhatIsNotHandledAreAnsweredAsNotImplemented) {
    for (uint32_t op : {2916u, 2917u, 2918u, 2919u}) {
        SCOPED_TRACE(op);
        uint32_t id = request({DravnItem::structure(op, {DravnItem::structure(3095)})});
        EXPECT_EQ((DravnItems{dravnResult(0x01020005, kNotImplementedText, 3095)}), answerTo(id));
    }
    uint32_t id = request({DravnItem::structure(2921, {DravnItem::structure(77)})});
    EXPECT_EQ((DravnItems{dravnResult(0x01020005, kNotImplementedText, 77)}), answerTo(id));
}

// Only the first send fails, and it is the fan answer's. The 3095 query in the next operation then
// gets no answer, because the failure ends the whole message.
TEST_F(DravnDispatch, AHandlerThatStopsEndsTheMessage) {
    // The fan query's answer cannot be sent: the rest of the message is lost,
    // and the poll still reports the message as received.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 1, DRAVN_E_IO));
    int polled = -1;
    // The poll result is written into `polled`; 0 shows that the message still counts as received
    // even though its handling stopped early.
    uint32_t id = request({dispatchQuery(2856), dispatchQuery(3095)}, &polled);
    EXPECT_EQ(0, polled);
    EXPECT_TRUE(answerTo(id).empty());
    std::vector<std::string> lines = logLines();
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(),
                        "012a0004:4: dravn_get_chassis_fan_status_stat: error sending stats response = "
                        "102010c"));

    // The same for a failed not-implemented answer: the fan query behind it
    // is not read.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 1, DRAVN_E_IO));
    // Here 3095 and 2856 share one operation; the not-implemented answer's send fails, so the fan
    // query after it is never read.
    id = request({DravnItem::structure(2919, {DravnItem::structure(3095), DravnItem::structure(2856)})});
    EXPECT_TRUE(answerTo(id).empty());
}

// Both faults make getChassisSlotId throw, once a standard exception with the text "boom" and once
// a non-standard one; each must log exactly one line with that text, or with "unknown exception".
TEST_F(DravnDispatch, AThrowingHandlerIsLoggedAndTheNextOperationRuns) {
    const struct {
        HalTest::Fault fault;
        const char* line;
    } cases[] = {
        {HalTest::Fault::stdError, "012a0003:3: Uncaught exception while processing dravn message: boom"},
        {HalTest::Fault::nonStandard,
         "012a0003:3: Uncaught exception while processing dravn message: unknown exception"},
    };
    // Gives the fake management switch interface "1.1", owned by the management switch, for the
    // 643 interface query to work on.
    Hal::Intfc intfc;
    intfc.name = "1.1";
    intfc.device = "nicmgmt";
    intfc.owner = Hal::Intfc::OWNER_MGMT_SWITCH;
    HalTest::fakeSwitch().switches[Hal::SW_MGMT].name = Hal::SW_MGMT;
    HalTest::fakeSwitch().switches[Hal::SW_MGMT].intfcs["1.1"] = intfc;
    for (const auto& c : cases) {
        log.clear();
        HalTest::fakePlatform().faults.set("getChassisSlotId", c.fault, "boom");
        int polled = -1;
        // The interface query throws inside its object, with its answer half
        // built; the query behind it in the same operation goes with it, the
        // next operation is read as one.
        uint32_t id =
            request({DravnItem::structure(2919, {DravnItem::structure(643), DravnItem::structure(2853)}),
                     dispatchQuery(3095)},
                    &polled);
        // Only the separate 3095 operation is answered: the 2853 query in the throwing operation
        // is lost along with it, and the received frames are cleared for the next case.
        EXPECT_EQ(0, polled);
        EXPECT_EQ((DravnItems{dravnResult(0x01020005, kNotImplementedText, 3095)}), answerTo(id));
        std::vector<std::string> lines = logLines();
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::string(c.line)));
        daemon.clearReceived();
    }
}

TEST_F(DravnDispatch, WhatIsNotHandledIsSkippedWithItsLine) {
    // One message with many items that are not handled; only the final 3095 query produces an
    // answer, and the log lines must appear in exactly this order.
    uint32_t id = request({
        DravnItem::ulong(4105, 1),
        DravnItem::structure(2911, {DravnItem::structure(679)}),
        DravnItem::structure(
            2906, {DravnItem::structure(679), DravnItem::structure(2929), DravnItem::structure(9999)}),
        DravnItem::structure(2908, {DravnItem::structure(2929)}),
        DravnItem::structure(2906, {DravnItem::structure(3892)}),
        DravnItem::structure(2913, {DravnItem::structure(4597)}),
        DravnItem::structure(2909, {DravnItem::structure(100)}),
        DravnItem::structure(2910, {DravnItem::structure(101)}),
        DravnItem::structure(
            2920, {DravnItem::structure(643, {DravnItem::string(644, "1.1")}), DravnItem::structure(77),
                   DravnItem::structure(2853, {DravnItem::uword(2854, 5)}),
                   DravnItem::structure(2856, {DravnItem::uword(2857, 6)}),
                   DravnItem::structure(2859, {DravnItem::uword(2860, 7)}),
                   DravnItem::structure(2849, {DravnItem::uword(2850, 8), DravnItem::ulong(2851, 1)})}),
        DravnItem::structure(2145, {DravnItem::structure(1)}),
        DravnItem::structure(2147),
        DravnItem::structure(4242),
        dispatchQuery(3095),
    });
    EXPECT_EQ((DravnItems{dravnResult(0x01020005, kNotImplementedText, 3095)}), answerTo(id));
    // Some items leave no line at all: the top-level ulong 4105, 679 and 2929 inside 2906, 2145
    // and 2147. Whole operations 2911 and 4242 log "unsupported". Object 100 under 2909 logs two
    // lines. Each reply object inside 2920 logs its own line in order, and object 77 there logs
    // the "other" line.
    EXPECT_EQ((std::vector<std::string>{
                  "012a0007:7: unsupported dravn operation(2911) received",
                  "012a0007:7: other dravn_create (tag=9999) messages",
                  "012a0007:7: other dravn_modify (tag=2929) messages",
                  "012a0007:7: other dravn_create (tag=3892) messages",
                  "012a0007:7: other dravn_obj_delete (tag=4597) messages",
                  "012a0007:7: dravn_modify_add tag = 0x64",
                  "012a0007:7: other dravn_modify_add (tag=100) messages",
                  "012a0007:7: other dravn_modify_delete (tag=101) messages",
                  "012a0007:7: dravn_query_reply dravn_interface_stat",
                  "012a0007:7: other dravn_query_reply (tag=77) messages",
                  "012a0007:7: chassis_temperature_status_reply: read index=5",
                  "012a0007:7: chassis_fan_status_reply: read index=6",
                  "012a0007:7: chassis_power_supply_status_reply: read index=7",
                  "012a0007:7: cpu_status_reply: read index=8",
                  "012a0007:7: unsupported dravn operation(4242) received",
              }),
              logLines());
}

TEST_F(DravnDispatch, ThePhaseIsNoticedOnceAndKeptInTheStateWord) {
    const struct {
        uint32_t phase;
        bool notPhaseZero;
        const char* line;  // null: none
    } steps[] = {
        {0, false, "012a0005:5: Start platform publishing (dravn phase = 0)"},
        {2, true, nullptr},
        {0x100, false, nullptr},
        {7, true, nullptr},
    };
    // The string member 1 is placed before the phase member so that the phase is found among other
    // members.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.phase);
        log.clear();
        request({DravnItem::structure(
            2920,
            {DravnItem::structure(3095, {DravnItem::string(1, "x"), DravnItem::ulong(3096, s.phase)})})});
        // Phase 0 is expected to clear kStateNotPhaseZero, and so is 0x100, while 2 and 7 set it;
        // kStatePhaseSeen stays set once any phase has been received.
        EXPECT_EQ(s.notPhaseZero, (HalState::stateflags_ & HalDravn::kStateNotPhaseZero) != 0);
        EXPECT_NE(0u, HalState::stateflags_ & HalDravn::kStatePhaseSeen);
        // Only the first step logs its Start line, so the phase is logged once and later phases
        // stay silent.
        EXPECT_EQ(s.line != nullptr ? std::vector<std::string>{s.line} : std::vector<std::string>(),
                  logLines());
    }
    // Resetting the flags to kStateNoResultPoll alone drops kStatePhaseSeen; the next phase (3) is
    // then logged again, this time as skipped.
    HalState::stateflags_ = HalDravn::kStateNoResultPoll;
    request({DravnItem::structure(2920, {DravnItem::structure(3095, {DravnItem::ulong(3096, 3)})})});
    EXPECT_EQ((std::vector<std::string>{"012a0005:5: Skip platform publishing (dravn phase = 3)"}),
              logLines());
}

// With this blade in slot 3, the controller flag follows whether the primary slot equals 3, for
// both 2906 and 2908; primary 0 clears it. Every case logs the primary slot it got.
TEST_F(DravnDispatch, ThePrimarySlotMakesThisBladeTheChassisController) {
    HalTest::fakePlatform().slot = 3;
    const struct {
        uint32_t op;
        uint16_t primary;
        bool controller;
    } cases[] = {{2906, 3, true}, {2908, 2, false}, {2908, 3, true}, {2906, 0, false}};
    for (const auto& c : cases) {
        log.clear();
        request(
            {DravnItem::structure(c.op, {DravnItem::structure(4597, {DravnItem::uword(4691, c.primary)})})});
        EXPECT_EQ(c.controller, HalTest::fakePlatform().controller);
        EXPECT_EQ((std::vector<std::string>{"012a0007:7: dravn_chassis got primary slot id = " +
                                            std::to_string(c.primary)}),
                  logLines());
    }
}

// Only the first case raises the removal event: an empty serial, a missing serial or sled 0 each
// stop at the delete line. The stray ulong 77 in the first case is skipped.
TEST_F(DravnDispatch, ARemovedDiskBayRaisesItsEventOnlyWithSerialAndSled) {
    const struct {
        DravnItems items;
        std::vector<std::string> lines;
    } cases[] = {
        {{DravnItem::string(8153, "S1"), DravnItem::ulong(77, 1), DravnItem::uword(10028, 3)},
         {"012a0007:7: dravn_obj_delete disk_bay", "012a0007:7: disk_bay delete received: s/n[S1] sled[3]",
          "012a0011:4: Disk at 3 (S/N:S1) was removed!"}},
        {{DravnItem::string(8153, "S1"), DravnItem::uword(10028, 0)},
         {"012a0007:7: dravn_obj_delete disk_bay"}},
        {{DravnItem::string(8153, ""), DravnItem::uword(10028, 3)},
         {"012a0007:7: dravn_obj_delete disk_bay"}},
        {{DravnItem::uword(10028, 3)}, {"012a0007:7: dravn_obj_delete disk_bay"}},
    };
    for (const auto& c : cases) {
        log.clear();
        request({DravnItem::structure(2913, {DravnItem::structure(8151, c.items)})});
        EXPECT_EQ(c.lines, logLines());
    }
}

// The disk is stored only when updateDiskInfo succeeds. A notSupported fault logs a debug line and
// a standard error logs the exception text, and in every case the 3095 query after it is still
// answered once.
TEST_F(DravnDispatch, APhysicalDiskReachesTheStoreAndItsFailuresAreLogged) {
    const DravnItem disk =
        DravnItem::structure(8155, {DravnItem::string(8569, "d1"), DravnItem::string(8156, "S1")});
    const std::string created = "012a0007:7: physical_disk create received: serial number[S1] name[d1]";
    const struct {
        uint32_t op;
        HalTest::Fault fault;
        std::vector<HalTest::FakeStoreSvc::Disk> disks;
        std::vector<std::string> lines;
    } cases[] = {
        {2906,
         HalTest::Fault::none,
         {{"d1", "S1"}},
         {"012a0007:7: dravn_physical_disk dravn_create received", created}},
        {2906,
         HalTest::Fault::notSupported,
         {},
         {"012a0007:7: dravn_physical_disk dravn_create received", created,
          "012a0007:7: No SSD MWI update available on this platform"}},
        {2906,
         HalTest::Fault::stdError,
         {},
         {"012a0007:7: dravn_physical_disk dravn_create received", created,
          "012a0003:3: HAL exception updating disk info: disk bus"}},
        {2913,
         HalTest::Fault::none,
         {},
         {"012a0007:7: dravn_obj_delete physical_disk",
          "012a0007:7: physical_disk delete received: serial number[S1] name[d1]"}},
    };
    for (const auto& c : cases) {
        log.clear();
        HalTest::FakeStoreSvc& store = HalTest::fakeStore();
        store.disks.clear();
        store.faults.clear();
        store.faults.set("updateDiskInfo", c.fault, "disk bus");
        // The handler's result is ignored: the object behind it is read.
        uint32_t id = request({DravnItem::structure(c.op, {disk}), dispatchQuery(3095)});
        EXPECT_EQ(c.disks, store.disks);
        EXPECT_EQ(c.lines, logLines());
        EXPECT_EQ(1u, answerTo(id).size());
    }
}

}  // namespace
