// The device probe and the switch-model walk: the whole transcript of a
// blade's model, where the blade's MACs start, the interface object's items
// and media lists, the remote-end lookups, and where failures leave the
// walk and the transaction.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "DravnDevicesKit.h"
#include "GoldenFile.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;

// Drives the device probe hal_probe_devices and the switch-model walk dravn_push_sw_config against
// fake platform, switch, PCI and attribute services, and checks what reaches the test daemon.
// bladeModel fills the fakes with a slot-3 blade, and its published transcript is compared with a
// golden file; macPool sets up only the MAC pool, for the per-slot cases. interfaceOf narrows the
// switch map to one interface, reruns the walk and returns its single interface object with tag
// 647, so a test can vary one field and read the resulting items. The fakes keep their state
// between loop iterations, so each case resets or overwrites what it varies, and edges that a test
// sets stay in place for every later walk in that test.
class DravnSwConfig : public HalTest::DravnDevicesFixture {
protected:
    // The blade's MAC pool: 4 slots share offsets 2 to 1023 less 32.
    void macPool() {
        HalTest::FakePlatformSvc& pfm = HalTest::fakePlatform();
        pfm.totalSlots = 4;
        // Interface MACs are this base plus an offset: slot 3 starts at 496, which is 0x1f0, so
        // the first interface gets 00:10:20:30:01:f0.
        pfm.macInfo.baseMac = {0x00, 0x10, 0x20, 0x30, 0x00, 0x00};
        pfm.macInfo.firstPoolIndex = 2;
        pfm.macInfo.lastPoolIndex = 1023;
        pfm.limit.maxTrunks = 32;
    }

    // Slot 3 of 4: switch 1 with the management interface on "nicmgmt";
    // switch 2 with a hidden port and a shadow uplink; switch 7 without a
    // core edge; a bundle of switch 2's ports; NICs nic0.1 and nic1.1; a
    // bridge FPGA; one crypto device in the PCI table.
    void bladeModel() {
        // The pool makes the walk's MAC offsets predictable; slot 3 of 4 starts them at 496.
        macPool();
        HalTest::fakePlatform().slot = 3;
        HalTest::FakeSwSvc& sw = HalTest::fakeSwitch();
        sw.modidPerSlot = 16;

        Hal::Switch& mgmt = sw.switches[Hal::SW_MGMT];
        mgmt.name = Hal::SW_MGMT;
        Hal::Intfc m = HalTest::dravnIntfc("mgmt", Hal::Intfc::OWNER_MGMT_SWITCH, "nicmgmt");
        m.speed = 3;
        m.mediaType = 2;
        mgmt.intfcs["mgmt"] = m;

        Hal::Switch& pmx = sw.switches[Hal::SW_PMX];
        pmx.name = Hal::SW_PMX;
        pmx.modid = 2;
        Hal::Intfc hidden = HalTest::dravnIntfc("2.1", Hal::Intfc::OWNER_PMX);
        hidden.hidden = 1;
        hidden.role = 2;
        hidden.portFlag = 4;
        hidden.speed = 3;
        hidden.comboPort = 1;
        hidden.chipPort = 5;
        pmx.intfcs["2.1"] = hidden;
        Hal::Intfc uplink = HalTest::dravnIntfc("2.2", Hal::Intfc::OWNER_SWITCH);
        uplink.speed = 4;
        uplink.mediaType = 8;
        uplink.primary = 1;
        uplink.mtu = 9000;
        pmx.intfcs["2.2"] = uplink;

        Hal::Switch& lone = sw.switches[Hal::SW_5692_1];
        lone.name = Hal::SW_5692_1;
        lone.modid = 7;
        Hal::Intfc port = HalTest::dravnIntfc("7.1", Hal::Intfc::OWNER_SWITCH);
        port.speed = 2;
        port.mediaType = 3;
        lone.intfcs["7.1"] = port;

        // 2.1 links to mgmt on the management switch and 2.2 is a shadow uplink to 7.1 on switch
        // 7, while 7.1 gets no edge entry of its own, so the probe's only error line is "No edge
        // found for 7.1".
        sw.edges["2.1"] = edge(Hal::SwSvc::EDGE_LINK, "2.1", Hal::SW_PMX, "mgmt", Hal::SW_MGMT, 2);
        sw.edges["2.2"] = edge(Hal::SwSvc::EDGE_SHADOW_UPLINK, "2.2", Hal::SW_PMX, "7.1", Hal::SW_5692_1, 0);

        Hal::IfBundle bundle;
        bundle.members = {"2.1", "2.2"};
        bundle.type = Hal::IfBundle::TYPE_1;
        sw.ifbundles["bundle1"] = bundle;

        // These two NICs and the crypto device in the PCI table are the three 695 objects that
        // still go out when the bridge publisher throws.
        sw.pcis["nic0.1"] = pciDev(0x8086, 0x10d3, 0x200, 3, 0, 1, 2, 2, 1, 0);
        sw.pcis["nic1.1"] = pciDev(0x8086, 0x1521, 0x200, 4, 0, 0, 1, 0, 2, 1);

        // The single bridge FPGA; the case that fails "qbrxmap" expects no 4643 object from it.
        Hal::QBRX q;
        q.name = "qbrx_lbb0";
        q.bus = 0x0102;
        q.modid = 9;
        q.xnlCount = 4;
        q.devid = 0x0b01;
        q.bar0 = 0xf0000000u;
        sw.qbrxs["qbrx_lbb0"] = q;

        HalTest::fakePci().devices["crypto01"] = pciDev(0x177d, 0x10, 0x1080, 5, 0, 0, 0, 0, 0, 1);
    }

