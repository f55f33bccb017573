#ifndef HAL_SVC_PLATFORM_PLATFORMSVC_H
#define HAL_SVC_PLATFORM_PLATFORMSVC_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dev/pci/CpuDie.h"
#include "dev/sys/HwVerInfo.h"
#include "dev/lop/LopCpldStat.h"
#include "dev/i2c/TKVCpldInfo.h"
#include "svc/platform/ChassisCpldInfo.h"
#include "svc/sw/Intfc.h"

namespace Hal {

class CMOSDev;

// Who and where the platform is: box, chassis and slot identity, the MAC
// address pool and the rules that give interfaces their addresses, limits,
// CPLD and BIOS facts. Every operation but the two pure ones has a default
// that answers "nothing known"; a platform overrides what its hardware has.
class PlatformSvc {
public:
    // The base MAC address and the bounds of the MAC pool.
    struct MacInfo {
        std::vector<uint8_t> baseMac;
        uint16_t firstPoolIndex = 0;
        uint16_t lastPoolIndex = 0;
        uint16_t macsaPoolSize = 0;
    };

    // Capacity limits of the platform.
    struct PlatformLimit {
        uint32_t maxVlans = 0;
        uint32_t maxTrunks = 0;
        uint32_t maxStaticL2s = 0;
        uint32_t auxLimit = 0;
    };

    // The state of one chassis slot.
    struct SlotStatus {
        uint32_t status = 0;
    };

    // A counter that the BIOS keeps in CMOS. The name is not owned.
    struct BiosCounter {
        uint16_t minBiosBuild = 0;
        char const* name = nullptr;
    };

    // The administration network that a hypervisor proposes to a guest.
    struct HypervisorAdminNetwork {
        std::string mgmtIp;
        std::string mgmtIpNetmask;
        std::string mgmtGateway;
        bool enableDhcp = false;
        std::string hostname;
    };

    // One entry of a dynamic MAC pool.
    struct IfMac {
        std::vector<uint8_t> mac;
        bool available = true;
    };

    virtual ~PlatformSvc();

    virtual bool isChassisController();
    virtual void setChassisController(bool isController);
    virtual uint16_t getChassisPrimary();
    virtual void setChassisPrimary(uint16_t slot);
    virtual uint16_t getChassisSlotId();
    virtual uint16_t getChassisTotalSlots();
    virtual void getChassisId(std::string& out);
    virtual void getSystemSerialId(std::string& out);
    virtual void getMainboardId(std::string& out);
    virtual bool getAliveSlots(std::vector<uint16_t>& out);
    virtual void getSlotStatus(std::vector<SlotStatus>& out);
    virtual void getDisabledSlots(std::vector<uint16_t>& out);
    virtual void cacheSlotStatus(uint32_t slot, bool up);
    virtual void getChassisCpldInfo(ChassisCpldInfo& out);
    virtual void getTKVCpldInfo(TKVCpldInfo& out);
    virtual void getLopCpldInfo(std::vector<LopCpldStat>& out);
    virtual bool clearCpldCounters();
    virtual void processPlatformAlert(const std::vector<uint8_t>& packet);
    virtual void overtempShutdown();
    virtual void logStartupInfo();
    virtual void getBiosRev(std::string& out);
    virtual void getMacInfo(MacInfo& out) = 0;
    virtual void addAvailMac(std::string& ifName, std::vector<uint8_t>& mac);
    virtual void nextAvailMac(const std::string& ifName, std::string& adminIfName, std::vector<uint8_t>& out);
    virtual void findIfMac(std::string& ifName, std::vector<uint8_t>& out);
    virtual void setBaseMac(std::vector<uint8_t>& mac);
    virtual void getBaseMac(std::vector<uint8_t>& out);
    virtual uint16_t initMacOffset();
    virtual void initMacOffset(uint16_t index);
    virtual uint16_t currentMacOffset();
    virtual void currentMacOffset(uint16_t index);
    virtual uint32_t probeBits();
    virtual void probeBits(uint32_t bits);

    // MAC rules. Each leaves `mac` empty when it cannot give an address.
    virtual void indexedMac(std::vector<uint8_t>& base, uint16_t index, std::vector<uint8_t>& out);
    virtual void assignZeroMac(std::vector<uint8_t>& mac);
    virtual void assignMgmtBasedMac(std::vector<uint8_t>& mac);
    virtual void assignChassisBasedMac(std::vector<uint8_t>& mac);
    virtual void assignDynamicMac(Intfc& ifc, std::string& adminIfName, std::vector<uint8_t>& mac);
    virtual void assignPmxBasedMac(uint16_t slot, uint16_t logicPort, std::vector<uint8_t>& mac);
    virtual void assignLumoBasedMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::vector<uint8_t>& mac);
    virtual void assignSaskelBasedMac(Intfc& ifc, uint16_t slot, uint16_t logicPort,
                                      std::vector<uint8_t>& mac);
    virtual void assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& adminIfName,
                              std::vector<uint8_t>& mac);

    virtual uint32_t getChassisBackplaneSpeed();
    virtual uint32_t get8111Addr();
    virtual uint16_t getTrqModId();
    virtual uint16_t getTrqEgressModId();
    virtual uint16_t getVirtualId();
    virtual uint16_t getBasePmxPU();
    virtual int readCpld(std::vector<uint8_t>& out, uint32_t address, int count);
    virtual int writeCpld(const std::vector<uint8_t>& data, uint32_t address);
    virtual void getHwVerInfo(std::vector<HwVerInfo::Device>& out);
    virtual void getPlatformLimit(PlatformLimit& out) = 0;
    virtual int getCpuDies(std::map<int, CpuDie>& dies);
    virtual void setHigigMirror(const std::string& ifName, bool enable);
    virtual bool getHypervisorAdminNetwork(HypervisorAdminNetwork& out);
    virtual bool refreshCfg();
    virtual uint8_t getHypervisorFenkState();
    virtual uint16_t getBiosBuild();
    virtual void logBiosInfo(std::map<unsigned char, BiosCounter>& counters, std::unique_ptr<CMOSDev>& cmos,
                             int indexPort, int dataPort);
};

}  // namespace Hal

#endif
