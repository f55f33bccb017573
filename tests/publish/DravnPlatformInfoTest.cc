// The platform and blade objects and the chassis object, with the modify
// messages they send into the system information: what each carries, and
// that a failing service call costs only its own values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnFactsKit.h"
#include "core/DevErr.h"
#include "dravn/dravnmsg.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::Fault;
using HalTest::modified;
using HalTest::published;

// A Hal::DevErr whose what() text, "cpld bus", is the text the chassis test expects in its
// device-error line. That lets the test tell that branch apart from the other failure kinds by the
// logged text.
class PlatformTestDevErr : public Hal::DevErr {
public:
    const char* what() const noexcept override { return "cpld bus"; }
};

class DravnPlatformInfo : public HalTest::DravnFactsFixture {
protected:
    // Each test starts from these facts. platformObject(1, 7, kNoAsicTail) is the object they
    // produce when no service call fails.
    void SetUp() override {
        HalTest::DravnFactsFixture::SetUp();
        // If the base setup skipped or failed, return before touching the fakes.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
        // Only three bytes are given, yet the expected MAC item 682 is {0x00, 0x10, 0x20, 0, 0,
        // 0}. The missing bytes come out as zero.
        p.macInfo.baseMac = {0x00, 0x10, 0x20};
        p.macInfo.firstPoolIndex = 4;
        p.macInfo.lastPoolIndex = 60;
        p.macInfo.macsaPoolSize = 16;
        // These four values reach the platform object as 685 = 4094, 686 = 64, 3121 = 1000 and
        // 13843 = 7 when platformObject is called with limitsOn = 1.
        p.limit = {4094, 64, 1000, 7};
        p.mainboardId = "MB1";
        p.trqModId = 3;
        p.trqEgressModId = 5;
        p.virtualId = 9;
        p.basePmxPU = 2;
        // The flags are spelled "true", "false", "FALSE", "0" and "". maxNimboGuests "6" gives
        // blade item 15582 = 6 and, with one slot, platform item 9154 = 6 × 1 + 1 = 7.
        HalTest::fakeAttrs().attrs = {
            {"stpCapable", "true"},    {"lacpCapable", "false"},       {"mstpCapable", "FALSE"},
            {"netRebootCapable", "0"}, {"portMirrorCapable", ""},      {"hasSwitch", "true"},
            {"enableFFP", "true"},     {"hasMgmtBridgeIntfc", "true"}, {"maxNimboGuests", "6"}};
        // These rates reach the platform object as the array item 3964.
        HalTest::fakeConsole().rates = std::vector<uint32_t>{9600, 115200};
    }

    // The three messages of one platform publication, in order.
    std::vector<DravnItems> publishPlatform() {
        // This publishes on the fixture socket. sentMessages returns what arrived since the last
        // read, and a clean run yields three messages: the platform object, the blade object and
        // the modify of 2929.
        dravn_publish_platform_information(sock.fd);
        return sentMessages();
    }
};

// The platform object of the fixture's facts, with `tail` after 13360.
DravnItem platformObject(uint32_t limitsOn, uint32_t guestIds, DravnItems tail) {
    // The order here is the order compared against what is sent. A new item must sit where the
    // publisher puts it. limitsOn scales every limit item: 1 gives the fixture limits, 0 gives the
    // zeros left when getPlatformLimit fails. guestIds is a parameter because it depends on the
    // slot count and the guest attribute.
    DravnItems items = {DravnItem::string(680, "Q612"),
                        DravnItem::string(4895, "Q612"),
                        DravnItem::ulong(681, 0x02000011),
                        DravnItem::string(4584, "MB1"),
                        DravnItem::ulong(686, limitsOn * 64),
                        DravnItem::ulong(685, limitsOn * 4094),
                        DravnItem::ulong(4576, 1),
                        DravnItem::ulong(3121, limitsOn * 1000),
                        DravnItem::ulong(13843, limitsOn * 7),
                        DravnItem::ulong(3862, 1),
                        DravnItem::ulong(3863, 0),
                        DravnItem::ulong(688, 1),
                        DravnItem::ulong(3883, 1),
                        DravnItem::ulong(3894, 1),
                        DravnItem::ulong(6116, 0),
                        DravnItem::ulong(15027, 1),
                        DravnItem::ulong(9154, guestIds),
                        DravnItem::uword(6999, 3),
                        DravnItem::uword(7000, 5),
                        DravnItem::uword(9153, 9),
                        DravnItem::uword(9156, 2),
                        DravnItem::ulongArray(3964, 5, {9600, 115200}),
                        DravnItem::macItem(682, {0x00, 0x10, 0x20, 0, 0, 0}),
                        DravnItem::uword(683, 4),
                        DravnItem::uword(684, 60),
                        DravnItem::uword(13360, 16)};
    // The tail follows 13360. It holds the items that vary with the packet ASIC state.
    items.insert(items.end(), tail.begin(), tail.end());
    return published(679, items);
}

