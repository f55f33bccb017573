// PCI device publication and the data-path FPGAs' objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnDevicesKit.h"
#include "core/DevErr.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;

// Fixture for PCI and FPGA publication. device() sets fixed ids, slot 1, function 2 and die 1.
// Only the bus, owner, flags and device index vary.
class DravnPciFpga : public HalTest::DravnDevicesFixture {
protected:
    static Hal::PciDevInfo device(uint32_t bus, uint16_t owner = 0, uint32_t flags = 0,
                                  uint8_t devindex = 0) {
        Hal::PciDevInfo d;
        d.vendor = 0x1000;
        d.devid = 0x20;
        d.bus = bus;
        d.slot = 1;
        d.func = 2;
        d.owner = owner;
        d.flags = flags;
        d.devindex = devindex;
        d.die = 1;
        return d;
    }
};

TEST_F(DravnPciFpga, EachPresentDeviceGetsItsLinkType) {
    // Slot 3 gives the "nic3/" prefix, the "3-1" string and the slot item of 3 in the link object.
    HalTest::fakePlatform().slot = 3;
    Hal::VTrunk t;
    t.name = "default";
    // The trunk lists "0.1" with flag 1 and "0.2" with flag 0. "0.3" is not a member.
    t.members = {{"0.1", 0, 1}, {"0.2", 0, 0}};
    HalTest::fakeSwitch().vtrunks["default"] = t;
    // Case outcomes: link types 2 and 3 depend on the trunk flag. An owner of 1 gives no link
    // object. For the crypto devices, device index 0xff gives type 6 and 0 gives type 5.
    const struct {
        const char* name;  // in the PCI table
        Hal::PciDevInfo dev;
        const char* published;
        uint32_t link;  // 0: no cpu_die_to_pci_device object
    } cases[] = {
        {"qbrx_lbb1", device(10), "qbrx_lbb1", 1},
        {"nic0.1", device(11, 2), "nic3/0.1", 2},       // trunk member with its flag
        {"nic0.2", device(12, 2, 0x2), "nic3/0.2", 3},  // member without the flag
        {"nic0.3", device(13, 2), "nic3/0.3", 4},
        {"nic0.4", device(14, 1, 0x2), "nic3/0.4", 0},  // not the traffic microkernel's
        {"crypto1", device(15, 0, 0x200, 0xff), "crypto1", 6},
        {"crypto2", device(16, 0, 0x200, 0), "crypto2", 5},
        {"npu0", device(17), "npu0", 7},
        {"compress01", device(18), "compress01", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.clearReceived();
        // Only one device is present, so exactly one PCI object is expected.
        HalTest::fakePci().devices = {{c.name, c.dev}};
        EXPECT_EQ(0, dravn_push_pci(sock.fd, 1));
        std::vector<DravnItem> pci = objects(695);
        ASSERT_EQ(1u, pci.size());
        EXPECT_EQ(c.published, pci[0].find(696)->text);
        std::vector<DravnItem> links = objects(10008);
        if (c.link == 0) {
            EXPECT_TRUE(links.empty());
        } else {
            // The link object carries the published name, "3-1", the link type and slot 3.
            EXPECT_EQ((std::vector<DravnItem>{DravnItem::structure(
                          10008, {DravnItem::string(10010, c.published), DravnItem::string(10011, "3-1"),
                                  DravnItem::ulong(10012, c.link), DravnItem::uword(10013, 3)})}),
                      links);
        }
    }
}

TEST_F(DravnPciFpga, DevicesAreSentWithTheirIdsAndMissingOnesAreLogged) {
    HalTest::fakePlatform().slot = 3;
    // 53 matches slot 3 × 16 + modid 5, while the device with devid 2 keeps its modid of 5.
    HalTest::fakeSwitch().modidPerSlot = 16;
    Hal::PciDevInfo sw4 = device(300);
    sw4.vendor = 0xB7B7;
    sw4.devid = 4;
    sw4.modid = 5;
    sw4.devclass = 0x0580;
    sw4.bandwidth_factor = 2;
    sw4.devindex = 7;
    Hal::PciDevInfo sw2 = sw4;
    sw2.devid = 2;
    sw2.bus = 4;
    Hal::PciDevInfo missing = device(3);
    missing.slot = 0;
    missing.func = 1;
    missing.vendor = 0x1111;
    HalTest::fakePci().devices = {{"a-switch4", sw4}, {"b-switch2", sw2}, {"crypto02", missing}};
    // A device listed as absent is logged and is not sent.
    HalTest::fakePci().absent = {"crypto02"};
    EXPECT_EQ(53, mapHwId(sw4));
    EXPECT_EQ(5, mapHwId(sw2));
    EXPECT_EQ(0, dravn_push_pci(sock.fd, 1));
    // Both sent objects share every field except the name, devid, bus and hardware id.
    auto pci = [](const char* name, uint16_t devid, uint8_t bus, uint8_t hwid) {
        return DravnItem::structure(
            695, {DravnItem::string(696, name), DravnItem::string(697, "K55"), DravnItem::byte(4394, 7),
                  DravnItem::byte(9152, hwid), DravnItem::string(698, ""), DravnItem::uword(699, 0xB7B7),
                  DravnItem::uword(700, devid), DravnItem::ulong(701, 0x0580), DravnItem::byte(702, bus),
                  DravnItem::byte(703, 1), DravnItem::byte(704, 2), DravnItem::ulong(4759, 0),
                  DravnItem::ulong(5098, 0), DravnItem::ulong(9375, 2)});
    };
    // Bus 300 goes as its low byte.
    EXPECT_EQ((std::vector<DravnItem>{pci("a-switch4", 4, 44, 53), pci("b-switch2", 2, 4, 5)}), objects());
    // The log gives the missing device's place as bus:slot.function.
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: Device crypto02 expected, but not found at: 3:0.1"}),
              logLines());
}

