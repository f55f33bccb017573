#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NicPortBoxes.h"
#include "PciFixture.h"
#include "Thrown.h"
#include "core/DevErr.h"
#include "svc/sw/nic/GalmuthSwSvc.h"

namespace {

std::string galmuthVfPeer(unsigned k) {
    return k <= 7 ? "1.1" : k <= 14 ? "1.2" : "2.1";
}

// Seven virtual functions behind each of three physical functions: numbers
// run on across them, device indexes restart, every VF points at its PF.
TEST(GalmuthModel, VirtualFunctionsRunOnAcrossPhysicalOnes) {
    HalTest::LogLines log;
    HalTest::GalmuthOnBox const model(HalTest::galmuthSevenVfs());
    auto const& nics = model.pci();
    auto const& ifs = model.swmap().at(Hal::SW_42).intfcs;

    ASSERT_EQ(24u, ifs.size());
    for (char const* pf : {"1.1", "1.2", "2.1"}) {
        EXPECT_EQ(1u, ifs.count(pf)) << pf;
        EXPECT_EQ("nic" + std::string(pf), ifs.at(pf).device) << pf;
    }
    for (unsigned k = 1; k <= 21; ++k) {
        std::string const vf = "0." + std::to_string(k);
        SCOPED_TRACE(vf);
        ASSERT_EQ(1u, ifs.count(vf));
        EXPECT_EQ(galmuthVfPeer(k), ifs.at(vf).peer);
        EXPECT_EQ(k <= 14 ? 3u : 4u, ifs.at(vf).speed);  // its physical function's
        EXPECT_EQ(galmuthVfPeer(k), model.swedges().at(vf).remoteIf);
        EXPECT_EQ((k - 1) % 7, nics.at("nic" + vf).devindex);
        EXPECT_EQ(k <= 14 ? 0x1520 : 0x10ED, nics.at("nic" + vf).devid);
    }
    // The second physical function's first VF: 03:00.1 plus 0x80.
    EXPECT_EQ(3u, nics.at("nic0.8").bus);
    EXPECT_EQ(16u, nics.at("nic0.8").slot);
    EXPECT_EQ(1u, nics.at("nic0.8").func);

    // Found at function 1, named by function 0.
    EXPECT_EQ(2u, nics.at("nicmgmt_cpu").bus);
    EXPECT_EQ(0u, nics.at("nicmgmt_cpu").func);

    // The device numbers print in hexadecimal.
    std::vector<std::string> const info = log.with(Hal::LOG_LVL_INFO);
    for (char const* line :
         {"PF (1.1) at 3:0.0 has 7 VFs (offset=0x80 stride=0x2).", "VF (0.2) at 3:10.2 added. (1.1)",
          "VF (0.8) at 3:10.1 added. (1.2)", "PF (2.1) at 5:0.0 has 7 VFs (offset=0x80 stride=0x2).",
          "VF (0.21) at 5:11.4 added. (2.1)"}) {
        EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, line)) << line;
    }
    EXPECT_TRUE(
        log.has(Hal::LOG_LVL_INFO, "add Mgmt Nic : devclass(200):bus(2):slot(0):func(1):vendor(8086)"));
    EXPECT_EQ(1 + 3 + 21, static_cast<int>(info.size()));

    // Held, never used.
    EXPECT_EQ(model.boxLop(), model.heldLop());
}

// What the model makes of boxes that lack something.
TEST(GalmuthModel, BoxesThatLackSomething) {
    struct {
        char const* name;
        HalTest::GalmuthBox box;
        std::size_t pfIntfcs;
        std::size_t nics;
        char const* mgmtCpuVendor;  // the found NIC's, or null for none
        char const* logLine;        // one informational line it logs, or null
    } cases[] = {
        {"no Intel NIC", {{}, {}}, 0, 3, nullptr, nullptr},
        {"a physical function without the capability",
         {{HalTest::galmuthPf(3, 0, 0, 0x1521, 0, 0)}, {}},
         1,
         4,
         nullptr,
         "PF (1.1) at 3:0.0 has 0 VFs (offset=0x0 stride=0x0)."},
        {"NumVFs 0",
         {{HalTest::galmuthPf(5, 0, 0, 0x10FB, 0, 0x10ED)}, {}},
         1,
         4,
         nullptr,
         "PF (2.1) at 5:0.0 has 0 VFs (offset=0x80 stride=0x2)."},
        // The first in the inventory's order, not in the list of known ones.
        {"two management CPU NICs",
         {{},
          {{2, 0, 1, HalTest::kIntelVendor, 0x0438, HalTest::kEthernetClass, 3},
           {1, 0, 0, 0x14E4, 0x16B0, HalTest::kEthernetClass, 1}}},
         0,
         4,
         "14e4",
         "add Mgmt Nic : devclass(200):bus(1):slot(0):func(0):vendor(14e4)"},
    };
    cases[1].box.pfs[0].sriov = false;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HalTest::LogLines log;
        HalTest::GalmuthOnBox const model(c.box);
        ASSERT_EQ(1u, model.swmap().count(Hal::SW_42));
        EXPECT_EQ(c.pfIntfcs, model.swmap().at(Hal::SW_42).intfcs.size());
        EXPECT_EQ(c.pfIntfcs, model.swedges().size());
        EXPECT_EQ(c.nics, model.pci().size());
        // The management switch is the same whatever the hardware.
        EXPECT_EQ(4u, model.swmap().at(Hal::SW_MGMT).intfcs.size());
        for (char const* n : {"nicmgmt", "nicmgmt_int", "nicmgmt_lop"}) {
            EXPECT_EQ(1u, model.pci().count(n)) << n;
        }
        if (c.mgmtCpuVendor == nullptr) {
            EXPECT_EQ(0u, model.pci().count("nicmgmt_cpu"));
        } else {
            EXPECT_EQ(std::stoul(c.mgmtCpuVendor, nullptr, 16), model.pci().at("nicmgmt_cpu").vendor);
        }
        if (c.logLine != nullptr) {
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, c.logLine)) << c.logLine;
        }
    }
}

// A physical function whose extended space cannot be read leaves no model.
TEST(GalmuthModel, UnreadableCapabilityLeavesNoModel) {
    HalTest::Inventory inv;
    // Only the part of the space a reader without the right to the rest is
    // shown.
    inv.fx.add(HalTest::galmuthPf(3, 0, 0, 0x1521, 7, 0x1520).fn).config.resize(64);
    inv.root.write("/var/run/.keep", "");
    Hal::MkLopCmdDev<1040> lop;
    std::string const text = HalTest::thrownText<Hal::DevErr>([&] {
        Hal::GalmuthSwSvc const model(inv.source(), [&]() -> Hal::MkLopCmdDev<1040>& { return lop; });
    });
    EXPECT_NE(std::string::npos, text.find("PCI I/O Error")) << text;
}

}  // namespace
