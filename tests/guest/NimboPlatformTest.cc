// The guest's platform service over the simulated host, each scenario in a
// process of its own (the configuration, the cached slot and the log-once
// flags live for the process), in a private network where eth0 is a veth
// link of a known address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "guest/NimboPlatformSvc.h"

namespace nimboplatform {

using Hal::NimboPlatformSvc;
using Hal::PlatformSvc;
using HalSim::SimNimboHost;

// Slots as decimal numbers separated by blanks; an empty list gives an empty string.
std::string slotsText(std::vector<uint16_t> const& slots) {
    std::string out;
    for (uint16_t s : slots) {
        out += (out.empty() ? "" : " ") + std::to_string(s);
    }
    return out;
}

// MAC bytes in decimal, joined by colons: 00:0a:f7 becomes 0:10:247.
std::string macText(std::vector<uint8_t> const& mac) {
    std::string out;
    for (uint8_t b : mac) {
        out += (out.empty() ? "" : ":") + std::to_string(b);
    }
    return out;
}

// Keys that spare the service's constructor a look at the kernel's eth0.
const std::string kMacKeys = "base_mac=2:0:0:0:0:9\nmac_pool_size=8\n";

// The host rewrites the configuration and asks the guest to read it again.
bool handOver(HalTest::NimboGuestKit& kit, NimboPlatformSvc& svc, std::string const& text) {
    // Both steps must succeed; && skips the refresh when the host's write fails.
    return kit.writeCfg(text) == 0 && svc.refreshCfg();
}

// Slot n stands for bit n - 1 of the mask, kept only while n is within chassis_size. b with size 4
// sets bits 0, 1 and 3, giving 1 2 4; the bits 4..7 of f0 lie past slot 4, so none are listed; -1
// with size 40 still stops at 32.
TEST(NimboPlatformSvc, SlotListsTable) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.startWithCfg("base_mac=2:0:0:0:0:9\nmac_pool_size=8\n"));
        NimboPlatformSvc svc;
        // Masks are hexadecimal: "b" is 11 (bits 0, 1, 3), "f0" is 240.
        struct Row {
            char const* mask;
            char const* size;
            char const* slots;
        } rows[] = {
            {"b", "4", "1 2 4"},
            {"f0", "4", ""},
            {"ff", "0", ""},
            {"-7fffffff", "32", "1 32"},  // bits 0 and 31
            {"80000001", "32", ""},       // beyond i32: reads as 0
            {"-1", "40",
             "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32"},
            {"0x5", "2", "1"},
        };
        for (Row const& r : rows) {
            std::string text = std::string("active_slot_mask=") + r.mask + "\ndisabled_slot_mask=" + r.mask +
                               "\nchassis_size=" + r.size + "\n";
            HAL_NS_CHECK(handOver(kit, svc, text));
            // Both lists start as {99}, so a match shows they are replaced, not appended to.
            std::vector<uint16_t> alive = {99}, disabled = {99};
            HAL_NS_CHECK(svc.getAliveSlots(alive));
            svc.getDisabledSlots(disabled);
            HAL_NS_CHECK_EQ(std::string(r.slots), slotsText(alive));
            HAL_NS_CHECK_EQ(std::string(r.slots), slotsText(disabled));
        }
        return std::string();
    });
}

