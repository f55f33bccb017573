// The cluster, management interface, media and console-speed requests
// against the recording fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "core/HalSvcs.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;

// Recorded calls, one string per call.
typedef std::vector<std::string> ReqCalls;

// Wraps items in an object structure inside an op structure.
DravnItem reqOp(uint32_t op, uint32_t object, DravnItems items) {
    return DravnItem::structure(op, {DravnItem::structure(object, std::move(items))});
}

// Fixture that starts the daemon with the platform at slot 3.
class DravnMgmtRequests : public HalTest::DravnHostFixture {
protected:
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        // Slot 3 matches the cluster item 4515 = 3 that the Cluster test sends.
        HalTest::fakePlatform().slot = 3;
        log.clear();
    }
    // The calls the daemon made on the management-interface fake.
    ReqCalls& mgmt() { return HalTest::fakeMgmtIf().calls; }
};

// The cluster items carry a prefix of 24 (item 4714), slot 3 (item 4515) and an address.
TEST_F(DravnMgmtRequests, Cluster) {
    DravnItems cluster = {DravnItem::byte(4714, 24), DravnItem::uword(4515, 3), DravnItem::uword(4907, 2),
                          DravnItem::ipItem(13622, "10.1.1.100")};
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2906, 4510, cluster)}));
    EXPECT_EQ((ReqCalls{"setChassisPrimary 3", "setChassisController 1"}), HalTest::settingCalls());
    // The address is added with the prefix from item 4714, because the slot matches.
    EXPECT_EQ((ReqCalls{"newMgmtIpAddr 10.1.1.100 24 1"}), mgmt());

    // Moving to slot 2 makes the same message set the controller flag to 0 and add no address.
    HalTest::fakePlatform().slot = 2;
    HalTest::settingCalls().clear();
    mgmt().clear();
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2908, 4510, cluster)}));
    EXPECT_EQ((ReqCalls{"setChassisPrimary 3", "setChassisController 0"}), HalTest::settingCalls());
    EXPECT_TRUE(mgmt().empty());

    // No prefix length and no held address: nothing to add.
    HalTest::fakePlatform().slot = 3;
    // This message has no prefix item and no held address, so no address is added.
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2906, 4510, {DravnItem::uword(4515, 3),
                                                       DravnItem::ipItem(13622, "10.1.1.100")})}));
    EXPECT_TRUE(mgmt().empty());
    // Another route domain: nothing added, the rest of the message dropped.
    EXPECT_EQ(0x01020001u,
              dispatched({reqOp(2906, 4510, {DravnItem::byte(4714, 24), DravnItem::uword(4515, 3),
                                             DravnItem::ipItem(13622, "10.1.1.100%1")}),
                          reqOp(2906, 4510, cluster)}));
    // The "%1" route domain returns 0x01020001, and the valid second op is dropped as well.
    EXPECT_TRUE(mgmt().empty());

    // A delete removes the cluster address.
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2913, 4510, cluster)}));
    EXPECT_EQ((ReqCalls{"delMgmtIpAddr 10.1.1.100 1"}), mgmt());
}

TEST_F(DravnMgmtRequests, InterfaceAndMedia) {
    // The bare name "1.1" is logged as the local management interface and ignored.
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2908, 647, {DravnItem::string(648, "1.1"), DravnItem::ulong(655, 0)})}));
    EXPECT_TRUE(log.anyLineWith("dravn_interface_process ignored: 1.1, local mgmt interface"));
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2908, 647, {DravnItem::string(648, "3/mgmt"), DravnItem::ulong(655, 0),
                                                      DravnItem::ulong(4758, 0x11)})}));
    // enableIf gets the full "3/mgmt" name, and forcemedia gets "mgmt" without the slot prefix.
    EXPECT_EQ((ReqCalls{"enableIf 3/mgmt 0", "forcemedia mgmt 1 2"}), mgmt());
    // A create with no items returns 0x01020034.
    EXPECT_EQ(0x01020034u, dispatched({reqOp(2906, 647, {})}));

    // Media codes and the calls each one makes. 0x100 asks for autonegotiation, which is skipped
    // when it is already on. 0x200 and 0x800 return 23 with no call.
    const struct {
        unsigned media;
        bool autonegOn;
        int result;
        ReqCalls calls;
    } cases[] = {
        {0x20, false, 0, {"forcemedia mgmt 2 1"}}, {0x40, false, 0, {"forcemedia mgmt 3 1"}},
        {0x21, false, 0, {"forcemedia mgmt 2 2"}}, {0x100, true, 0, {}},
        {0x100, false, 0, {"autoneg mgmt"}},       {0x200, false, 23, {}},
        {0x800, false, 23, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        mgmt().clear();
        HalTest::fakeMgmtIf().autonegOn = c.autonegOn;
        EXPECT_EQ(c.result, hal_mgmt_if_media_set(c.media));
        EXPECT_EQ(c.calls, mgmt());
    }
    mgmt().clear();
    // The current media cannot be read, so the set returns 23 before any call is made.
    HalTest::fakeMgmtIf().faults.set("getmedia", HalTest::Fault::stdError, "no link");
    EXPECT_EQ(23, hal_mgmt_if_media_set(0x11));
    EXPECT_TRUE(mgmt().empty());
    EXPECT_TRUE(log.anyLineWith("HAL unexpected failure : no link"));
}

TEST_F(DravnMgmtRequests, ConsoleSpeed) {
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2908, 3892, {DravnItem::ulong(3893, 38400)})}));
    // 4800 is rejected and logged. Only the 38400 request reached the console, as the single value
    // 3.
    EXPECT_EQ(DRAVN_OK, dispatched({reqOp(2908, 3892, {DravnItem::ulong(3893, 4800)})}));
    EXPECT_EQ((std::vector<int>{3}), HalTest::fakeConsole().sets);
    EXPECT_TRUE(log.anyLineWith("HAL error setting baud rate: Hal::BAUD Hal::ConSvc::cnvrtBaud(int)"));

    // The query is answered with the speed that was accepted, 38400.
    uint32_t id = request({reqOp(2917, 3892, {})});
    EXPECT_EQ((DravnItems{DravnItem::structure(2920, {DravnItem::structure(3892, {DravnItem::ulong(3893, 38400)})})}),
              answerTo(id));
    // With item 77 set, the answer is an empty console object.
    id = request({reqOp(2916, 3892, {DravnItem::ulong(77, 1)})});
    EXPECT_EQ((DravnItems{DravnItem::structure(2920, {DravnItem::structure(3892)})}), answerTo(id));
}

// Services are rebuilt with no console, and the query answers speed 0.
TEST_F(DravnMgmtRequests, ConsoleSpeedWithoutConsole) {
    HalSvcs::resetForTest();
    HalTest::config().fakes = true;
    HalTest::config().consoleIsNull = true;
    HalSvcs::initAll(HalTest::kTestKey);
    uint32_t id = request({reqOp(2918, 3892, {})});
    EXPECT_EQ((DravnItems{DravnItem::structure(2920, {DravnItem::structure(3892, {DravnItem::ulong(3893, 0)})})}),
              answerTo(id));
}

}  // namespace