TEST_F(DravnPciFpga, PciServiceFailuresEndTheWalk) {
    const struct {
        HalTest::Fault fault;
        bool devErr;
        int result;
        const char* line;
    } cases[] = {
        {HalTest::Fault::notSupported, false, -1,
         "012a0007:7: dravn_push_pci PciSvc not supported on this platform"},
        {HalTest::Fault::badParm, false, 0, "012a0003:3: HAL Service Error: bad slot"},
        {HalTest::Fault::none, true, 0, "012a0003:3: HAL Device Error: "},
        {HalTest::Fault::stdError, false, 0, "012a0003:3: HAL General Exception: bad slot"},
        {HalTest::Fault::nonStandard, false, 0, "012a0003:3: HAL Unknown Exception"},
    };
    // Only notSupported ends the walk with -1. The other failures return 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        daemon.clearReceived();
        log.clear();
        HalTest::fakePlatform().faults.clear();
        // The first device's link reads the slot: only that device went out.
        if (c.devErr) {
            HalTest::fakePlatform().faults.onCall("getChassisSlotId", [] { throw Hal::DevIOErr(); });
        } else {
            HalTest::fakePlatform().faults.set("getChassisSlotId", c.fault, "bad slot");
        }
        // The slot read fails on the first device's link.
        HalTest::fakePci().devices = {{"crypto1", device(1)}, {"crypto2", device(2)}};
        EXPECT_EQ(c.result, dravn_push_pci(sock.fd, 1));
        EXPECT_EQ(1u, linesWith(c.line).size());
    }
    HalTest::fakePlatform().faults.clear();
    // With the PCI service itself unsupported, the call returns -1 and nothing is sent.
    HalTest::fakePci().faults.set("pci", HalTest::Fault::notSupported);
    daemon.clearReceived();
    EXPECT_EQ(-1, dravn_push_pci(sock.fd, 1));
    EXPECT_TRUE(sent().empty());
}

TEST_F(DravnPciFpga, BridgeFpgasAreSentWithTheirSlotsModuleIds) {
    HalTest::fakePlatform().slot = 2;
    HalTest::fakeSwitch().modidPerSlot = 16;
    // No FPGAs are configured, so nothing is sent and nothing is logged.
    dravn_publish_qbrx_information(sock.fd);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(logLines().empty());

    Hal::QBRX q;
    q.name = "qbrx_lbb1";
    // Only the low byte of the bus, 2, is sent in item 13332.
    q.bus = 0x0102;
    q.modid = 4;
    q.xnlCount = 3;
    q.devid = 0x33;
    q.bar0 = 0x12345678;
    HalTest::fakeSwitch().qbrxs = {{"qbrx_lbb1", q}, {"qbrx_lbb2", q}};
    HalTest::fakeSwitch().qbrxs["qbrx_lbb2"].name = "qbrx_lbb2";
    // The first message clear fails, so qbrx_lbb1 is logged and skipped. qbrx_lbb2 still goes out,
    // with 36 = slot 2 × 16 + modid 4.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_clear", 1, DRAVN_E_IO));
    dravn_publish_qbrx_information(sock.fd);
    EXPECT_EQ((std::vector<DravnItem>{DravnItem::structure(
                  4643, {DravnItem::string(4645, "qbrx_lbb2"), DravnItem::uword(13331, 36),
                         DravnItem::byte(13332, 2), DravnItem::uword(13333, 3), DravnItem::uword(18592, 0x33),
                         DravnItem::ulong(18593, 0x12345678)})}),
              objects());
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: Error sending qbrx_create = 102010c"}), logLines());

    HalTest::fakeSwitch().faults.set("qbrxmap", HalTest::Fault::notSupported);
    // When the map is unsupported, the exception escapes the call.
    EXPECT_THROW(dravn_publish_qbrx_information(sock.fd), Hal::NoSuchSvcErr);
}

TEST_F(DravnPciFpga, TheTrqObjectGoesOutWhereThePlatformHasOne) {
    HalTest::fakePlatform().trqAddr = 0xfe00;
    // Before hasTrq is set, and again with it set to "false", nothing is sent.
    dravn_publish_trq_information(sock.fd);
    HalTest::fakeAttrs().attrs["hasTrq"] = "false";
    dravn_publish_trq_information(sock.fd);
    EXPECT_TRUE(sent().empty());

    auto trq = [](uint32_t addr) {
        return DravnItem::structure(4638,
                                    {DravnItem::string(4640, "TRQ"), DravnItem::string(4641, "/dev/parport0"),
                                     DravnItem::ulong(4692, addr)});
    };
    HalTest::fakeAttrs().attrs["hasTrq"] = "true";
    dravn_publish_trq_information(sock.fd);
    // A device error on the address read still sends the object, with address 0, and logs the
    // failure.
    HalTest::fakePlatform().faults.onCall("get8111Addr", [] { throw Hal::DevIOErr(); });
    dravn_publish_trq_information(sock.fd);
    EXPECT_EQ((std::vector<DravnItem>{trq(0xfe00), trq(0)}), objects());
    EXPECT_EQ(1u, linesWith("012a0002:2: HAL failed to retrieve TRQ info: ").size());

    daemon.clearReceived();
    log.clear();
    HalTest::fakePlatform().faults.clear();
    // notSupported sends nothing and only writes the not-supported line.
    HalTest::fakePlatform().faults.set("get8111Addr", HalTest::Fault::notSupported);
    dravn_publish_trq_information(sock.fd);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: TRQ not supported on this platform: get8111Addr"}),
              logLines());
}

}  // namespace
