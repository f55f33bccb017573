// The guest configuration over the simulated host: getters, bridges, the
// virtual trunk, re-reading. The configuration is a process-wide singleton,
// so each scenario runs in a process of its own and walks its table there,
// the host rewriting the segment and the guest re-reading it per row.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "Thrown.h"
#include "guest/NimboHalCfg.h"

namespace nimbohalcfg {

using Hal::NimboHalCfg;
using Hal::NimboHalCfgNoSuchKeyErr;
using HalSim::SimNimboHost;

// Renders bytes as two lowercase hex digits each, separated by blanks, e.g. {0x02, 0xaa} gives "02
// aa"; the four-char buffer fits two digits and the terminator snprintf writes.
std::string hexBytes(std::vector<uint8_t> const& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", b);
        out += (out.empty() ? "" : " ") + std::string(two);
    }
    return out;
}

// What a getter gives, or the missing-key error's text.
std::string answer(std::function<std::string()> const& f) {
    try {
        return f();
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        return e.what();
    }
}

// Prints the bridge as "modid M" followed by " | q ifnum" per engine, with " master" when set, in
// the vector's order.
std::string xnlsText(NimboHalCfg::Qbrx const& q) {
    std::string out = "modid " + std::to_string(q.modid);
    for (NimboHalCfg::Xnl const& x : q.xnls) {
        out += " | " + std::to_string(x.q) + " " + std::to_string(x.ifnum) + (x.master ? " master" : "");
    }
    return out;
}

// Values with inner blanks check that the getters keep only the first word: even the generic
// getVal gives CH-7 for chassis_id, and vm_name gives the trunk name guest, although the parser
// stores the whole value.
const char kFullCfg[] =
    "hal_cfg_version=2\n"
    "chassis_id=CH-7 rack\n"
    "system_serial_id=SN-42\n"
    "mac_pool_size=32\n"
    "macsa_pool_base=100\n"
    "macsa_pool_size=16\n"
    "base_mac=02:00:00:aa:bb:00\n"
    "slot=3\n"
    "active_slot_mask=b\n"
    "disabled_slot_mask=0x4\n"
    "chassis_size=4\n"
    "vm_name=guest one\n"
    "nimbo_id=5\n"
    "mgmt_ip_addr=10.1.2.3\n"
    "mgmt_ip_netmask=255.255.255.0\n"
    "mgmt_gateway=10.1.2.1\n"
    "enable_dhcp=1\n"
    "hostname=guest5\n"
    "base_pmx_pu=8\n"
    "fenk_state=1\n"
    "unit_key=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n"
    "has_zivo=true\n"
    "zivo_version=20\n"
    "qbrx0_modid=7\n"
    "qbrx0_xnl_count=2\n"
    "qbrx0_xnl0_q=4\n"
    "qbrx0_xnl0_ifnum=1\n"
    "qbrx0_xnl0_master=true\n"
    "qbrx0_xnl1_q=5\n"
    "qbrx0_xnl1_master=false\n";

