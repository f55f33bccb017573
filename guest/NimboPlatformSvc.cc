/*
 * Answers a virtual guest's platform questions from the host's configuration, which it reaches
 * through the process-wide NimboHalCfg. Most methods read one or a few keys and turn a missing key
 * into a preset (0, 1, an empty string or eth0's MAC) rather than letting the error escape.
 * slotsOf turns slot masks into slot numbers. The alive-slot, disabled-slot, admin-network and
 * fenk reads share file-wide flags, so a failure that repeats is logged only once per run of
 * failures. The chassis primary and the two MAC offsets are plain fields kept per instance.
 */
#include "guest/NimboPlatformSvc.h"

#include <ostream>

#include "core/LogDev.h"
#include "dev/pci/ProcInfo.h"
#include "guest/NimboHalCfg.h"

namespace Hal {

namespace {

char const kSite[] = "NimboPlatformSvc";
char const kEth0[] = "eth0";

// What the guest serves when the host gave it no MAC pool.
const uint16_t kFallbackFirst = 1;
const uint16_t kFallbackLast = 16;
const uint32_t kMaxVlans = 4094;
// The width of the slot masks; slotsOf never looks past bit 31.
const uint16_t kMaskBits = 32;

// Shared by every instance for the life of the process: the slot, once the
// host gave a non-zero one, and whether the last read of each kind
// succeeded (a failure is logged only when it ends a run of successes).
uint16_t s_slot = 0;
bool s_fenkOk = true;
bool s_disabledOk = true;
bool s_aliveOk = true;
bool s_adminOk = true;

void logLine(LogLevel level, unsigned line, char const* text, char const* what = "") {
    LogDev::Ostream os;
    os(level, kSite, line, true) << text << what << std::endl;
}

// Logs the failure when `ok` was still set, and clears it.
void logOnce(bool& ok, LogLevel level, unsigned line, char const* text, NimboHalCfgNoSuchKeyErr const& e) {
    if (ok) {
        logLine(level, line, text, e.what());
    }
    ok = false;
}

}  // namespace

NimboPlatformSvc::NimboPlatformSvc(NetLnkSock& net) : m_cfg(&NimboHalCfg::instance()), m_net(&net) {
    // Running getMacInfo here logs a missing base MAC at construction time; the MacInfo it fills
    // is discarded.
    MacInfo scratch;
    getMacInfo(scratch);
}

NimboPlatformSvc::~NimboPlatformSvc() = default;

uint16_t NimboPlatformSvc::getChassisPrimary() {
    return m_primary;
}

void NimboPlatformSvc::setChassisPrimary(uint16_t slot) {
    m_primary = slot;
}

uint16_t NimboPlatformSvc::getChassisSlotId() {
    // A slot of 0, or a missing key, is not cached, so the next call asks the configuration again.
    if (s_slot != 0) {
        return s_slot;
    }
    try {
        s_slot = m_cfg->getMySlot();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
    }
    return s_slot;
}

uint16_t NimboPlatformSvc::getChassisTotalSlots() {
    try {
        return m_cfg->getChassisSize();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        // A chassis without a size key counts as a single slot.
        return 1;
    }
}

void NimboPlatformSvc::getChassisId(std::string& out) {
    try {
        out = m_cfg->getChassisId();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        out.clear();
    }
}

void NimboPlatformSvc::getSystemSerialId(std::string& out) {
    try {
        out = m_cfg->getSystemSerialId();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        out.clear();
    }
}

void NimboPlatformSvc::slotsOf(uint32_t mask, uint16_t size, std::vector<uint16_t>& out) {
    // The guard keeps the shift below 32, which would be undefined for a 32-bit value; sizes of 32
    // and above use the whole mask.
    if (size < kMaskBits) {
        mask &= (uint32_t(1) << size) - 1;
    }
    // Bit i becomes slot i+1: mask 0x0D with size 3 is cut to 0x05 and gives slots 1 and 3.
    // Results are appended, so callers clear `out` first.
    for (uint16_t bit = 0; bit < kMaskBits; ++bit) {
        if ((mask >> bit) & 1u) {
            out.push_back(static_cast<uint16_t>(bit + 1));
        }
    }
}

bool NimboPlatformSvc::getAliveSlots(std::vector<uint16_t>& out) {
    out.clear();
    try {
        uint32_t mask = static_cast<uint32_t>(m_cfg->getActiveSlotMask());
        // The size is read before slotsOf runs, so a missing size key leaves `out` empty.
        slotsOf(mask, m_cfg->getChassisSize(), out);
        s_aliveOk = true;
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        logOnce(s_aliveOk, LOG_LVL_ERR, __LINE__, "Get Hypervisor alive slots error : ", e);
    }
    // Returns the flag, which this call has just set or cleared, so it tells whether this read
    // succeeded.
    return s_aliveOk;
}

void NimboPlatformSvc::getDisabledSlots(std::vector<uint16_t>& out) {
    out.clear();
    try {
        uint32_t mask = static_cast<uint32_t>(m_cfg->getDisabledSlotMask());
        slotsOf(mask, m_cfg->getChassisSize(), out);
        s_disabledOk = true;
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        logOnce(s_disabledOk, LOG_LVL_ERR, __LINE__, "Get Hypervisor disabled slots error : ", e);
    }
}

void NimboPlatformSvc::getMacInfo(MacInfo& out) {
    try {
        out.baseMac = m_cfg->getBaseMac();
        out.firstPoolIndex = 0;
        // For example, a pool size of 8 gives indices 0 to 7.
        out.lastPoolIndex = static_cast<uint16_t>(m_cfg->macPoolSize() - 1);  // a pool of 0 gives 65535
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        // This path also runs when the base MAC was read but mac_pool_size is missing; the eth0
        // MAC then overwrites the base MAC.
        logLine(LOG_LVL_WARNING, __LINE__,
                "Hypervisor config not found. Default to eth0 MAC (and pool size=16)", e.what());
        m_net->getMac(kEth0, out.baseMac);
        out.firstPoolIndex = kFallbackFirst;
        out.lastPoolIndex = kFallbackLast;
    }
    try {
        // The MACSA size is read apart from the MAC pool, so either preset can apply on its own.
        out.macsaPoolSize = m_cfg->macsaPoolLimit();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        out.macsaPoolSize = 0;
    }
}

uint16_t NimboPlatformSvc::initMacOffset() {
    return m_initOffset;
}

void NimboPlatformSvc::initMacOffset(uint16_t index) {
    m_initOffset = index;
}

uint16_t NimboPlatformSvc::currentMacOffset() {
    return m_curOffset;
}

void NimboPlatformSvc::currentMacOffset(uint16_t index) {
    m_curOffset = index;
}

uint16_t NimboPlatformSvc::getVirtualId() {
    try {
        return m_cfg->getVirtualId();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        // Unlike the slot and network reads, this logs on every failed call.
        logLine(LOG_LVL_WARNING, __LINE__, "getVirtualId error ");
        return 0;
    }
}

uint16_t NimboPlatformSvc::getBasePmxPU() {
    try {
        return m_cfg->getBasePmxPU();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        logLine(LOG_LVL_WARNING, __LINE__, "getBasePmxPU error ");
        return 0;
    }
}

void NimboPlatformSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& out) {
    ProcInfo::getCpuInfo(out);
}