    // Puts both ends in slot 3, the blade's own slot; shadow is stored as given, 2 for the hidden
    // port's link and 0 for the uplink.
    static Hal::SwEdge edge(Hal::SwSvc::SwType type, const std::string& localIf, Hal::SwitchName localSw,
                            const std::string& remoteIf, Hal::SwitchName remoteSw, uint8_t shadow) {
        Hal::SwEdge e;
        e.type = type;
        e.localIf = localIf;
        e.localSw = localSw;
        e.localSlot = 3;
        e.remoteIf = remoteIf;
        e.remoteSw = remoteSw;
        e.remoteSlot = 3;
        e.shadow = shadow;
        return e;
    }

    // Builds a PCI record in parameter order; the NICs go into the switch fake's pcis and the
    // crypto device into the PCI fake's table.
    static Hal::PciDevInfo pciDev(uint16_t vendor, uint16_t devid, uint16_t devclass, uint32_t bus,
                                  uint32_t slot, uint32_t func, uint16_t owner, uint32_t flags,
                                  uint8_t devindex, uint32_t die) {
        Hal::PciDevInfo d;
        d.vendor = vendor;
        d.devid = devid;
        d.devclass = devclass;
        d.bus = bus;
        d.slot = slot;
        d.func = func;
        d.owner = owner;
        d.flags = flags;
        d.devindex = devindex;
        d.die = die;
        return d;
    }

    // The transcript as the golden files hold it: each message's items,
    // messages divided by a line "----".
    std::string transcript() {
        std::string out;
        for (const DravnItems& m : sent()) {
            // The divider goes before each message, so the text starts with "----" and an empty
            // run gives an empty string.
            out += "----\n" + HalSim::dravnText(m);
        }
        return out;
    }

    // The one interface object of a walk over one interface of switch
    // `sw` (a switch with no edges).
    DravnItem interfaceOf(const Hal::Intfc& i, Hal::SwitchName sw = Hal::SW_5692_1) {
        // Replaces the whole switch map so the walk publishes only this interface; edges stay as
        // the test set them and decide the remote-end items.
        HalTest::FakeSwSvc& fake = HalTest::fakeSwitch();
        fake.switches.clear();
        fake.switches[sw].name = sw;
        fake.switches[sw].intfcs[i.name] = i;
        // Clearing what the daemon has received makes objects(647) count only this walk's
        // interfaces.
        daemon.clearReceived();
        EXPECT_EQ(0, dravn_push_sw_config(sock.fd, 1));
        std::vector<DravnItem> objs = objects(647);
        EXPECT_EQ(1u, objs.size());
        // When no object came out, returns a default item after the failed expectation instead of
        // reading front() of an empty vector.
        return objs.empty() ? DravnItem() : objs.front();
    }
};