// The configuration is a singleton, so each scenario needs a fresh process; the lambda returns an
// empty string when every check passes.
TEST(NimboHalCfg, EveryGetterOverAFullConfiguration) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.startWithCfg(kFullCfg));
        NimboHalCfg& cfg = NimboHalCfg::instance();
        // instance() hands back the same object on every call.
        HAL_NS_CHECK_EQ(&cfg, &NimboHalCfg::instance());
        HAL_NS_CHECK_EQ(2, cfg.getCfgVersion());
        HAL_NS_CHECK_EQ(std::string("CH-7"), cfg.getChassisId());
        HAL_NS_CHECK_EQ(std::string("SN-42"), cfg.getSystemSerialId());
        HAL_NS_CHECK_EQ(32, cfg.macPoolSize());
        HAL_NS_CHECK_EQ(100, cfg.macsaPoolBase());
        HAL_NS_CHECK_EQ(16, cfg.macsaPoolLimit());
        HAL_NS_CHECK_EQ(std::string("02 00 00 aa bb 00"), hexBytes(cfg.getBaseMac()));
        HAL_NS_CHECK_EQ(3, cfg.getMySlot());
        // active_slot_mask=b is read as hex: 11.
        HAL_NS_CHECK_EQ(11, cfg.getActiveSlotMask());
        // The 0x prefix is accepted as well: 0x4 gives 4.
        HAL_NS_CHECK_EQ(4, cfg.getDisabledSlotMask());
        HAL_NS_CHECK_EQ(4, cfg.getChassisSize());
        HAL_NS_CHECK_EQ(5, cfg.getVirtualId());
        HAL_NS_CHECK_EQ(std::string("10.1.2.3"), cfg.getMgmtIp());
        HAL_NS_CHECK_EQ(std::string("255.255.255.0"), cfg.getMgmtIpNetmask());
        HAL_NS_CHECK_EQ(std::string("10.1.2.1"), cfg.getMgmtGateway());
        HAL_NS_CHECK(cfg.getEnableDhcp());
        HAL_NS_CHECK_EQ(std::string("guest5"), cfg.getHostname());
        HAL_NS_CHECK_EQ(8, cfg.getBasePmxPU());
        HAL_NS_CHECK(cfg.getFenkState());
        HAL_NS_CHECK_EQ(std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="), cfg.getUnitKeyStr());
        bool present = false;
        std::string version;
        cfg.getZivoInfo(present, version);
        HAL_NS_CHECK(present);
        HAL_NS_CHECK_EQ(std::string("20"), version);
        NimboHalCfg::VTrunk trunk;
        cfg.getVTrunkInfo(trunk);
        // The trunk takes its name from the first word of vm_name, its id from nimbo_id and its
        // pool from the macsa_pool keys.
        HAL_NS_CHECK_EQ(std::string("guest"), trunk.name);
        HAL_NS_CHECK_EQ(5, trunk.id);
        HAL_NS_CHECK_EQ(100, trunk.macsaPoolBase);
        HAL_NS_CHECK_EQ(16, trunk.macsaPoolSize);
        NimboHalCfg::Qbrx bridge;
        cfg.getQbrxInfo(bridge, 0);
        // Engine 0 has all three keys; engine 1 has no ifnum key and gets q plus one, 5 + 1 = 6,
        // while master=false adds no mark.
        HAL_NS_CHECK_EQ(std::string("modid 7 | 4 1 master | 5 6"), xnlsText(bridge));
        // The generic lookups.
        HAL_NS_CHECK_EQ(std::string("CH-7"), cfg.getVal("chassis_id"));
        // getHexVal reads any key as hex, so slot's 3 stays 3 while b becomes 11.
        HAL_NS_CHECK_EQ(0xb, cfg.getHexVal("active_slot_mask"));
        HAL_NS_CHECK_EQ(0x3, cfg.getHexVal("slot"));
        int n = -1;
        // getOptVal sets n and returns true when the key exists; for the absent qbrx0_xnl1_ifnum
        // it returns false and n keeps 5.
        HAL_NS_CHECK(cfg.getOptVal("nimbo_id", n));
        HAL_NS_CHECK_EQ(5, n);
        HAL_NS_CHECK(!cfg.getOptVal("qbrx0_xnl1_ifnum", n));
        HAL_NS_CHECK_EQ(5, n);
        // The key may also be built in a stream and passed as the stream itself.
        std::ostringstream key;
        key << "qbrx" << 0 << "_modid";
        HAL_NS_CHECK(cfg.getOptVal(key, n));
        HAL_NS_CHECK_EQ(7, n);
        return std::string();
    });
}

// One text per row, the host rewriting the segment before each.
struct ValueRow {
    // The text handed to the host for this row, the getter projected to a string, and the expected
    // value or error text.
    char const* text;
    std::function<std::string(NimboHalCfg&)> get;
    char const* want;
};

// Rewrites the segment and refreshes before each row, so a row sees only its own text; stops at
// the first failed handover or mismatch and returns a description of it, or an empty string when
// all rows pass.
std::string walk(HalTest::NimboGuestKit& kit, std::vector<ValueRow> const& rows) {
    NimboHalCfg& cfg = NimboHalCfg::instance();
    for (ValueRow const& r : rows) {
        if (kit.writeCfg(r.text) != 0 || !cfg.refresh()) {
            return std::string("could not hand over ") + r.text;
        }
        std::string got = answer([&] { return r.get(cfg); });
        if (got != r.want) {
            return std::string("[") + r.text + "]: [" + got + "], not [" + r.want + "]";
        }
    }
    return std::string();
}