TEST(NimboPlatformSvc, MissingKeysGiveEachOperationItsDefault) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(
            kit.startWithCfg("active_slot_mask=3\ndisabled_slot_mask=3\nbase_mac=2:0:0:0:0:9\n"
                             "mac_pool_size=8\n"));
        NimboPlatformSvc svc;
        HalTest::LogLines log;
        // With no chassis_size, slot or ids, the service answers 1 slot, slot 0 and empty ids,
        // warns for the missing nimbo_id and base_pmx_pu, and gives 1 as the fenk state.
        HAL_NS_CHECK_EQ(1, svc.getChassisTotalSlots());
        HAL_NS_CHECK_EQ(0, svc.getChassisSlotId());
        std::string id = "old";
        svc.getChassisId(id);
        HAL_NS_CHECK_EQ(std::string(), id);
        id = "old";
        svc.getSystemSerialId(id);
        HAL_NS_CHECK_EQ(std::string(), id);
        HAL_NS_CHECK_EQ(0, svc.getVirtualId());
        HAL_NS_CHECK_EQ(0, svc.getBasePmxPU());
        HAL_NS_CHECK_EQ(1, svc.getHypervisorFenkState());
        HAL_NS_CHECK_EQ(std::vector<std::string>({"getVirtualId error ", "getBasePmxPU error "}),
                        log.with(Hal::LOG_LVL_WARNING));

        // Without a chassis size the slot lists fail, logged on the first of
        // a run of failures only; a success ends the run.
        std::vector<uint16_t> slots = {7};
        log.clear();
        // A failure also empties the vector.
        HAL_NS_CHECK(!svc.getAliveSlots(slots));
        HAL_NS_CHECK(slots.empty());
        // A second failure in the same run adds no log line; the disabled list has a run of its
        // own and logs once for its two calls.
        HAL_NS_CHECK(!svc.getAliveSlots(slots));
        svc.getDisabledSlots(slots);
        svc.getDisabledSlots(slots);
        HAL_NS_CHECK_EQ(1, svc.getHypervisorFenkState());  // logged before, still failing: silent
        HAL_NS_CHECK_EQ(
            std::vector<std::string>(
                {"Get Hypervisor alive slots error : Nimbo Config: key not found [chassis_size]",
                 "Get Hypervisor disabled slots error : Nimbo Config: key not found [chassis_size]"}),
            log.with(Hal::LOG_LVL_ERR));
        // These successes end the runs for alive slots and fenk state, which now reads 0;
        // disabled_slot_mask is still absent, so its run goes on.
        HAL_NS_CHECK(handOver(kit, svc, "active_slot_mask=3\nchassis_size=2\nfenk_state=0\n"));
        HAL_NS_CHECK(svc.getAliveSlots(slots));
        HAL_NS_CHECK_EQ(std::string("1 2"), slotsText(slots));
        HAL_NS_CHECK_EQ(0, svc.getHypervisorFenkState());
        // Dropping active_slot_mask and fenk_state starts new runs, each logged once.
        HAL_NS_CHECK(handOver(kit, svc, "chassis_size=2\n"));
        log.clear();
        HAL_NS_CHECK(!svc.getAliveSlots(slots));
        HAL_NS_CHECK(!svc.getAliveSlots(slots));
        HAL_NS_CHECK_EQ(1, svc.getHypervisorFenkState());
        HAL_NS_CHECK_EQ(1, svc.getHypervisorFenkState());
        svc.getDisabledSlots(slots);  // still in its run of failures
        HAL_NS_CHECK_EQ(
            std::vector<std::string>(
                {"Get Hypervisor alive slots error : Nimbo Config: key not found [active_slot_mask]",
                 "Get Hypervisor failover state error : Nimbo Config: key not found [fenk_state]"}),
            log.with(Hal::LOG_LVL_ERR));
        return std::string();
    });
}

// A slot of 0 is not kept, so 5 is read from the next text; once 5 is held, later values such as 7
// are ignored.
TEST(NimboPlatformSvc, TheSlotIsKeptOnceNonZero) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.startWithCfg("slot=0\nbase_mac=2:0:0:0:0:9\nmac_pool_size=8\n"));
        NimboPlatformSvc svc;
        HAL_NS_CHECK_EQ(0, svc.getChassisSlotId());
        HAL_NS_CHECK(handOver(kit, svc, "slot=5\n"));
        HAL_NS_CHECK_EQ(5, svc.getChassisSlotId());
        HAL_NS_CHECK(handOver(kit, svc, "slot=7\nchassis_size=9\n" + kMacKeys));
        HAL_NS_CHECK_EQ(5, svc.getChassisSlotId());
        HAL_NS_CHECK_EQ(9, svc.getChassisTotalSlots());  // the rest follows the host
        NimboPlatformSvc second;                         // the cache is the process's
        HAL_NS_CHECK_EQ(5, second.getChassisSlotId());
        return std::string();
    });
}

