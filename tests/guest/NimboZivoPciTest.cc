// The guest's packet-ASIC service over the simulated host (in a process of
// its own), and its PCI service over an inventory of its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Inventory.h"
#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "Thrown.h"
#include "core/SvcErr.h"
#include "guest/NimboHalCfg.h"
#include "guest/NimboPciSvc.h"
#include "guest/NimboZivoSvc.h"

namespace nimbozivopci {

// Each row is written to the host's configuration and reread before asking for the version; the
// TRUE row shows the flag must be the lowercase word true, and any row missing either key yields
// "0".
TEST(NimboZivoSvc, VersionOnlyWhenTheHostSaysTheAsicIsThere) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        Hal::NimboZivoSvc zivo;
        struct Row {
            char const* text;
            char const* version;
        } rows[] = {
            {"has_zivo=true\nzivo_version=20\n", "20"},
            {"has_zivo=true\nzivo_version=2.1 beta\n", "2.1"},
            {"has_zivo=TRUE\nzivo_version=20\n", "0"},
            {"has_zivo=false\nzivo_version=20\n", "0"},
            {"has_zivo=true\n", "0"},
            {"zivo_version=20\n", "0"},
            {"", "0"},
        };
        for (Row const& r : rows) {
            // The && means the singleton is refreshed only after writeCfg returned 0, so each
            // check sees the row just written and not the one before.
            HAL_NS_CHECK(kit.writeCfg(r.text) == 0 && Hal::NimboHalCfg::instance().refresh());
            HAL_NS_CHECK_EQ(std::string(r.version), std::string(zivo.getVersion()));
        }
        // The text stays valid after the call.
        HAL_NS_CHECK(kit.writeCfg("has_zivo=true\nzivo_version=31\n") == 0 &&
                     Hal::NimboHalCfg::instance().refresh());
        // The pointer is kept past the call and read afterwards, so the returned text must outlive
        // getVersion itself.
        char const* kept = zivo.getVersion();
        HAL_NS_CHECK_EQ(std::string("31"), std::string(kept));

        // Distinct sentinels: if getSdramData throws before writing, all six must still hold 1 to
        // 6 afterwards.
        uint8_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
        // Each unsupported operation throws NoSuchSvcErr whose text is the method's full
        // signature, qualifiers and parameter types included.
        HAL_NS_CHECK_EQ(std::string("virtual void Hal::NimboZivoSvc::resetChip(bool)"),
                        HalTest::errorText<Hal::NoSuchSvcErr>([&] { zivo.resetChip(true); }));
        HAL_NS_CHECK_EQ(std::string("virtual void Hal::NimboZivoSvc::resetCam(bool)"),
                        HalTest::errorText<Hal::NoSuchSvcErr>([&] { zivo.resetCam(false); }));
        HAL_NS_CHECK_EQ(
            std::string("virtual void Hal::NimboZivoSvc::getSdramData(uint8_t&, uint8_t&, uint8_t&, "
                        "uint8_t&, uint8_t&, uint8_t&)"),
            HalTest::errorText<Hal::NoSuchSvcErr>([&] { zivo.getSdramData(a, b, c, d, e, f); }));
        // Proves the failed getSdramData left every out-parameter untouched.
        HAL_NS_CHECK(a == 1 && b == 2 && c == 3 && d == 4 && e == 5 && f == 6);
        // An empty result means every check in the isolated process held.
        return std::string();
    });
}

// The processors the Nitrox3 step counts.
const char kGuestCpus[] = "processor\t: 0\nphysical id\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\n";

TEST(NimboPciSvc, TheDevicesTheHostPassesThrough) {
    HalTest::Inventory inv;
    inv.root.write("/proc/cpuinfo", kGuestCpus);
    uint8_t slot = 4;
    // slot++ places the four devices at slots 4, 5, 6 and 7, all with vendor 0xB7B7 and class
    // 0xff00.
    for (uint16_t devid : {0xF110, 0xF111, 0xF140, 0xF141}) {
        inv.fx.add(0, slot++, 0, 0xB7B7, devid, 0xff00);
    }
    HalTest::LogLines log;
    Hal::NimboPciSvc svc(inv.source());
    std::map<std::string, uint16_t> devids;
    for (auto const& e : svc.pci()) {
        devids[e.first] = e.second.devid;
    }
    EXPECT_EQ((std::map<std::string, uint16_t>{
                  {"trq", 0xF110}, {"qbrx_vlbb", 0xF111}, {"wlite_crypto", 0xF140}, {"wlite_npu", 0xF141}}),
              devids);
    EXPECT_EQ(255, svc.pci().at("trq").devindex);
    // The second device added (0xF111) got slot 5, so slot numbers come from the inventory as
    // given.
    EXPECT_EQ(5u, svc.pci().at("qbrx_vlbb").slot);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, "Publish 1 TRQ PCI device."));
    // Preset to true so that only verifyHw clearing it can pass the check below.
    bool fail = true;
    svc.verifyHw(fail);
    EXPECT_FALSE(fail);
}

// With no TRQ device the map is empty and exactly one emergency line names the missing id 0xf110.
TEST(NimboPciSvc, NothingPassedThrough) {
    HalTest::Inventory inv;
    inv.root.write("/proc/cpuinfo", kGuestCpus);
    HalTest::LogLines log;
    Hal::NimboPciSvc svc(inv.source());
    EXPECT_TRUE(svc.pci().empty());
    EXPECT_EQ(std::vector<std::string>{"Dataplane INOPERABLE - No TRQ (id:0xf110) found on this platform."},
              log.with(Hal::LOG_LVL_EMERG));
}

}  // namespace nimbozivopci