// The tail matches the case where the ASIC is not present: 3432 = 0 and no 3433 item.
const DravnItems kNoAsicTail = {DravnItem::ulong(3432, 0), DravnItem::ulong(6179, 1),
                                DravnItem::ulong(9157, 0), DravnItem::ulong(9158, 0),
                                DravnItem::ulong(10468, 1)};

const DravnItem kMainboardUpdate = modified(2929, {DravnItem::string(2932, "MB1")});

TEST_F(DravnPlatformInfo, PlatformBladeAndMainboardMessages) {
    // With the fixture facts, the only log line is the macsaPoolSize info line.
    EXPECT_EQ((std::vector<DravnItems>{
                  {platformObject(1, 7, kNoAsicTail)},
                  {published(5069, {DravnItem::string(8701, "Q612"), DravnItem::uword(15582, 6)})},
                  {kMainboardUpdate}}),
              publishPlatform());
    EXPECT_EQ(std::vector<std::string>{"012a0006:6: macInfo.macsaPoolSize = 16"}, logLines());

    // No mainboard identifier: no item, no update.
    HalTest::fakePlatform().mainboardId.clear();
    // With an empty mainboard id, item 4584 is left out and the modify is not sent, so only two
    // messages remain.
    std::vector<DravnItems> sent = publishPlatform();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(nullptr, sent[0][0].items[0].find(4584));
}

// With descriptor -1, both object sends fail and each is logged once. The modify still arrives, so
// it does not travel on the given descriptor. The chassis call behaves the same way.
TEST_F(DravnPlatformInfo, TheUpdatesGoOnTheLiveConnection) {
    // The objects go on the descriptor given, here none; the modify of the
    // system information on the connection.
    dravn_publish_platform_information(-1);
    EXPECT_EQ(std::vector<DravnItems>{{kMainboardUpdate}}, sentMessages());
    EXPECT_EQ(1, log.countWith("Error sending platform_info_create"));
    EXPECT_EQ(1, log.countWith("Error sending blade_info_info_create"));
    HalTest::fakePlatform().chassisId = "CH7";
    dravn_publish_chassis_information(-1);
    EXPECT_EQ(std::vector<DravnItems>{{modified(2929, {DravnItem::string(2934, "CH7")})}}, sentMessages());
    EXPECT_EQ(1, log.countWith("Error sending chassis_info_create"));
}