// Widened to long long so that ints and bools both print as digits.
std::string num(long long v) {
    return std::to_string(v);
}

TEST(NimboHalCfg, ValuesTable) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        // Slot rows are decimal: 070 gives 70 and 12ab its leading 12, while ab, 70000 and -3 all
        // come out 0. Rows whose text lacks the key asked for expect the missing-key message
        // naming it.
        auto slot = [](NimboHalCfg& c) { return num(c.getMySlot()); };
        // Mask rows are hex with or without 0x, so 1f is 31; 80000000 lies beyond the int range
        // and reads 0, -7fffffff stays negative, and zz gives 0.
        auto active = [](NimboHalCfg& c) { return num(c.getActiveSlotMask()); };
        // MAC rows read fields as hex. By the expectations, 1ff keeps its low byte ff, an empty
        // field is 00 and a trailing colon adds nothing. Seven fields give the missing-key error
        // with no key named, and only the value's first word is read.
        auto mac = [](NimboHalCfg& c) { return hexBytes(c.getBaseMac()); };
        // Any nonzero enable_dhcp, e.g. 2, reads as 1; the same holds for fenk_state=4294967295.
        auto dhcp = [](NimboHalCfg& c) { return num(c.getEnableDhcp()); };
        auto fenk = [](NimboHalCfg& c) { return num(c.getFenkState()); };
        // present and version start as true and "untouched", so a throw shows what was already
        // written. With only zivo_version, the version is already 20 when has_zivo is missed; with
        // only has_zivo, neither is touched. Only lowercase true counts as present.
        auto zivo = [](NimboHalCfg& c) {
            bool present = true;
            std::string version = "untouched";
            try {
                c.getZivoInfo(present, version);
            } catch (NimboHalCfgNoSuchKeyErr const& e) {
                return std::string(e.what()) + " " + num(present) + " " + version;
            }
            return num(present) + " " + version;
        };
        // id and base start at 9 to show that a non-numeric nimbo_id or macsa_pool_base leaves
        // them unchanged; a missing macsa_pool_size zeroes base and size, and a missing nimbo_id
        // throws.
        auto trunk = [](NimboHalCfg& c) {
            NimboHalCfg::VTrunk t;
            t.macsaPoolBase = 9;
            t.id = 9;
            c.getVTrunkInfo(t);
            return t.name + " " + num(t.id) + " " + num(t.macsaPoolBase) + " " + num(t.macsaPoolSize);
        };
        const std::vector<ValueRow> rows = {
            {"active_slot_mask=0x1f\n", active, "31"},
            {"active_slot_mask=1f\n", active, "31"},
            {"active_slot_mask=80000000\n", active, "0"},
            {"active_slot_mask=-7fffffff\n", active, "-2147483647"},
            {"active_slot_mask=zz\n", active, "0"},
            {"slot=070\n", slot, "70"},
            {"slot=12ab\n", slot, "12"},
            {"slot=ab\n", slot, "0"},
            {"slot=70000\n", slot, "0"},
            {"slot=-3\n", slot, "0"},
            {"slot=3\n", [](NimboHalCfg& c) { return num(c.getChassisSize()); },
             "Nimbo Config: key not found [chassis_size]"},
            {"chassis_size=4", slot, "Nimbo Config: key not found [slot]"},
            {"enable_dhcp=2\n", dhcp, "1"},
            {"enable_dhcp=0\n", dhcp, "0"},
            {"fenk_state=0\n", fenk, "0"},
            {"fenk_state=4294967295\n", fenk, "1"},
            {"base_mac=00:01:d7:a0:b1:c2\n", mac, "00 01 d7 a0 b1 c2"},
            {"base_mac=0:1:2\n", mac, "00 01 02"},
            {"base_mac=1ff:2\n", mac, "ff 02"},
            {"base_mac=00::01\n", mac, "00 00 01"},
            {"base_mac=0:1:2:\n", mac, "00 01 02"},
            {"base_mac=0:1:2:3:4:5:6\n", mac, "Nimbo Config: key not found "},
            {"base_mac=0:1 2:3\n", mac, "00 01"},  // the first word only
            {"hostname=ab\xE9"
             "cd\n",
             [](NimboHalCfg& c) { return c.getHostname(); }, "ab"},
            {"zivo_version=20\nhas_zivo=TRUE\n", zivo, "0 20"},
            {"zivo_version=20\nhas_zivo=true\n", zivo, "1 20"},
            {"zivo_version=20\n", zivo, "Nimbo Config: key not found [has_zivo] 1 20"},
            {"has_zivo=true\n", zivo, "Nimbo Config: key not found [zivo_version] 1 untouched"},
            {"vm_name=guest one\nnimbo_id=3\nmacsa_pool_base=7\nmacsa_pool_size=8\n", trunk, "guest 3 7 8"},
            {"vm_name=g\nnimbo_id=x\nmacsa_pool_base=y\nmacsa_pool_size=8\n", trunk, "g 9 9 8"},
            {"vm_name=g\nnimbo_id=3\nmacsa_pool_base=7\n", trunk, "g 3 0 0"},
            {"vm_name=g\n", trunk, "Nimbo Config: key not found [nimbo_id]"},
        };
        return walk(kit, rows);
    });
}