TEST_F(DravnSwConfig, AProbeOfABladePublishesItsWholeModelInOneTransaction) {
    bladeModel();
    // With descriptor sock.fd and count 1 the whole blade is published; the golden file holds the
    // expected transcript for slot 3.
    hal_probe_devices(sock.fd, 1);
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "probe_slot3.txt"), transcript()));
    std::vector<HalSim::DravnTransaction> t = daemon.transactions();
    ASSERT_EQ(1u, t.size());
    EXPECT_TRUE(t[0].ended);
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: Interface error: No edge found for 7.1"}),
              linesWith("012a0003"));
    EXPECT_EQ(1u, linesWith("012a0007:7: unable to find interface port for mgmt").size());
    // The blade's MACs followed on from offset 496, one an interface; the
    // switch model itself is left as it was.
    EXPECT_EQ(499, HalTest::fakePlatform().macOffset);
    EXPECT_EQ(0, HalTest::fakeSwitch().switches[Hal::SW_PMX].intfcs["2.1"].internal);
    EXPECT_EQ("2.1", HalTest::fakeSwitch().switches[Hal::SW_PMX].intfcs["2.1"].name);
}

TEST_F(DravnSwConfig, ProbesWithoutADescriptorOrCountSendNothing) {
    bladeModel();
    // With the state word 0, a zero descriptor and a zero count each lead to nothing being sent.
    HalState::stateflags_ = 0;
    hal_probe_devices(0, 5);
    hal_probe_devices(7, 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(DravnSwConfig, BracketsGoOnTheConnectionAndObjectsOnTheGivenDescriptor) {
    bladeModel();
    int pair[2];
    // A socket pair serves as the given descriptor so its bytes can be read back; only the
    // brackets 2924 and 2926 reach the daemon connection.
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    hal_probe_devices(pair[0], 1);
    ::shutdown(pair[0], SHUT_WR);
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    for (ssize_t n; (n = ::read(pair[1], buf, sizeof buf)) > 0;) {
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ((std::vector<DravnItems>{{DravnItem::structure(2924)}, {DravnItem::structure(2926)}}), sent());
    // Every object of the transcript but the two brackets.
    std::size_t frames = 0;
    // Steps through the bytes frame by frame by the size dravn_frame_size reports; the ASSERT
    // stops on a size of zero or less, which would otherwise leave at unchanged and loop forever.
    for (std::size_t at = 0; at < bytes.size(); ++frames) {
        long n = dravn_frame_size(bytes.data() + at, bytes.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(19u, frames);
}

TEST_F(DravnSwConfig, TheTransactionEndsWhateverAPublisherThrowsAndTheStateBitStopsThePoll) {
    bladeModel();
    // The bridge lookup throws a standard exception with text "bridge gone"; the probe logs it
    // with the publisher's name and moves on to the next publisher.
    HalTest::fakeSwitch().faults.set("qbrxmap", HalTest::Fault::stdError, "bridge gone");
    // A request waiting for the host: the probe's one poll answers it.
    HalState::stateflags_ = 0;
    uint32_t query = daemon.push({DravnItem::structure(2919, {DravnItem::structure(3095)})});
    hal_probe_devices(sock.fd, 1);
    std::vector<DravnItems> msgs = sent();
    ASSERT_FALSE(msgs.empty());
    // The begin bracket still goes out first, even though a later publisher throws.
    EXPECT_EQ(DravnItems{DravnItem::structure(2924)}, msgs.front());
    EXPECT_EQ(1u, linesWith("012a0003:3: hal_probe_devices: bridge FPGAs failed: bridge gone").size());
    EXPECT_EQ(0u, objects(4643).size());
    // The PCI devices still went out, then the end.
    EXPECT_EQ(3u, objects(695).size());
    EXPECT_EQ(1u, daemon.transactions().size());
    EXPECT_TRUE(daemon.transactions().front().ended);
    EXPECT_EQ(1u, answerTo(query).size());

    daemon.clearReceived();
    // kStateNoResultPoll keeps the probe from polling, so this second query stays unanswered until
    // the read at the end.
    HalState::stateflags_ = HalDravn::kStateNoResultPoll;
    query = daemon.push({DravnItem::structure(2919, {DravnItem::structure(3095)})});
    hal_probe_devices(sock.fd, 1);
    EXPECT_TRUE(answerTo(query).empty());
    // Read now, so that the next test's connection starts clean.
    dravn_interface_poll();
}

TEST_F(DravnSwConfig, EachSlotStartsItsMacsAtItsShareOfThePool) {
    const struct {
        uint16_t slot;
        uint16_t total;
        uint32_t sysType;
        uint16_t expected;
    } cases[] = {
        {3, 4, 0, 496},                   // (1023 - 32 - 2 + 1) / 4 = 247 a slot
        {1, 4, 0, 2},    {2, 1, 0, 992},  // one slot in total: the block is not divided
        {0, 4, 0, 17},                    // a single box: the initial offset
        {0, 4, 0x75, 2},                  // a virtual guest: the pool's first offset
    };
    // The expected starts fit first + (slot − 1) × share: the pool 2..1023 less 32 trunks holds
    // 990 offsets, so 4 slots get 247 each; slot 3 starts at 2 + 2 × 247 = 496 and slot 1 at 2,
    // and with one slot in total the share is 990, so slot 2 starts at 992.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        macPool();
        HalTest::fakePlatform().slot = c.slot;
        HalTest::fakePlatform().totalSlots = c.total;
        HalTest::fakePlatform().initialMacOffset = 17;
        HalSvcs::sysType = c.sysType;
        // With no switches the walk takes no MACs, so macOffset holds only the slot's start.
        HalTest::fakeSwitch().switches.clear();
        EXPECT_EQ(0, dravn_push_sw_config(sock.fd, 1));
        EXPECT_EQ(c.expected, HalTest::fakePlatform().macOffset);
    }
    // The first interface takes the first address; a rule's short address
    // goes out padded with zeros, a long one cut to six bytes.
    HalTest::fakePlatform().slot = 3;
    HalTest::fakePlatform().totalSlots = 4;
    HalSvcs::sysType = 0;
    Hal::Intfc i = HalTest::dravnIntfc("7.1", Hal::Intfc::OWNER_SWITCH);
    // The first interface gets base + 496, with 0x1f0 added into the last two bytes.
    EXPECT_EQ((std::array<uint8_t, 6>{0x00, 0x10, 0x20, 0x30, 0x01, 0xf0}), interfaceOf(i).find(653)->mac);
    // Per-interface rules are keyed "slot/interface", here 3/7.1.
    HalTest::fakePlatform().ifcMacs["3/7.1"] = {0x0a, 0x0b, 0x0c};
    EXPECT_EQ((std::array<uint8_t, 6>{0x0a, 0x0b, 0x0c, 0, 0, 0}), interfaceOf(i).find(653)->mac);
    HalTest::fakePlatform().ifcMacs["3/7.1"] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ((std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}), interfaceOf(i).find(653)->mac);
    HalTest::fakePlatform().ifcMacs["3/7.1"] = {};
    log.clear();
    // An empty rule gives six zero bytes and a "No MAC found" line that names the key.
    EXPECT_EQ((std::array<uint8_t, 6>{}), interfaceOf(i).find(653)->mac);
    EXPECT_EQ(1u, linesWith("012a0007:7: No MAC found for 3/7.1").size());
}

TEST_F(DravnSwConfig, OwnersAndRolesAreCodedForTheDaemon) {
    const struct {
        uint32_t owner;
        uint32_t code;
    } owners[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 1}, {6, 4}, {7, 0}};
    // Owner codes go to item 665: owners 1, 4 and 5 all give 1, 6 gives 4, and 7 gives 0, the same
    // as 0.
    for (const auto& c : owners) {
        SCOPED_TRACE(c.owner);
        DravnItem o = interfaceOf(HalTest::dravnIntfc("7.1", c.owner));
        ASSERT_NE(nullptr, o.find(665));
        EXPECT_EQ(c.code, o.find(665)->number);
    }

    // Hidden ports carry their role; a port facing the packet ASIC (remote
    // switch 25) on a platform that has one is coded by system type.
    HalTest::fakeSwitch().edges["8.1"] = {
        Hal::SwSvc::EDGE_LINK, "8.1", Hal::SW_5692_2, 0, "25.1", Hal::SW_ZIVO, 0, 0};
    const struct {
        uint32_t role;
        bool hasZivo;
        uint32_t sysType;
        uint8_t zivo;
        uint32_t code;
    } roles[] = {
        {1, false, 0x54, 0, 1}, {2, false, 0, 0, 2},   {3, true, 0, 0, 3},
        {4, true, 0, 0, 0},     {1, true, 0x54, 0, 3}, {1, true, 0x4c, 1, 1},
        {1, true, 0x58, 1, 1},  {1, true, 0x10, 1, 3}, {1, true, 0x10, 0, 1},
    };
    // Item 657 carries the role. Without "hasZivo", roles 1 and 2 pass through; with it, 3 stays 3
    // and 4 becomes 0. Role 1 with "hasZivo" becomes 3 for system type 0x54, and for 0x10 when the
    // port's zivo flag is set, but stays 1 for 0x4c, for 0x58 and for 0x10 without the flag.
    for (const auto& c : roles) {
        SCOPED_TRACE(std::to_string(c.role) + " " + std::to_string(c.sysType));
        // Attributes are cleared for every row so that "hasZivo" from an earlier row does not
        // carry over.
        HalTest::fakeAttrs().attrs.clear();
        if (c.hasZivo) {
            HalTest::fakeAttrs().attrs["hasZivo"] = "true";
        }
        HalSvcs::sysType = c.sysType;
        Hal::Intfc i = HalTest::dravnIntfc("8.1", Hal::Intfc::OWNER_SWITCH);
        // Item 657 appears only on a hidden port, as the tag lists of the next test show.
        i.hidden = 1;
        i.role = c.role;
        i.zivo = c.zivo;
        DravnItem o = interfaceOf(i, Hal::SW_5692_2);
        ASSERT_NE(nullptr, o.find(657));
        EXPECT_EQ(c.code, o.find(657)->number);
    }
}

TEST_F(DravnSwConfig, HiddenAndPacketAsicPortsCarryTheirOwnItems) {
    Hal::Intfc i = HalTest::dravnIntfc("7.1", Hal::Intfc::OWNER_SWITCH);
    i.internal = 3;
    i.zivo = 1;
    i.zivoAccel = 1;
    // Shown, with an internal mark, no packet ASIC on the platform.
    DravnItem o = interfaceOf(i);
    // Not hidden, with internal 3 and no "hasZivo": 10395 and 10394 are 3 and 6, and the zivo
    // flags 666 and 667 go out as 0 even though both are set on the port.
    EXPECT_EQ((std::vector<uint32_t>{648,  664,  4582, 4556, 665, 649, 10395, 10394, 669,  668,  14999, 3463,
                                     4081, 4083, 666,  667,  653, 650, 651,   677,   4085, 4078, 4662,  654}),
              HalTest::dravnTags(o));
    EXPECT_EQ(3u, o.find(10395)->number);
    EXPECT_EQ(6u, o.find(10394)->number);
    EXPECT_EQ(0u, o.find(666)->number);
    EXPECT_EQ(0u, o.find(667)->number);

    // With "hasZivo" set, here as "1", and the port hidden, items 657, 4082 (the port flag 9), 655
    // and 652 join the list, the zivo flags show as 1, and 10395 and 10394 change to 1 and 7.
    HalTest::fakeAttrs().attrs["hasZivo"] = "1";
    i.hidden = 1;
    i.portFlag = 9;
    o = interfaceOf(i);
    EXPECT_EQ((std::vector<uint32_t>{648,   664,  4582, 4556, 665,  649,  10395, 10394, 669, 668,
                                     14999, 3463, 657,  4082, 655,  4081, 4083,  666,   667, 653,
                                     650,   652,  651,  677,  4085, 4078, 4662,  654}),
              HalTest::dravnTags(o));
    EXPECT_EQ(1u, o.find(10395)->number);
    EXPECT_EQ(7u, o.find(10394)->number);
    EXPECT_EQ(9u, o.find(4082)->number);
    EXPECT_EQ(1u, o.find(655)->number);
    EXPECT_EQ(1u, o.find(666)->number);
    EXPECT_EQ(1u, o.find(667)->number);
    EXPECT_EQ(0x100u, o.find(652)->number);
    EXPECT_EQ((std::vector<uint32_t>{0x200}), HalTest::dravnArray(o, 4085));
}

TEST_F(DravnSwConfig, MediaListsFollowSpeedClassAndPortType) {
    const std::vector<uint32_t> copper3 = {0x11, 0x12, 0x10021, 0x10022, 0x31, 0x32};
    auto with = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A real 652 value is always compared, so kNone stands for its absence. Every supported and
    // module list starts with 0x200, and item 651 is 0x200 in every case.
    const uint32_t kNone = 0xffffffffu;  // no item 652
    const struct {
        uint32_t speed;
        uint32_t portType;
        uint32_t altSpeed;
        bool hidden;
        bool facesZivo;  // hasZivo and remote switch 3
        uint32_t native;
        uint32_t fixed;
        std::vector<uint32_t> supported;
        std::vector<uint32_t> modules;
    } cases[] = {
        {2, 3, 0, false, false, 0x21, kNone, {0x200, 0x100, 0x11, 0x12, 0x10021, 0x10022}, {0x200, 0x100}},
        {2, 4, 0, false, false, 0x21, kNone, {0x200, 0x100}, {0x200, 0x100}},
        {3, 5, 0, false, false, 0x31, kNone, {0x200, 0x100, 0x40031}, {0x200, 0x100}},
        {3, 0, 0, false, false, 0x31, kNone, {0x200, 0x100}, {0x200, 0x100, 0x30031, 0x40031, 0x31, 0x20031}},
        {3,
         7,
         0,
         false,
         false,
         0x31,
         kNone,
         with({0x200, 0x100}, copper3),
         {0x200, 0x100, 0x30031, 0x40031, 0x31, 0x20031}},
        {4,
         8,
         0,
         false,
         false,
         0xa1,
         kNone,
         with(with({0x200, 0x100}, copper3), {0xa1, 0x700a1}),
         {0x200, 0x100}},
        {4, 0, 0, false, false, 0xa1, kNone, {0x200, 0x100, 0x500a1, 0x600a1, 0x700a1}, {0x200, 0x100}},
        {4, 22, 6, false, false, 0xa1, 0xc1, {0x200, 0x100, 0xa1, 0x700a1}, {0x200, 0x100}},
        {4, 22, 2, false, false, 0xa1, 0x100, {0x200, 0x100, 0xa1, 0x700a1}, {0x200, 0x100}},
        {4, 9, 0, false, false, 0xa1, kNone, {0x200, 0x100, 0x700a1}, {0x200, 0x100}},
        {5,
         19,
         0,
         false,
         false,
         0xb1,
         kNone,
         {0x200, 0x100, 0xb1},
         {0x200, 0x100, 0x31, 0x30031, 0x40031, 0x20031, 0x500a1, 0x600a1, 0xe00a1}},
        {6,
         20,
         0,
         false,
         false,
         0xc1,
         kNone,
         {0x200, 0x100, 0xc1},
         {0x200, 0x100, 0x500a1, 0x600a1, 0xe00a1}},
        {8, 21, 0, false, false, 0xe1, kNone, {0x200, 0x100, 0xe1}, {0x200, 0x100, 0xf00e1, 0x1000e1}},
        {7, 1, 0, false, false, 0xd1, 0x800, {0x200, 0x100, 0x800}, {0x200, 0x100}},
        {9, 2, 0, true, false, 0x200, 0x100, {0x200, 0x100}, {0x200}},
        {3, 2, 0, true, true, 0x31, 0x31, {0x200, 0x31}, {0x200}},
        {4, 22, 5, true, true, 0xa1, 0xa1, {0x200, 0xa1}, {0x200}},
        {5, 2, 0, true, true, 0xb1, kNone, {0x200}, {0x200}},
    };
    HalTest::fakeSwitch().edges["8.1"] = {
        Hal::SwSvc::EDGE_LINK, "8.1", Hal::SW_5692_2, 0, "3.1", Hal::SW_3, 0, 0};
    // Each case's 8.1 on switch 5692_2 faces 3.1 on switch 3 through this one edge, so the
    // "hasZivo" attribute alone decides whether it faces the packet ASIC.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + "/" + std::to_string(c.portType) +
                     (c.hidden ? " hidden" : "") + (c.facesZivo ? " zivo" : ""));
        HalTest::fakeAttrs().attrs.clear();
        if (c.facesZivo) {
            HalTest::fakeAttrs().attrs["hasZivo"] = "true";
        }
        Hal::Intfc i = HalTest::dravnIntfc("8.1", Hal::Intfc::OWNER_SWITCH);
        i.speed = c.speed;
        i.mediaType = c.portType;
        i.altSpeed = c.altSpeed;
        i.hidden = c.hidden;
        DravnItem o = interfaceOf(i, Hal::SW_5692_2);
        EXPECT_EQ(c.native, o.find(650)->number);
        // Item 652 is absent except for port type 22 with a non-zero alternate speed, speed 7 on
        // type 1, and hidden ports other than speed 5 facing the ASIC; hidden ports keep only
        // 0x200 among the modules, and those facing the ASIC also lose 0x100 from the supported
        // list and carry their native value as the fixed one.
        if (c.fixed == kNone) {
            EXPECT_EQ(nullptr, o.find(652));
        } else {
            ASSERT_NE(nullptr, o.find(652));
            EXPECT_EQ(c.fixed, o.find(652)->number);
        }
        EXPECT_EQ(0x200u, o.find(651)->number);
        EXPECT_EQ(c.supported, HalTest::dravnArray(o, 677));
        EXPECT_EQ(c.modules, HalTest::dravnArray(o, 4085));
    }
}