// Case table for slots and guest limits. guestIds = limit × slotCount + 1, where slotCount is
// total, or 1 when total is 0. For {2, 4, "6"} that is 6 × 4 + 1 = 25. "-1" reads as 65535, giving
// 65536, which needs the 32-bit item. "  12" with leading spaces is accepted as 12. "many" and a
// missing attribute both give limit 0 and guestIds 1.
TEST_F(DravnPlatformInfo, SlotsAndGuestLimits) {
    const struct {
        uint16_t slot;
        uint16_t total;
        const char* guests;  // null: no attribute
        uint32_t slotCount;
        uint32_t guestIds;
        uint16_t limit;
    } cases[] = {
        {0, 0, "6", 1, 7, 6},     {2, 4, "6", 4, 25, 6},     {0, 1, "6", 1, 7, 6},
        {0, 0, nullptr, 1, 1, 0}, {0, 0, "  12", 1, 13, 12}, {0, 0, "-1", 1, 65536, 65535},
        {0, 0, "many", 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guests != nullptr ? c.guests : "(none)");
        HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
        p.slot = c.slot;
        p.totalSlots = c.total;
        // The attribute is erased every round, so the null case cannot inherit the previous
        // round's value.
        HalTest::fakeAttrs().attrs.erase("maxNimboGuests");
        if (c.guests != nullptr) {
            HalTest::fakeAttrs().attrs["maxNimboGuests"] = c.guests;
        }
        std::vector<DravnItems> sent = publishPlatform();
        ASSERT_EQ(3u, sent.size());
        const DravnItem& platform = sent[0][0].items[0];
        EXPECT_EQ(DravnItem::ulong(4576, c.slotCount), *platform.find(4576));
        EXPECT_EQ(DravnItem::ulong(9154, c.guestIds), *platform.find(9154));
        // Item 4552 appears only for a nonzero slot, and 15726 only for a nonzero total.
        const DravnItem* slot = platform.find(4552);
        const DravnItem* total = platform.find(15726);
        EXPECT_EQ(c.slot != 0, slot != nullptr);
        EXPECT_EQ(c.total != 0, total != nullptr);
        if (total != nullptr) {
            EXPECT_EQ(DravnItem::uword(15726, c.total), *total);
        }
        // The blade object gets 5070 only for a nonzero slot. It always gets 15582, even when the
        // limit is 0.
        DravnItems blade = {DravnItem::string(8701, "Q612")};
        if (c.slot != 0) {
            blade.push_back(DravnItem::uword(5070, c.slot));
        }
        blade.push_back(DravnItem::uword(15582, c.limit));
        EXPECT_EQ(DravnItems{published(5069, blade)}, sent[1]);
    }
}

// When getPlatformLimit fails, only the limit items drop to 0. The guest count stays 7, and the
// error line is logged before the macsaPoolSize line.
TEST_F(DravnPlatformInfo, AFailingCallCostsOnlyItsOwnValues) {
    // Limits gone, the rest as gathered.
    HalTest::fakePlatform().faults.set("getPlatformLimit", Fault::stdError, "limit table");
    EXPECT_EQ((std::vector<DravnItems>{
                  {platformObject(0, 7, kNoAsicTail)},
                  {published(5069, {DravnItem::string(8701, "Q612"), DravnItem::uword(15582, 6)})},
                  {kMainboardUpdate}}),
              publishPlatform());
    EXPECT_EQ((std::vector<std::string>{"012a0005:5: Publish platform error: limit table",
                                        "012a0006:6: macInfo.macsaPoolSize = 16"}),
              logLines());

    // Without the attribute map every flag keeps its starting value:
    // hasSwitch 1, the others 0, and no guests.
    HalTest::fakePlatform().faults.clear();
    // A non-standard throw from attrList is logged as an unknown exception. Only the flags and
    // guests are lost: 15027 stays 1, 9154 is 1 and the limit 685 stays 4094.
    HalTest::fakeAttrs().faults.set("attrList", Fault::nonStandard);
    log.clear();
    std::vector<DravnItems> sent = publishPlatform();
    ASSERT_EQ(3u, sent.size());
    const DravnItem& platform = sent[0][0].items[0];
    for (uint32_t tag : {3862u, 3863u, 688u, 3883u, 3894u, 6116u, 6179u, 9157u, 9158u, 10468u}) {
        EXPECT_EQ(DravnItem::ulong(tag, 0), *platform.find(tag));
    }
    EXPECT_EQ(DravnItem::ulong(15027, 1), *platform.find(15027));
    EXPECT_EQ(DravnItem::ulong(9154, 1), *platform.find(9154));
    EXPECT_EQ(DravnItem::ulong(685, 4094), *platform.find(685));
    EXPECT_EQ(1, log.countWith("Publish platform error: unknown exception"));
}

