// Interface media polling: the codes sent for each media and link state,
// the names the daemon knows the NICs by, what is sent when, and where a
// failure leaves the poll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnDevicesKit.h"
#include "core/DevErr.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using Media = Hal::MgmtIfSvc::MediaStatus;

// Fixture for the media poll. SetUp places NICs on two switches, so the tests can see which names
// the poll translates and which it leaves as they are.
class DravnMediaPoll : public HalTest::DravnDevicesFixture {
protected:
    // The base SetUp may skip the test or fail it. In that case the fake switch is left as it is.
    void SetUp() override {
        HalTest::DravnDevicesFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Only switch 1 names NICs; switch 2's interface on eth0 is not
        // looked at.
        Hal::Switch& mgmt = HalTest::fakeSwitch().switches[Hal::SW_MGMT];
        mgmt.name = Hal::SW_MGMT;
        // This interface ties "mgmt" to eth0. That is why eth0's status is published as "mgmt".
        mgmt.intfcs["mgmt"] = HalTest::dravnIntfc("mgmt", 1, "eth0");
        Hal::Switch& pmx = HalTest::fakeSwitch().switches[Hal::SW_PMX];
        pmx.name = Hal::SW_PMX;
        // eth1 sits on switch 2, whose interfaces are not used for naming. So eth1 is published
        // under its own name.
        pmx.intfcs["2.1"] = HalTest::dravnIntfc("2.1", 1, "eth1");
    }

    // Builds one media entry. changed defaults to true, so a poll asked only for changes still
    // sends the entry. autoneg defaults to false.
    static Media media(const std::string& nic, Hal::SPEED speed, Hal::DUPLEX duplex, bool link,
                       bool changed = true, bool autoneg = false) {
        Media m;
        m.ifname = nic;
        m.autoneg = autoneg;
        m.speed = speed;
        m.duplex = duplex;
        m.link = link;
        m.changed = changed;
        return m;
    }
};

// The message expected for one NIC. It holds the published name, the media code and the link
// state, nested inside two structures.
DravnItems status(const std::string& name, uint32_t media, uint32_t state) {
    return {DravnItem::structure(
        2908, {DravnItem::structure(647, {DravnItem::string(648, name), DravnItem::ulong(651, media),
                                          DravnItem::ulong(671, state)})})};
}

// Each case sets one NIC's media, the platform slot and the expected message. Links that are up
// get state 0 and links that are down get state 1. A non-zero slot prefixes the name, so slot 3
// gives "3/mgmt". eth0 becomes "mgmt" through the switch 1 interface. NICs not on switch 1 keep
// their own name, cut to nine characters: "enp0s31f6abc" becomes "enp0s31f6".
TEST_F(DravnMediaPoll, EachMediaAndLinkStateGetsItsCodeUnderThePublishedName) {
    const struct {
        Media media;
        uint16_t slot;
        DravnItems expected;
    } cases[] = {
        {media("eth0", Hal::SPEED_100, Hal::DUPLEX_FULL, true), 0, status("mgmt", 0x10021, 0)},
        {media("eth0", Hal::SPEED_100, Hal::DUPLEX_FULL, false), 0, status("mgmt", 0x200, 1)},
        {media("eth0", Hal::SPEED_100, Hal::DUPLEX_FULL, true), 3, status("3/mgmt", 0x10021, 0)},
        {media("eth0", Hal::SPEED_10, Hal::DUPLEX_HALF, true), 0, status("mgmt", 0x12, 0)},
        {media("eth0", Hal::SPEED_1000, Hal::DUPLEX_FULL, true, true, true), 0, status("mgmt", 0x31, 0)},
        {media("eth0", Hal::SPEED_UNKNOWN, Hal::DUPLEX_HALF, true), 0, status("mgmt", 0x202, 0)},
        {media("eth0", Hal::SPEED_1000, Hal::DUPLEX_UNKNOWN, true), 0, status("mgmt", 0x200, 0)},
        // Not on switch 1: the NIC's own name, cut to nine characters.
        {media("eth1", Hal::SPEED_10, Hal::DUPLEX_FULL, true), 0, status("eth1", 0x11, 0)},
        {media("enp0s31f6abc", Hal::SPEED_10, Hal::DUPLEX_FULL, true), 12, status("12/enp0s31f6", 0x11, 0)},
    };
    // The received messages are cleared for each case, so sent() holds only what this poll sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media.ifname + " slot " + std::to_string(c.slot));
        daemon.clearReceived();
        HalTest::fakePlatform().slot = c.slot;
        HalTest::fakeMgmtIf().media = {c.media};
        // With first argument 0 only changed entries are sent. Every entry here is marked changed.
        EXPECT_EQ(0, hal_if_media_poll(0, 1));
        EXPECT_EQ(std::vector<DravnItems>{c.expected}, sent());
    }
}

