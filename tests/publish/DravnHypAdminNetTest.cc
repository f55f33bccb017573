// The hypervisor administration network: published when the settings
// change or the daemon did not confirm the last publication.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnFactsKit.h"
#include "publish/dravn_probe.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::Fault;

typedef Hal::PlatformSvc::HypervisorAdminNetwork HypNetwork;

// Settings with a fixed netmask and gateway, so that tests vary only the address, the host name
// and DHCP.
HypNetwork hypNetwork(const char* ip, const char* host, bool dhcp = false) {
    HypNetwork n;
    n.mgmtIp = ip;
    n.mgmtIpNetmask = "255.255.255.0";
    n.mgmtGateway = "10.0.0.1";
    n.enableDhcp = dhcp;
    n.hostname = host;
    return n;
}

// The expected published object: three address items, then DHCP as a number (1 when enabled), then
// the host name.
DravnItem hypObject(const char* ip, const char* mask, const char* gateway, uint32_t dhcp, const char* host) {
    return HalTest::published(
        9947, {DravnItem::ipItem(9949, ip), DravnItem::ipItem(9950, mask), DravnItem::ipItem(9951, gateway),
               DravnItem::ulong(9952, dhcp), DravnItem::string(9953, host)});
}

// Logged when the settings match the last confirmed publication; in that case nothing is sent.
const char kNoChange[] = "012a0007:7: dravn_publish_hypervisor_admin_network: no param change";

class DravnHypAdminNet : public HalTest::DravnFactsFixture {
protected:
    std::vector<DravnItems> publishNetwork() {
        dravn_publish_hypervisor_admin_network(sock.fd);
        return sentMessages();
    }
    // The daemon's result for the object, handled by a poll.
    void result(uint32_t code) {
        // Simulates the daemon's reply to this object, handled by a poll. A nonzero code also
        // carries the text "refused". The log is cleared so that later checks see only the
        // publication's own lines.
        request({HalTest::dravnResult(code, code == 0 ? "" : "refused", 2911, 9947)});
        log.clear();
    }
};

TEST_F(DravnHypAdminNet, TheFirstCallPublishesEvenEmptySettings) {
    // A default-constructed value, with empty addresses and host name, is still published on the
    // first call.
    HalTest::fakePlatform().adminNetwork = HypNetwork();
    EXPECT_EQ(std::vector<DravnItems>{{hypObject("", "", "", 0, "")}}, publishNetwork());
    HalTest::fakePlatform().adminNetwork = hypNetwork("10.0.0.5", "guest1", true);
    EXPECT_EQ(std::vector<DravnItems>{{hypObject("10.0.0.5", "255.255.255.0", "10.0.0.1", 1, "guest1")}},
              publishNetwork());
}

TEST_F(DravnHypAdminNet, UnchangedSettingsArePublishedAgainUntilConfirmed) {
    HalTest::fakePlatform().adminNetwork = hypNetwork("10.0.0.5", "guest1");
    const DravnItems object = {hypObject("10.0.0.5", "255.255.255.0", "10.0.0.1", 0, "guest1")};
    const DravnItems renamed = {hypObject("10.0.0.5", "255.255.255.0", "10.0.0.1", 0, "guest2")};
    EXPECT_EQ(std::vector<DravnItems>{object}, publishNetwork());
    // No result yet: again.
    EXPECT_EQ(std::vector<DravnItems>{object}, publishNetwork());
    // A nonzero result does not confirm the object, so the same object is sent again.
    result(0x01020005);
    EXPECT_EQ(std::vector<DravnItems>{object}, publishNetwork());
    result(0);
    // Only a zero result confirms. From then on, unchanged settings send nothing and log the
    // no-change line each time.
    EXPECT_TRUE(publishNetwork().empty());
    EXPECT_EQ(std::vector<std::string>{kNoChange}, logLines());
    EXPECT_TRUE(publishNetwork().empty());
    // Only the host name changes: the whole object goes.
    HalTest::fakePlatform().adminNetwork->hostname = "guest2";
    // Any changed field, here only the host name, resends every item of the object.
    EXPECT_EQ(std::vector<DravnItems>{renamed}, publishNetwork());
    result(0);
    EXPECT_TRUE(publishNetwork().empty());
}

TEST_F(DravnHypAdminNet, ABoxThatIsNoGuestOnlyLogs) {
    const struct {
        Fault fault;
        const char* line;
    } cases[] = {
        {Fault::none, "012a0007:7: dravn_publish_hypervisor_admin_network: getHypervisorAdminNetwork fails"},
        {Fault::notSupported,
         "012a0007:7: hypervisor_admin_network not supported on this platform: getHypervisorAdminNetwork"},
        {Fault::stdError, "012a0006:6: HAL failed to retrieve hypervisor_admin_network: nimbo cfg"},
        {Fault::nonStandard,
         "012a0006:6: HAL failed to retrieve hypervisor_admin_network: unknown exception"},
    };
    // The fake holds no settings in this test. With no fault that yields the "fails" line, and
    // each thrown kind gives its own line. Nothing is sent in any case.
    for (const auto& c : cases) {
        HalTest::fakePlatform().faults.set("getHypervisorAdminNetwork", c.fault, "nimbo cfg");
        log.clear();
        EXPECT_TRUE(publishNetwork().empty());
        EXPECT_EQ(std::vector<std::string>{c.line}, logLines());
    }
}

TEST_F(DravnHypAdminNet, AFailedBuildIsRepeatedNextTime) {
    HalTest::fakePlatform().adminNetwork = hypNetwork("10.0.0.5", "guest1");
    // The second IP-item build fails. Nothing is sent or logged, and the attempt is not
    // remembered, so the next call sends the object.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_set_ip_address_item", 2, DRAVN_E_TOO_LONG));
    EXPECT_TRUE(publishNetwork().empty());
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(1u, publishNetwork().size());
}

}  // namespace