TEST_F(DravnPlatformInfo, ThePacketAsicAndItsVersion) {
    // In each row, present and version set the fake ASIC, and asic lists the 3432 item and, if
    // any, the 3433 item expected.
    const struct {
        bool present;
        const char* version;  // null: none
        Fault fault;
        std::vector<DravnItem> asic;  // 3432 and 3433, as sent
    } cases[] = {
        {false, "Z2", Fault::none, {DravnItem::ulong(3432, 0)}},
        {true, nullptr, Fault::none, {DravnItem::ulong(3432, 1)}},
        {true, "Z2", Fault::none, {DravnItem::ulong(3432, 1), DravnItem::string(3433, "Z2")}},
    };
    for (const auto& c : cases) {
        HalTest::FakeZivoSvc& zivo = HalTest::fakeZivo();
        zivo.present = c.present;
        // The version is reset before each row so that the null row has none.
        zivo.version.reset();
        if (c.version != nullptr) {
            zivo.version = c.version;
        }
        std::vector<DravnItems> sent = publishPlatform();
        ASSERT_EQ(3u, sent.size());
        const DravnItem& platform = sent[0][0].items[0];
        EXPECT_EQ(c.asic[0], *platform.find(3432));
        EXPECT_EQ(c.asic.size() > 1, platform.find(3433) != nullptr);
        if (c.asic.size() > 1) {
            // When present, 3433 is the last item of the platform object, after the tail.
            EXPECT_EQ(c.asic[1], platform.items.back());
        }
    }

    // A version query that fails leaves the platform object unsent; the
    // blade object and the update still go.
    HalTest::fakeZivo().faults.set("getVersion", Fault::stdError, "asic bus");
    log.clear();
    std::vector<DravnItems> sent;
    EXPECT_NO_THROW(sent = publishPlatform());
    ASSERT_EQ(2u, sent.size());
    // With the platform object gone, sent[0] is the blade object (5069).
    EXPECT_NE(nullptr, sent[0][0].find(5069));
    EXPECT_EQ(DravnItems{kMainboardUpdate}, sent[1]);
    EXPECT_EQ(1, log.countWith("012a0003:3: HAL exception getting zivo version: asic bus"));
}

TEST_F(DravnPlatformInfo, AFailedPlatformSendStillSendsTheBladeAndTheUpdate) {
    // Failing the first dravnmsg_send loses only the platform object. The status is logged in the
    // line.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 1, DRAVN_E_IO));
    std::vector<DravnItems> sent = publishPlatform();
    ASSERT_EQ(2u, sent.size());
    EXPECT_NE(nullptr, sent[0][0].find(5069));
    EXPECT_EQ(1, log.countWith("012a0003:3: Error sending platform_info_create = 102010c"));

    // A console without rates: an array with no elements.
    HalTest::fakeConsole().rates = std::vector<uint32_t>();
    sent = publishPlatform();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(DravnItem::ulongArray(3964, 5, {}), *sent[0][0].items[0].find(3964));
}

// --- the chassis object --------------------------------------------------------

class DravnChassisInfo : public HalTest::DravnFactsFixture {
protected:
    // The chassis facts: an eight-byte base MAC, pool index 12 and chassis id "CH7".
    void SetUp() override {
        HalTest::DravnFactsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
        // Eight bytes are given, but item 4603 carries only the first six, {1, 2, 3, 4, 5, 6}.
        p.macInfo.baseMac = {1, 2, 3, 4, 5, 6, 7, 8};
        p.macInfo.firstPoolIndex = 12;
        p.chassisId = "CH7";
    }
};