TEST(NimboPlatformSvc, IdentityLimitsAndStoredValues) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(
            kit.startWithCfg("chassis_id=CH-1 x\nsystem_serial_id=SN-2\nnimbo_id=4\nbase_pmx_pu=12\n"
                             "fenk_state=7\nbase_mac=2:0:0:0:0:9\nmac_pool_size=8\n"));
        HalTest::LogLines log;
        NimboPlatformSvc svc;
        std::string text;
        svc.getChassisId(text);
        HAL_NS_CHECK_EQ(std::string("CH-1"), text);
        svc.getSystemSerialId(text);
        HAL_NS_CHECK_EQ(std::string("SN-2"), text);
        HAL_NS_CHECK_EQ(4, svc.getVirtualId());
        HAL_NS_CHECK_EQ(12, svc.getBasePmxPU());
        // fenk_state=7 is reported as 1, and chassis_id above kept only its first word.
        HAL_NS_CHECK_EQ(1, svc.getHypervisorFenkState());
        PlatformSvc::PlatformLimit limits;
        limits.maxTrunks = limits.maxStaticL2s = 3;
        limits.auxLimit = 8;
        // getPlatformLimit sets maxVlans to 4094 and zeroes maxTrunks and maxStaticL2s, leaving
        // auxLimit at the caller's 8.
        svc.getPlatformLimit(limits);
        HAL_NS_CHECK_EQ(4094u, limits.maxVlans);
        HAL_NS_CHECK_EQ(0u, limits.maxTrunks);
        HAL_NS_CHECK_EQ(0u, limits.maxStaticL2s);
        HAL_NS_CHECK_EQ(8u, limits.auxLimit);
        HAL_NS_CHECK_EQ(0, svc.getChassisPrimary());
        // The primary slot and both MAC offsets are stored by the setters and read back unchanged.
        svc.setChassisPrimary(2);
        svc.initMacOffset(3);
        svc.currentMacOffset(4);
        HAL_NS_CHECK_EQ(2, svc.getChassisPrimary());
        HAL_NS_CHECK_EQ(3, svc.initMacOffset());
        HAL_NS_CHECK_EQ(4, svc.currentMacOffset());
        HAL_NS_CHECK_EQ(std::vector<std::string>(), log.with(Hal::LOG_LVL_WARNING));
        // With this cpuinfo under the kit's root, getHwVerInfo reports one device, named cpus.
        kit.root.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU\n");
        std::vector<Hal::HwVerInfo::Device> devices;
        svc.getHwVerInfo(devices);
        HAL_NS_CHECK_EQ(1u, devices.size());
        HAL_NS_CHECK_EQ(std::string("cpus"), devices[0].name);
        return std::string();
    });
}

TEST(NimboPlatformSvc, AdminNetworkFilledUpToTheFirstMissingKey) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(
            kit.startWithCfg("mgmt_ip_addr=10.0.0.5\nmgmt_ip_netmask=255.0.0.0\nbase_mac=2:0:0:0:0:9\n"
                             "mac_pool_size=8\n"));
        NimboPlatformSvc svc;
        HalTest::LogLines log;
        PlatformSvc::HypervisorAdminNetwork net;
        net.mgmtGateway = "gw";
        net.hostname = "host";
        // The fields are filled in key order up to the first missing one: address and mask come
        // from the host, gateway and hostname keep the caller's values, and the call fails.
        HAL_NS_CHECK(!svc.getHypervisorAdminNetwork(net));
        // The repeated failure logs no second warning.
        HAL_NS_CHECK(!svc.getHypervisorAdminNetwork(net));
        HAL_NS_CHECK_EQ(std::string("10.0.0.5"), net.mgmtIp);
        HAL_NS_CHECK_EQ(std::string("255.0.0.0"), net.mgmtIpNetmask);
        HAL_NS_CHECK_EQ(std::string("gw"), net.mgmtGateway);
        HAL_NS_CHECK_EQ(std::string("host"), net.hostname);
        HAL_NS_CHECK_EQ(
            std::vector<std::string>{"get Hypervisor network settings error Nimbo Config: key not "
                                     "found [mgmt_gateway]"},
            log.with(Hal::LOG_LVL_WARNING));
        HAL_NS_CHECK(handOver(kit, svc,
                              "mgmt_ip_addr=10.0.0.6\nmgmt_ip_netmask=255.0.0.0\nmgmt_gateway=10.0.0.1\n"
                              "enable_dhcp=3\nhostname=g7\n"));
        // With every key present the call succeeds, and enable_dhcp=3 reads as 1.
        HAL_NS_CHECK(svc.getHypervisorAdminNetwork(net));
        HAL_NS_CHECK_EQ(std::string("10.0.0.6 255.0.0.0 10.0.0.1 1 g7"),
                        net.mgmtIp + " " + net.mgmtIpNetmask + " " + net.mgmtGateway + " " +
                            std::to_string(net.enableDhcp) + " " + net.hostname);
        return std::string();
    });
}

