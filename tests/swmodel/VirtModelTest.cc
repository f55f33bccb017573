/*
 * Checks how the virtual appliance's switch model picks its management and PMX NICs: by PCI vendor
 * from the inventory, or else from the kernel's eth<n> links, which become pseudo records. Models
 * are built either from a box of PCI functions and eth indexes or from an Inventory, whose records
 * can be compared with the model's copies. Each case then inspects the NIC records, the two
 * switches and the log. The last test makes real links in a private network and sysfs, so it runs
 * isolated.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NicPortBoxes.h"
#include "Printed.h"
#include "svc/sw/nic/VirtSwSvc.h"

namespace {

// One NIC record as the virtual appliance's model should hold it.
struct VirtNicWant {
    char const* name;
    uint32_t bus, slot;
    // In the cases below, owner is 1 for the management NIC, 0 for a PCI data NIC and 2 for a
    // record made from a kernel link.
    uint16_t vendor, devid, owner;
};

// These are the vendor and device id the model gives records made from kernel links. A PCI NIC of
// this vendor is accepted with any device id.
constexpr uint16_t kVirtPseudoVendor = 0xB755;
constexpr uint16_t kVirtPseudoDevid = 0xB700;

// Builds an Ethernet-class function on bus 0 at the given slot, function 0. The device id
// defaults, so only the vendor decides the role.
HalTest::PciFn virtNic(uint8_t slot, uint16_t vendor, uint16_t devid = 0x1000) {
    return {0, slot, 0, vendor, devid, HalTest::kEthernetClass, 1};
}

TEST(VirtModel, VendorsDecideTheRoles) {
    struct {
        uint16_t vendor, devid;
        bool mgmt, pmx;
    } const cases[] = {
        {0x1022, 0x2000, true, false}, {0x10EC, 0x8139, true, false},  {0x1011, 0x0009, true, false},
        {0x15AD, 0x07B0, true, true},  {0x1AF4, 0x1000, true, true},   {0xB755, 0x1234, true, true},
        {0xB755, 0xB700, true, true},  {0x8086, 0x100E, false, false}, {0x0000, 0x0000, false, false},
    };
    // Roles depend only on the record, so an empty box is enough. The device id never changes the
    // answer, as the two 0xB755 rows show. A vendor fit for management but not PMX can only serve
    // as nicmgmt.
    std::unique_ptr<Hal::VirtSwSvc> const model = HalTest::buildVirt({});
    for (auto const& c : cases) {
        Hal::PciDevInfo dev;
        dev.devclass = HalTest::kEthernetClass;
        dev.vendor = c.vendor;
        dev.devid = c.devid;
        EXPECT_EQ(c.mgmt, model->isMgmtNic(dev)) << std::hex << c.vendor;
        EXPECT_EQ(c.pmx, model->isPmxNic(dev)) << std::hex << c.vendor;
    }
}

// Which NICs serve, from the PCI inventory or, failing that, from the
// kernel's eth<n>.
TEST(VirtModel, NicsFromPciOrFromTheKernelsLinks) {
    // In these cases the first acceptable NIC becomes nicmgmt and later PMX-capable ones become
    // nic1.<n>; a management-only NIC that comes after is passed over. Without PCI data NICs,
    // eth<n> becomes nic1.<n> at slot 246 + n, so eth2 gives 248, shown as f8 in the log. eth0
    // gives the management record at 246 when PCI offers none. With only eth1 and eth3 there is no
    // management record, and eth3 is not taken after the gap at eth2.
    struct {
        char const* name;
        HalTest::VirtBox box;
        VirtNicWant mgmt;  // name null: no management NIC record
        std::vector<VirtNicWant> pmx;
        char const* logLine;  // an informational line it logs, or null
    } const cases[] = {
        // The AMD NIC is passed over in silence; eth0 and eth1 are not
        // looked at.
        {"virtio, virtio, AMD",
         {{HalTest::virtioNic(0, 3, 2), HalTest::virtioNic(0, 4), virtNic(5, 0x1022, 0x2000)}, {0, 1}},
         {"nicmgmt", 0, 3, HalTest::kVirtioVendor, 0x1000, 1},
         {{"nic1.1", 0, 4, HalTest::kVirtioVendor, 0x1000, 0}},
         nullptr},
        {"VMware, Realtek",
         {{virtNic(3, 0x15AD, 0x07B0), virtNic(4, 0x10EC, 0x8139)}, {0, 1, 2}},
         {"nicmgmt", 0, 3, 0x15AD, 0x07B0, 1},
         {{"nic1.1", 0, 247, kVirtPseudoVendor, kVirtPseudoDevid, 2},
          {"nic1.2", 0, 248, kVirtPseudoVendor, kVirtPseudoDevid, 2}},
         "Found NIC (nic1.2) for interface (1.2) on bus(0)/slot(248) (devclass(200):bus(0):slot(f8)"},
        {"no listed vendor, eth0 to eth2",
         {{virtNic(3, 0x8086, 0x100E)}, {0, 1, 2}},
         {"nicmgmt", 0, 246, kVirtPseudoVendor, kVirtPseudoDevid, 1},
         {{"nic1.1", 0, 247, kVirtPseudoVendor, kVirtPseudoDevid, 2},
          {"nic1.2", 0, 248, kVirtPseudoVendor, kVirtPseudoDevid, 2}},
         // The line shows the record as eth<n> has it.
         "(non-pci) add Mgmt Nic : "
         "devclass(200):bus(0):slot(f6):func(0):vendor(b755):devid(b700):rev(0):devindex(0)"
         "owner(2)"},
        {"eth1 and eth3",
         {{}, {1, 3}},
         {nullptr, 0, 0, 0, 0, 0},
         {{"nic1.1", 0, 247, kVirtPseudoVendor, kVirtPseudoDevid, 2}},
         "Enumerated (eth0) pseudo nics for mgmt doesn't exist"},
        {"our own NIC, any device id",
         {{virtNic(3, kVirtPseudoVendor, 0x1234), virtNic(4, kVirtPseudoVendor, 0x9999)}, {}},
         {"nicmgmt", 0, 3, kVirtPseudoVendor, 0x1234, 1},
         {{"nic1.1", 0, 4, kVirtPseudoVendor, 0x9999, 0}},
         nullptr},
        {"nothing",
         {{}, {}},
         {nullptr, 0, 0, 0, 0, 0},
         {},
         "Enumerated (eth0) pseudo nics for mgmt doesn't exist"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::LogLines log;
        std::unique_ptr<Hal::VirtSwSvc> const model = HalTest::buildVirt(c.box);
        auto const& nics = model->pci();
        EXPECT_TRUE(model->swedges().empty());
        // Both switches always exist and "mgmt" is always present, even with no NIC behind it, as
        // in the "nothing" case.
        ASSERT_EQ(2u, model->swmap().size());
        EXPECT_EQ(1u, model->swmap().at(Hal::SW_MGMT).intfcs.count("mgmt"));
        auto const& pmx = model->swmap().at(Hal::SW_PMX).intfcs;
        EXPECT_EQ(c.pmx.size(), pmx.size());
        // The record count is the PMX ports plus one for a management NIC, so no other record may
        // appear.
        EXPECT_EQ(c.pmx.size() + (c.mgmt.name != nullptr ? 1 : 0), nics.size());

        std::vector<VirtNicWant> want = c.pmx;
        if (c.mgmt.name != nullptr) {
            want.push_back(c.mgmt);
        }
        for (VirtNicWant const& w : want) {
            SCOPED_TRACE(w.name);
            ASSERT_EQ(1u, nics.count(w.name));
            Hal::PciDevInfo const& n = nics.at(w.name);
            EXPECT_EQ(w.bus, n.bus);
            EXPECT_EQ(w.slot, n.slot);
            EXPECT_EQ(0u, n.func);
            EXPECT_EQ(w.vendor, n.vendor);
            EXPECT_EQ(w.devid, n.devid);
            EXPECT_EQ(w.owner, n.owner);
            // Dropping the three-letter prefix turns "nic1.1" into the port "1.1" and "nicmgmt"
            // into "mgmt".
            std::string const port = std::string(w.name).substr(3);
            if (port != "mgmt") {
                ASSERT_EQ(1u, pmx.count(port));
                EXPECT_EQ(port, pmx.at(port).peer);
                EXPECT_EQ(w.name, pmx.at(port).device);
                EXPECT_EQ(4u, pmx.at(port).speed);
            }
        }
        if (c.logLine != nullptr) {
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, c.logLine)) << c.logLine;
        }
        EXPECT_FALSE(log.has("skipping unknown NIC"));
    }
}

// A data NIC's record is the inventory's, copied whole; the management
// NIC's is made afresh at function 0.
TEST(VirtModel, DataNicRecordIsTheInventorysWhole) {
    HalTest::Inventory inv;
    // The management function has irq 11 and the data one irq 10. The copied irq of 10 and the
    // fresh management irq of 0 show which record was copied and which was built.
    inv.fx.add(HalTest::virtioNic(0, 3, 1)).irq = 11;
    HalTest::PciFunction& data = inv.fx.add(HalTest::virtioNic(0, 4));
    data.irq = 10;
    data.base[0] = 0xFEB00001;
    data.size[0] = 0x1000;
    Hal::VirtSwSvc const model(inv.source());

    Hal::PciDevInfo const* source = nullptr;
    Hal::PciDev::Range const found = inv.pci->lkup(HalTest::kEthernetClass);
    for (auto it = found.first; it != found.second; ++it) {
        // Keeps the inventory's own record for slot 4, the data NIC, so the model's copy can be
        // compared field by field through its printed form.
        source = it->slot == 4 ? &*it : source;
    }
    ASSERT_NE(nullptr, source);
    Hal::PciDevInfo const& copied = model.pci().at("nic1.1");
    EXPECT_EQ(HalTest::printed(*source), HalTest::printed(copied));
    EXPECT_EQ(1u, copied.rev);
    EXPECT_EQ(10u, copied.irq);
    // Bit 0 of a raw PCI base register flags I/O space and is cleared in the record, so 0xFEB00001
    // reads back as 0xFEB00000.
    EXPECT_EQ(0xFEB00000u, copied.baseAddr[0]);
    EXPECT_EQ(0x1000u, copied.size[0]);

    Hal::PciDevInfo const& mgmt = model.pci().at("nicmgmt");
    EXPECT_EQ(3u, mgmt.slot);
    EXPECT_EQ(0u, mgmt.func);
    EXPECT_EQ(0u, mgmt.rev);
    EXPECT_EQ(0u, mgmt.irq);
    EXPECT_EQ(1u, mgmt.bandwidth_factor);
}

// The PMX unit has 32 names. Past them a PCI NIC is skipped with its
// record, and a kernel link is left out rather than stored without a name.
TEST(VirtModel, ThirtyTwoPortsAtMost) {
    struct {
        char const* name;
        HalTest::VirtBox box;
        char const* skipped;  // the skipped NIC's line, or null
    } cases[] = {
        {"34 virtio NICs", {}, "skipping unknown NIC:  devclass(200):bus(3):slot(1):func(0):vendor(1af4)"},
        {"eth0 to eth33", {}, nullptr},
    };
    // Index 33 lands on bus 1 + 33/16 = 3, slot 33 % 16 = 1, the NIC named in the skip line.
    // Indexes 0 to 32 fill buses 1 and 2 and slot 0 of bus 3.
    for (uint8_t slot = 0; slot < 34; ++slot) {
        cases[0].box.pci.push_back(HalTest::virtioNic(static_cast<uint8_t>(1 + slot / 16), slot % 16));
        cases[1].box.eths.push_back(slot);
    }
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::LogLines log;
        std::unique_ptr<Hal::VirtSwSvc> const model = HalTest::buildVirt(c.box);
        auto const& pmx = model->swmap().at(Hal::SW_PMX).intfcs;
        // Either way, the first NIC or eth0 is management and the next 32 fill 1.1 to 1.32, giving
        // 33 records. The 34th brings one "interface not found" warning, and no nameless "nic"
        // record or empty port.
        EXPECT_EQ(32u, pmx.size());
        EXPECT_EQ(1u, pmx.count("1.32"));
        EXPECT_EQ(0u, pmx.count(""));
        EXPECT_EQ(33u, model->pci().size());
        EXPECT_EQ(0u, model->pci().count("nic"));
        EXPECT_EQ(std::vector<std::string>{"interface not found "}, log.with(Hal::LOG_LVL_WARNING));
        if (c.skipped != nullptr) {
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, c.skipped)) << c.skipped;
        } else {
            EXPECT_FALSE(log.has("skipping unknown NIC"));
            // eth32 is the last link taken, at the pseudo slot base plus its index.
            EXPECT_EQ(Hal::VirtSwSvc::NORV_PSEUDO_SLOT + 32, model->pci().at("nic1.32").slot);
        }
    }
}

// Unmounts the private sysfs before its fixture tree is removed.
struct VirtSysfsMount {
    std::string dir;
    // A lazy detach lets the unmount succeed even while the tree is still in use, before the
    // fixture removes its files.
    ~VirtSysfsMount() { umount2(dir.c_str(), MNT_DETACH); }
};

// The kernel's own links: veth ends renamed eth0 to eth2 in a private
// network, seen through a sysfs mounted afresh in a private mount
// namespace, which the fixture root's "sys" points at.
TEST(VirtModel, KernelLinksInAPrivateNetwork) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            HalTest::Inventory inv;
            inv.fx.add(virtNic(3, 0x8086, 0x100E));
            std::string const sysfs = inv.root.file("mnt/sysfs");
            std::filesystem::create_directories(sysfs);
            // A non-empty answer says why the private sysfs could not be mounted and becomes the
            // test's result. The unmount guard is made only after a successful mount.
            std::string const refused = HalTest::privateSysfs(sysfs);
            if (!refused.empty()) {
                return refused;
            }
            VirtSysfsMount const mounted{sysfs};
            HAL_NS_CHECK(symlink(sysfs.c_str(), inv.root.file("sys").c_str()) == 0);
            for (char const* pair : {"0", "1"}) {
                std::string const made =
                    HalTest::makeVeth(std::string("vx") + pair, std::string("vy") + pair);
                if (!made.empty()) {
                    return "SKIP: " + made;
                }
            }
            int st = 0;
            // A link must be down before the kernel lets it be renamed. vy1 keeps its name, so
            // only eth0 to eth2 exist.
            HalTest::sh(
                "ip link set vx0 down && ip link set vx0 name eth0 && ip link set vy0 down && "
                "ip link set vy0 name eth1 && ip link set vx1 down && ip link set vx1 name eth2 2>&1",
                &st);
            HAL_NS_CHECK(st == 0);

            Hal::VirtSwSvc const model(inv.source());
            // The only PCI NIC has an unlisted vendor, so all three records come from the links:
            // eth0 as management at 246, and eth1 and eth2 as PMX.
            HAL_NS_CHECK(model.netFileExists(2));
            HAL_NS_CHECK(!model.netFileExists(3));
            auto const& nics = model.pci();
            HAL_NS_CHECK(nics.size() == 3);
            HAL_NS_CHECK(nics.at("nicmgmt").slot == 246 && nics.at("nicmgmt").owner == 1);
            HAL_NS_CHECK(nics.at("nic1.1").slot == 247 && nics.at("nic1.1").owner == 2);
            HAL_NS_CHECK(nics.at("nic1.2").slot == 248 && nics.at("nic1.2").vendor == kVirtPseudoVendor);
            HAL_NS_CHECK(model.swmap().at(Hal::SW_PMX).intfcs.size() == 2);
            return std::string();
        },
        true);
}

}  // namespace