void NimboPlatformSvc::getPlatformLimit(PlatformLimit& out) {
    // Fixed limits, not read from the configuration.
    out.maxVlans = kMaxVlans;
    out.maxTrunks = 0;
    out.maxStaticL2s = 0;
}

bool NimboPlatformSvc::getHypervisorAdminNetwork(HypervisorAdminNetwork& out) {
    try {
        out.mgmtIp = m_cfg->getMgmtIp();
        out.mgmtIpNetmask = m_cfg->getMgmtIpNetmask();
        out.mgmtGateway = m_cfg->getMgmtGateway();
        out.enableDhcp = m_cfg->getEnableDhcp();
        // The fields are filled in order, so a missing key leaves the ones before it filled and
        // the rest as they were.
        out.hostname = m_cfg->getHostname();
        s_adminOk = true;
        return true;
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        logOnce(s_adminOk, LOG_LVL_WARNING, __LINE__, "get Hypervisor network settings error ", e);
        return false;
    }
}

bool NimboPlatformSvc::refreshCfg() {
    // A refresh replaces the whole shared configuration, so later reads through any instance see
    // it; the cached slot in s_slot is not reset.
    return m_cfg->refresh();
}

uint8_t NimboPlatformSvc::getHypervisorFenkState() {
    try {
        bool state = m_cfg->getFenkState();
        s_fenkOk = true;
        return state ? 1 : 0;
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        logOnce(s_fenkOk, LOG_LVL_ERR, __LINE__, "Get Hypervisor failover state error : ", e);
        // A missing fenk_state key reports 1, the same as a non-zero value.
        return 1;
    }
}

}  // namespace Hal