TEST(NimboPlatformSvc, MacInfoFromTheHostElseFromEth0) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            // Gives eth0 a known MAC; a non-empty reason ends the scenario with that message.
            std::string why = HalTest::linkWithMac("eth0", "peer0", "02:00:00:00:00:01");
            if (!why.empty()) {
                return why;
            }
            HalTest::NimboGuestKit kit;
            HAL_NS_CHECK(
                kit.startWithCfg("base_mac=00:0a:f7:10:20:00\nmac_pool_size=64\nmacsa_pool_size=5\n"));
            HalTest::LogLines log;
            NimboPlatformSvc svc;
            HAL_NS_CHECK_EQ(std::vector<std::string>(), log.with(Hal::LOG_LVL_WARNING));
            PlatformSvc::MacInfo info;
            svc.getMacInfo(info);
            // From the host: the base MAC in decimal, pool indices 0 to mac_pool_size - 1 = 63,
            // and a macsa pool of 5.
            HAL_NS_CHECK_EQ(std::string("0:10:247:16:32:0 0 63 5"),
                            macText(info.baseMac) + " " + std::to_string(info.firstPoolIndex) + " " +
                                std::to_string(info.lastPoolIndex) + " " +
                                std::to_string(info.macsaPoolSize));

            // No base MAC: eth0's, offsets 1 to 16, a warning at every call.
            HAL_NS_CHECK(handOver(kit, svc, "mac_pool_size=64\n"));
            for (int call = 0; call < 2; ++call) {
                svc.getMacInfo(info);
                // macsa_pool_size is absent from this text too, so it reads 0.
                HAL_NS_CHECK_EQ(std::string("2:0:0:0:0:1 1 16 0"),
                                macText(info.baseMac) + " " + std::to_string(info.firstPoolIndex) + " " +
                                    std::to_string(info.lastPoolIndex) + " " +
                                    std::to_string(info.macsaPoolSize));
            }
            HAL_NS_CHECK_EQ(
                std::vector<std::string>(
                    2,
                    "Hypervisor config not found. Default to eth0 MAC (and pool size=16)Nimbo Config: "
                    "key not found [base_mac]"),
                log.with(Hal::LOG_LVL_WARNING));
            // A base MAC without its pool falls back whole.
            HAL_NS_CHECK(handOver(kit, svc, "base_mac=00:0a:f7:10:20:00\n"));
            svc.getMacInfo(info);
            HAL_NS_CHECK_EQ(std::string("2:0:0:0:0:1 1 16"), macText(info.baseMac) + " " +
                                                                 std::to_string(info.firstPoolIndex) + " " +
                                                                 std::to_string(info.lastPoolIndex));
            return std::string();
        },
        true);
}

TEST(NimboPlatformSvc, BuiltWithoutAnyMacTheWarningShowsAtOnce) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            HalTest::NimboGuestKit kit;
            HAL_NS_CHECK(kit.startWithCfg("slot=1\n"));
            HalTest::LogLines log;
            NimboPlatformSvc svc;  // a private network without eth0
            HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "Default to eth0 MAC"));
            PlatformSvc::MacInfo info;
            info.baseMac = {1, 2};
            // getMacInfo empties the preset two-byte baseMac and still reports 16 as the last pool
            // index.
            svc.getMacInfo(info);
            HAL_NS_CHECK(info.baseMac.empty());
            HAL_NS_CHECK_EQ(16, info.lastPoolIndex);
            return std::string();
        },
        true);
}

TEST(NimboPlatformSvc, AFailedReadKeepsTheAnswers) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.startWithCfg("chassis_size=6\nbase_mac=2:0:0:0:0:9\nmac_pool_size=8\n"));
        NimboPlatformSvc svc;
        // The segment is dropped after the service has read it; refresh then fails, and
        // chassis_size 6 is still answered.
        HAL_NS_CHECK_EQ(0, kit.host->drop(SimNimboHost::kCfgDevid, SimNimboHost::kCfgSeg));
        HAL_NS_CHECK(!svc.refreshCfg());
        HAL_NS_CHECK_EQ(6, svc.getChassisTotalSlots());
        return std::string();
    });
}

}  // namespace nimboplatform