// A missing macsa_pool_size is logged as a single notice instead of thrown; the double blank in
// the message is part of the expected text.
TEST(NimboHalCfg, MissingMacsaKeysAreANoticeAndZero) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.startWithCfg("vm_name=g\nnimbo_id=3\nmacsa_pool_base=7\n"));
        HalTest::LogLines log;
        NimboHalCfg::VTrunk t;
        NimboHalCfg::instance().getVTrunkInfo(t);
        HAL_NS_CHECK_EQ(std::vector<std::string>{"No MACSA info published from hypervisor  (default to zero, "
                                                 "ignored): Nimbo Config: key not found [macsa_pool_size]"},
                        log.with(Hal::LOG_LVL_NOTICE));
        return std::string();
    });
}

TEST(NimboHalCfg, BridgesTable) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        // Bridge 1 of a preset record: the engines are appended.
        auto bridge1 = [](NimboHalCfg& c) {
            NimboHalCfg::Qbrx q;
            q.modid = 9;
            q.xnls.push_back(NimboHalCfg::Xnl());
            std::string err;
            try {
                c.getQbrxInfo(q, 1);
            } catch (NimboHalCfgNoSuchKeyErr const& e) {
                err = std::string(e.what()) + ": ";
            }
            return err + xnlsText(q);
        };
        // By the rows, a zero or negative count adds no engine. A missing ifnum gives q + 1, which
        // for 2147483647 is expected as -2147483648, and ifnum=x gives -1. master=yes is not
        // master. Engines read before a missing key stay appended, and an engine missing its
        // master key is not added. Keys of bridge 0 do not satisfy bridge 1.
        const std::vector<ValueRow> rows = {
            {"qbrx1_modid=2\nqbrx1_xnl_count=0\n", bridge1, "modid 2 | -1 -1"},
            {"qbrx1_modid=2\nqbrx1_xnl_count=-4\n", bridge1, "modid 2 | -1 -1"},
            {"qbrx1_modid=x\nqbrx1_xnl_count=y\n", bridge1, "modid 9 | -1 -1"},
            {"qbrx1_modid=2\nqbrx1_xnl_count=2\nqbrx1_xnl0_q=0\nqbrx1_xnl0_master=true\n"
             "qbrx1_xnl1_q=1\nqbrx1_xnl1_ifnum=x\nqbrx1_xnl1_master=yes\n",
             bridge1, "modid 2 | -1 -1 | 0 1 master | 1 -1"},
            {"qbrx1_modid=2\nqbrx1_xnl_count=1\nqbrx1_xnl0_q=2147483647\nqbrx1_xnl0_master=true\n", bridge1,
             "modid 2 | -1 -1 | 2147483647 -2147483648 master"},
            {"qbrx1_modid=2\nqbrx1_xnl_count=3\nqbrx1_xnl0_q=0\nqbrx1_xnl0_master=true\n"
             "qbrx1_xnl1_q=1\nqbrx1_xnl1_master=false\nqbrx1_xnl2_master=false\n",
             bridge1, "Nimbo Config: key not found [qbrx1_xnl2_q]: modid 2 | -1 -1 | 0 1 master | 1 2"},
            {"qbrx1_modid=2\nqbrx1_xnl_count=1\nqbrx1_xnl0_q=z\nqbrx1_xnl0_ifnum=4\n", bridge1,
             "Nimbo Config: key not found [qbrx1_xnl0_master]: modid 2 | -1 -1"},
            {"qbrx1_xnl_count=1\n", bridge1, "Nimbo Config: key not found [qbrx1_modid]: modid 9 | -1 -1"},
            {"qbrx0_modid=1\nqbrx0_xnl_count=0\n", bridge1,
             "Nimbo Config: key not found [qbrx1_modid]: modid 9 | -1 -1"},
        };
        return walk(kit, rows);
    });
}