// Item 4599 is an empty string in every case here. The id, the six-byte MAC and the first pool
// index vary.
DravnItem chassisObject(const char* id, std::array<uint8_t, 6> mac, uint32_t first) {
    return published(4597, {DravnItem::string(4599, ""), DravnItem::string(4600, id),
                            DravnItem::macItem(4603, mac), DravnItem::ulong(4604, first)});
}

TEST_F(DravnChassisInfo, EachFailingCallIsLoggedByItsKindAndTheRestIsPublished) {
    const std::array<uint8_t, 6> mac = {1, 2, 3, 4, 5, 6};
    const std::array<uint8_t, 6> none = {};
    const DravnItems update = {modified(2929, {DravnItem::string(2934, "CH7")})};
    // Installed with onCall, so the failing call throws a real DevErr and the "Device Error" line
    // uses its what() text.
    auto devErr = [] { throw PlatformTestDevErr(); };
    // Each failure kind gets its own log line, and it costs only its own values. getMacInfo leaves
    // a zero MAC and index 0. getChassisId leaves an empty id and no modify. A cpld failure
    // changes nothing that is sent.
    const struct {
        const char* op;
        Fault fault;
        bool devErr;
        std::vector<DravnItems> sent;
        const char* line;
    } cases[] = {
        {"", Fault::none, false, {{chassisObject("CH7", mac, 12)}, update}, nullptr},
        {"getMacInfo",
         Fault::notSupported,
         false,
         {{chassisObject("CH7", none, 0)}, update},
         "012a0007:7: HAL No such Service Error - continue: getMacInfo"},
        {"getChassisId",
         Fault::badParm,
         false,
         {{chassisObject("", mac, 12)}},
         "012a0003:3: HAL Service Error - continue: getChassisId"},
        {"getChassisCpldInfo",
         Fault::none,
         true,
         {{chassisObject("CH7", mac, 12)}, update},
         "012a0003:3: HAL Device Error - continue: cpld bus"},
        {"getChassisCpldInfo",
         Fault::stdError,
         false,
         {{chassisObject("CH7", mac, 12)}, update},
         "012a0003:3: HAL General Exception - continue: getChassisCpldInfo"},
        {"getChassisId",
         Fault::nonStandard,
         false,
         {{chassisObject("", mac, 12)}},
         "012a0003:3: HAL Unknown Exception - continue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : "no failure");
        HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
        // Faults are cleared each round so that only the row's own fault is armed. The no-failure
        // row sets one on the empty op name.
        p.faults.clear();
        p.faults.set(c.op, c.fault);
        if (c.devErr) {
            p.faults.onCall(c.op, devErr);
        }
        log.clear();
        // Each failure kind must be caught inside the publish call.
        EXPECT_NO_THROW(dravn_publish_chassis_information(sock.fd));
        EXPECT_EQ(c.sent, sentMessages());
        EXPECT_EQ(c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>(),
                  logLines());
    }
}

TEST_F(DravnChassisInfo, AFailedSendIsLoggedAndTheOtherMessageStillGoes) {
    const DravnItem update = modified(2929, {DravnItem::string(2934, "CH7")});
    const std::array<uint8_t, 6> mac = {1, 2, 3, 4, 5, 6};
    // Failing the first send loses the chassis object, and the modify still goes out.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 1, DRAVN_E_IO));
    dravn_publish_chassis_information(sock.fd);
    EXPECT_EQ(std::vector<DravnItems>{{update}}, sentMessages());
    EXPECT_EQ(std::vector<std::string>{"012a0003:3: Error sending chassis_info_create = 102010c"},
              logLines());

    // Failing the second send shows that the modify goes through dravnmsg_send after the object.
    // It is logged with its status in parentheses.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 2, DRAVN_E_IO));
    log.clear();
    dravn_publish_chassis_information(sock.fd);
    EXPECT_EQ(std::vector<DravnItems>{{chassisObject("CH7", mac, 12)}}, sentMessages());
    EXPECT_EQ(
        std::vector<std::string>{
            "012a0003:3: dravn_publish_chassis_information: error modifying system_information (102010c)"},
        logLines());
}

}  // namespace