TEST_F(DravnSwConfig, RemoteEndsAreFoundThroughTheEdges) {
    // The edges map goes straight to the lookup helpers; no fake switch service is involved.
    std::map<std::string, Hal::SwEdge> edges;
    edges["5.1"] = {Hal::SwSvc::EDGE_LINK, "5.1", Hal::SW_5615, 0, "2.5", Hal::SW_PMX, 0, 0};
    edges["5.2"] = {Hal::SwSvc::EDGE_SHADOW_UPLINK, "5.2", Hal::SW_5615, 0, "9.9", Hal::SW_5692_3, 0, 0};
    edges["5.3"] = {Hal::SwSvc::EDGE_QBRX, "5.3", Hal::SW_5615, 0, "26.1", Hal::SW_QBRX, 0, 1};
    edges["2.5"] = {Hal::SwSvc::EDGE_LINK, "2.5", Hal::SW_PMX, 0, "5.1", Hal::SW_5615, 0, 0};
    edges["42.1"] = {Hal::SwSvc::EDGE_LINK, "42.1", Hal::SW_42, 0, "7.7", Hal::SW_5692_1, 0, 0};
    const struct {
        Hal::SwitchName sw;
        const char* intfc;
        const char* remote;
        Hal::SwitchName remoteSw;
        bool shadow;
    } cases[] = {
        {Hal::SW_MGMT, "mgmt", "mgmt", Hal::SW_MGMT, false},
        {Hal::SW_PMX, "2.5", "2.5", Hal::SW_5615, false},
        {Hal::SW_PMX, "2.6", "2.6", Hal::SW_NONE, false},
        {Hal::SW_42, "42.1", "7.7", Hal::SW_5692_1, false},
        {Hal::SW_42, "42.2", "", Hal::SW_5695, false},       // unchanged
        {Hal::SW_5615, "5.1", "2.5", Hal::SW_PMX, false},    // the core edge itself
        {Hal::SW_5615, "5.2", "5.1", Hal::SW_5692_3, true},  // through the uplink
        {Hal::SW_5615, "5.4", "5.1", Hal::SW_NONE, false},
        {Hal::SW_5692_4, "10.1", "", Hal::SW_5695, false},  // no core edge: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intfc);
        Hal::Switch sw;
        sw.name = c.sw;
        Hal::Intfc i = HalTest::dravnIntfc(c.intfc, 3);
        // SW_5695 is a start value that shows, in the rows expecting it, that the lookup left
        // remoteSw untouched.
        Hal::SwitchName remoteSw = Hal::SW_5695;
        // The management interface names itself; a PMX interface keeps its own name and takes the
        // remote switch from its own edge, or SW_NONE. On switch 5615 the core edge 5.1 gets its
        // remote 2.5, while the others get "5.1" with the remote switch of their own edge, and the
        // shadow flag only through the shadow uplink.
        EXPECT_EQ(c.remote, dravn_get_ifremote(sw, edges, i, remoteSw));
        EXPECT_EQ(c.remoteSw, remoteSw);
        EXPECT_EQ(c.shadow, dravn_get_shadow_uplink(sw, edges, i));
    }
    EXPECT_EQ(2, log.countWith("Interface error: No edge found for"));

    // The remote switch of each edge object.
    Hal::SwEdge lone = {Hal::SwSvc::EDGE_LINK, "10.1", Hal::SW_5692_4, 0, "1.1", Hal::SW_MGMT, 0, 0};
    // Each edge's remote switch is its own for 5.1, 5.2 and 2.5; an edge on a switch without a
    // core edge gets SW_NONE and a line listing the edge's fields.
    EXPECT_EQ(Hal::SW_PMX, dravn_get_swremote(edges, edges["5.1"]));
    EXPECT_EQ(Hal::SW_5692_3, dravn_get_swremote(edges, edges["5.2"]));
    EXPECT_EQ(Hal::SW_5615, dravn_get_swremote(edges, edges["2.5"]));
    EXPECT_EQ(Hal::SW_NONE, dravn_get_swremote(edges, lone));
    EXPECT_EQ(1, log.countWith("SwEdge Error: No core edge found for(10.1, 10, 1.1, 1)"));
}