TEST(NimboHalCfg, RereadingReplacesTheConfigurationOnlyWhenTheSegmentWasRead) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.startWithCfg("slot=3\nhostname=g1\n"));
        HalTest::LogLines log;
        NimboHalCfg& cfg = NimboHalCfg::instance();
        HAL_NS_CHECK_EQ(3, cfg.getMySlot());
        HAL_NS_CHECK_EQ(std::string("g1"), cfg.getHostname());

        // Keys the host drops are gone after the next read.
        HAL_NS_CHECK_EQ(0, kit.writeCfg("slot=3\n"));
        HAL_NS_CHECK(cfg.refresh());
        HAL_NS_CHECK_EQ(std::string("Nimbo Config: key not found [hostname]"),
                        HalTest::errorText<NimboHalCfgNoSuchKeyErr>([&] { cfg.getHostname(); }));

        // A segment the guest cannot read keeps what it had.
        HAL_NS_CHECK_EQ(0, kit.host->setVersion(SimNimboHost::kCfgDevid, SimNimboHost::kCfgSeg, 0xB702));
        log.clear();
        HAL_NS_CHECK(!cfg.refresh());
        HAL_NS_CHECK_EQ(3, cfg.getMySlot());
        HAL_NS_CHECK_EQ(
            std::vector<std::string>{"NimboHalCfg::readCfgInfo nimboShmIntf: Query segment error "},
            log.with(Hal::LOG_LVL_WARNING, "NimboHalCfg"));
        // Puts version 0xB701 back so the following reads succeed again.
        HAL_NS_CHECK_EQ(0,
                        kit.host->setVersion(SimNimboHost::kCfgDevid, SimNimboHost::kCfgSeg, 0xB701, 0xB702));

        // A segment without data is read: the configuration is empty.
        HAL_NS_CHECK_EQ(0, kit.writeCfg(""));
        log.clear();
        HAL_NS_CHECK(cfg.refresh());
        HAL_NS_CHECK_EQ(std::vector<std::string>{"NimboHalCfg::readCfgInfo: no data in halcfg "},
                        log.with(Hal::LOG_LVL_WARNING));
        HAL_NS_CHECK_EQ(std::string("Nimbo Config: key not found [slot]"),
                        HalTest::errorText<NimboHalCfgNoSuchKeyErr>([&] { cfg.getMySlot(); }));

        // And back.
        HAL_NS_CHECK_EQ(0, kit.writeCfg("slot=4\n"));
        HAL_NS_CHECK(cfg.refresh());
        HAL_NS_CHECK_EQ(4, cfg.getMySlot());
        return std::string();
    });
}

// With the device absent the read fails with two warnings, no key is held, and refresh keeps
// failing.
TEST(NimboHalCfg, WithoutTheDeviceEveryKeyIsMissing) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start(SimNimboHost::defaultAreas(), false));
        HalTest::LogLines log;
        NimboHalCfg& cfg = NimboHalCfg::instance();
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "No Norv PCI device found with  devid = 0xf101."));
        HAL_NS_CHECK(
            log.has(Hal::LOG_LVL_WARNING, "NimboHalCfg::readCfgInfo nimboShmIntf: Query segment error "));
        HAL_NS_CHECK_EQ(std::string("Nimbo Config: key not found [hostname]"),
                        HalTest::errorText<NimboHalCfgNoSuchKeyErr>([&] { cfg.getHostname(); }));
        HAL_NS_CHECK(!cfg.refresh());
        // The member parser adds to what is held, without a segment.
        std::string text = "slot=6\n";
        std::vector<uint8_t> buf(text.begin(), text.end());
        // findKeyVals on the instance adds parsed keys to what it holds, so slot 6 is answered
        // without any segment.
        cfg.findKeyVals(buf);
        HAL_NS_CHECK_EQ(6, cfg.getMySlot());
        return std::string();
    });
}

}  // namespace nimbohalcfg