// Both entries are unchanged. Sending and logging are each switched on and off through the two
// poll arguments.
TEST_F(DravnMediaPoll, OnlyChangedInterfacesGoOutUnlessAllAreAskedFor) {
    HalTest::fakeMgmtIf().media = {media("eth0", Hal::SPEED_100, Hal::DUPLEX_FULL, true, false),
                                   media("eth1", Hal::SPEED_10, Hal::DUPLEX_HALF, false, false)};
    EXPECT_EQ(0, hal_if_media_poll(0, 1));
    // Only changes are asked for, and none exist, so nothing is sent or logged.
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(logLines().empty());

    // Not publishing: the debug lines only.
    EXPECT_EQ(0, hal_if_media_poll(1, 0));
    EXPECT_TRUE(sent().empty());
    // The log prints the media code in decimal. 65569 is 0x10021 and 512 is 0x200, the same codes
    // that status() sends.
    EXPECT_EQ(
        (std::vector<std::string>{
            "012a0007:7: publish changes Nic:eth0: no autonegotiation, MEDIA_100_TX_FDX link ok link:0, "
            "media:65569",
            "012a0007:7: publish changes Nic:eth1: no autonegotiation, MEDIA_10_T_HDX no link link:1, "
            "media:512",
        }),
        logLines());
    // The map is built only when something is published.
    EXPECT_TRUE(nic_name_map.empty());

    // Asking for all entries sends both of them, even though neither is marked changed.
    EXPECT_EQ(0, hal_if_media_poll(1, 1));
    EXPECT_EQ((std::vector<DravnItems>{status("mgmt", 0x10021, 0), status("eth1", 0x200, 1)}), sent());
    // The map holds one entry, because only switch 1's interface names a NIC.
    EXPECT_EQ(1u, nic_name_map.size());
    EXPECT_EQ(1u, linesWith("Interface: mgmt is UP").size());
    EXPECT_EQ(1u, linesWith("Interface: eth1 is DOWN").size());
}

TEST_F(DravnMediaPoll, AFailedSendStopsThePollAndServiceFailuresAreTold) {
    HalTest::fakeMgmtIf().media = {media("eth0", Hal::SPEED_100, Hal::DUPLEX_FULL, true),
                                   media("eth1", Hal::SPEED_100, Hal::DUPLEX_FULL, true),
                                   media("eth2", Hal::SPEED_100, Hal::DUPLEX_FULL, true)};
    // The second send fails with an I/O error.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 2, DRAVN_E_IO));
    // The poll stops at the failed send and returns -1. Only eth0's status went out, and eth2 is
    // never tried.
    EXPECT_EQ(-1, hal_if_media_poll(1, 1));
    EXPECT_EQ(std::vector<DravnItems>{status("mgmt", 0x10021, 0)}, sent());
    EXPECT_EQ((std::vector<std::string>{"012a0004:4: error sending interface status = 102010c"}),
              linesWith("error sending"));
    EXPECT_EQ(1u, linesWith("012a0003:3: hal_if_media_poll: dravn publish failed.").size());

    const struct {
        HalTest::Fault fault;
        bool devErr;
        int result;
        const char* line;
    } cases[] = {
        {HalTest::Fault::none, true, 0, "012a0004:4: hal_if_media_poll: media DEV exception:"},
        {HalTest::Fault::badParm, false, -1, "012a0004:4: hal_if_media_poll: media SVC exception: no media"},
        {HalTest::Fault::stdError, false, -1, "012a0004:4: hal_if_media_poll: media on all failed"},
        {HalTest::Fault::nonStandard, false, -1, "012a0004:4: hal_if_media_poll: media on all failed"},
    };
    // Each case makes "getall" fail in a different way. Nothing is sent in any case. A device
    // error still returns 0, while the other failures return -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        daemon.clearReceived();
        log.clear();
        HalTest::fakeMgmtIf().faults.clear();
        if (c.devErr) {
            HalTest::fakeMgmtIf().faults.onCall("getall", [] { throw Hal::DevIOErr(); });
        } else {
            HalTest::fakeMgmtIf().faults.set("getall", c.fault, "no media");
        }
        EXPECT_EQ(c.result, hal_if_media_poll(1, 1));
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(1u, linesWith(c.line).size());
    }
}

TEST_F(DravnMediaPoll, AModelThatCannotBeReadLeavesTheNamesUntranslated) {
    // The switch map cannot be read, so no name is translated and eth0 goes out under its own
    // name.
    HalTest::fakeSwitch().faults.set("swmap", HalTest::Fault::stdError, "no model");
    HalTest::fakeMgmtIf().media = {media("eth0", Hal::SPEED_100, Hal::DUPLEX_FULL, true)};
    EXPECT_EQ(0, hal_if_media_poll(0, 1));
    EXPECT_EQ(std::vector<DravnItems>{status("eth0", 0x10021, 0)}, sent());
    EXPECT_EQ(1u, linesWith("012a0003:3: HAL SwSvc exception - getNic2Name: no model").size());
    // Tried again on the next poll, which now finds the model.
    HalTest::fakeSwitch().faults.clear();
    // The fault is cleared, and the next poll reads the map and sends "mgmt".
    daemon.clearReceived();
    EXPECT_EQ(0, hal_if_media_poll(0, 1));
    EXPECT_EQ(std::vector<DravnItems>{status("mgmt", 0x10021, 0)}, sent());
}

}  // namespace