// Each service fault ends the walk with -1 and its own line: an unsupported slot-id call, a
// standard exception from the MAC info with its text, and a non-standard throw from the switch
// map. Only the last leaves anything sent.
TEST_F(DravnSwConfig, AFailingServiceEndsTheWalkWithItsLine) {
    bladeModel();
    const struct {
        const char* op;
        HalTest::Fault fault;
        const char* line;
        bool anySent;
    } cases[] = {
        {"getChassisSlotId", HalTest::Fault::notSupported,
         "012a0007:7: dravn_push_swconfig SwSvc not supported", false},
        {"getMacInfo", HalTest::Fault::stdError,
         "012a0003:3: HAL exception publishing switch config: no pool", false},
        {"swmap", HalTest::Fault::nonStandard, "012a0003:3: HAL Unknown Exception", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        daemon.clearReceived();
        log.clear();
        HalTest::fakePlatform().faults.clear();
        HalTest::fakeSwitch().faults.clear();
        // "swmap" is set on the switch fake and the other calls on the platform fake.
        if (std::string(c.op) == "swmap") {
            HalTest::fakeSwitch().faults.set(c.op, c.fault, "no pool");
        } else {
            HalTest::fakePlatform().faults.set(c.op, c.fault, "no pool");
        }
        EXPECT_EQ(-1, dravn_push_sw_config(sock.fd, 1));
        EXPECT_EQ(1u, linesWith(c.line).size());
        // The NICs go out before the switches.
        EXPECT_EQ(c.anySent, !sent().empty());
    }
    // A failed interface message is logged and the walk goes on.
    HalTest::fakeSwitch().faults.clear();
    HalTest::fakePlatform().faults.clear();
    daemon.clearReceived();
    log.clear();
    // The first MAC item write fails, and the log ties it to 3/mgmt.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_set_mac_item", 1, DRAVN_E_TOO_LONG));
    EXPECT_EQ(0, dravn_push_sw_config(sock.fd, 1));
    EXPECT_EQ(1u, linesWith("012a0002:2: Error sending interface_create (3/mgmt) = 1020104").size());
    // The walk still returns 0 and publishes the other three of the blade's four interfaces: 2.1,
    // 2.2 and 7.1.
    EXPECT_EQ(3u, objects(647).size());
}

}  // namespace
