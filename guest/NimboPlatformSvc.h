#ifndef HAL_GUEST_NIMBOPLATFORMSVC_H
#define HAL_GUEST_NIMBOPLATFORMSVC_H

#include <cstdint>
#include <string>
#include <vector>

#include "dev/net/NetLnkSock.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

class NimboHalCfg;

// The platform service of a virtual guest (Y637): every answer comes from
// the configuration the host writes (NimboHalCfg). A key the host did not
// supply gives each operation its own default; some of them log the first
// failure of a run of failures (process-wide, like the cached slot). No
// lock: the host serialises its callers.
class NimboPlatformSvc : public PlatformSvc {
public:
    // Takes the configuration (creating it on first use; its errors pass
    // out), then asks for the MAC information once, so that a missing base
    // MAC shows in the log when the service is built.
    explicit NimboPlatformSvc(NetLnkSock& net = NetLnkSock::instance());
    ~NimboPlatformSvc() override;

    uint16_t getChassisPrimary() override;
    void setChassisPrimary(uint16_t slot) override;
    // Read once and kept for the process, unless it was 0 (or missing).
    uint16_t getChassisSlotId() override;
    // 1 without a chassis size.
    uint16_t getChassisTotalSlots() override;
    // Empty without the key.
    void getChassisId(std::string& out) override;
    void getSystemSerialId(std::string& out) override;
    // The set bits of the mask among the chassis's slots, numbered from 1;
    // false (and nothing) without the mask or the chassis size.
    bool getAliveSlots(std::vector<uint16_t>& out) override;
    void getDisabledSlots(std::vector<uint16_t>& out) override;
    // The host's base MAC and pool; without them eth0's address, offsets 1
    // to 16.
    void getMacInfo(MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    uint16_t getVirtualId() override;
    uint16_t getBasePmxPU() override;
    void getHwVerInfo(std::vector<HwVerInfo::Device>& out) override;
    // 4094 VLANs, no trunks, no static entries; the fourth limit is left.
    void getPlatformLimit(PlatformLimit& out) override;
    // Filled in field order up to the first missing key (then false).
    bool getHypervisorAdminNetwork(HypervisorAdminNetwork& out) override;
    // The configuration read again; false when the read failed.
    bool refreshCfg() override;
    // 1 when the host reports a failover state, and when it reports none.
    uint8_t getHypervisorFenkState() override;

private:
    // The slots of `mask` among the low `size` bits (all 32 from 32 on).
    static void slotsOf(uint32_t mask, uint16_t size, std::vector<uint16_t>& out);

    NimboHalCfg* m_cfg;
    NetLnkSock* m_net;
    uint16_t m_primary = 0;
    uint16_t m_initOffset = 0;
    uint16_t m_curOffset = 0;
};

}  // namespace Hal

#endif
