#ifndef HAL_SVC_PLATFORM_VOLTRANEPLATFORMSVC_H
#define HAL_SVC_PLATFORM_VOLTRANEPLATFORMSVC_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/DevMutex.h"
#include "core/ErrFormatter.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

class CanPicCmdDev;
class NetLnkSock;
class PPortFpga;
class VoltraneCpldDev;
class VoltraneSeeprom;

extern char const VoltranePlatformPrefix[];
extern char const VoltranePlatformBadSlotErrStr[];
extern char const VoltranePlatformTRQOpenErrStr[];
extern char const VoltranePlatformTRQReadErrStr[];

// The CAN id gave a slot outside 1 to 8.
typedef BasicErr<VoltranePlatformPrefix, VoltranePlatformBadSlotErrStr, DevIOErr, ErrFormatter>
    VoltranePlatformBadSlotErr;
// The traffic-distribution FPGA could not be opened.
typedef BasicErr<VoltranePlatformPrefix, VoltranePlatformTRQOpenErrStr, DevIOErr, ErrFormatter>
    VoltranePlatformTRQOpenErr;
// A transfer to the traffic-distribution FPGA failed.
typedef BasicErr<VoltranePlatformPrefix, VoltranePlatformTRQReadErrStr, DevIOErr, ErrFormatter>
    VoltranePlatformTRQReadErr;

// The devices a chassis blade's service talks through. The defaults are the
// process's instances, created on first use; the bus-2 command device and
// the parallel-port FPGA are only created when an operation needs them.
struct VoltraneDevices {
    NetLnkSock* netLnk = nullptr;
    CanPicCmdDev* canCmd = nullptr;
    VoltraneSeeprom* seeprom = nullptr;
    VoltraneCpldDev* cpld = nullptr;
    std::function<CanPicCmdDev&()> bus2;
    std::function<PPortFpga&()> fpga;

    // The process's instances, in the order the service obtains them.
    static VoltraneDevices process();
};

// The platform service of the chassis blades whose board controllers sit on
// the CAN bus: slot and chassis from the blade's PIC and the chassis CPLD
// behind it, identity and MAC pool from the board SEEPROMs, hardware
// versions from every PIC the blade can reach.
class VoltranePlatformSvc : public PlatformSvc {
public:
    VoltranePlatformSvc();
    explicit VoltranePlatformSvc(VoltraneDevices const& devices);
    ~VoltranePlatformSvc() override;
    VoltranePlatformSvc(VoltranePlatformSvc const&) = delete;
    VoltranePlatformSvc& operator=(VoltranePlatformSvc const&) = delete;

    bool isChassisController() override;
    void setChassisController(bool isController) override;
    uint16_t getChassisPrimary() override;
    void setChassisPrimary(uint16_t slot) override;
    uint16_t getChassisSlotId() override;
    uint16_t getChassisTotalSlots() override;
    void getChassisId(std::string& out) override;
    void getSystemSerialId(std::string& out) override;
    void getMainboardId(std::string& out) override;
    bool getAliveSlots(std::vector<uint16_t>& out) override;
    // `index` is the slot number minus one; 8 or more changes nothing.
    void cacheSlotStatus(uint32_t index, bool up) override;
    void getChassisCpldInfo(ChassisCpldInfo& out) override;
    bool clearCpldCounters() override;
    void overtempShutdown() override;
    void logStartupInfo() override;
    void getBiosRev(std::string& out) override;
    void getMacInfo(MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    uint32_t getChassisBackplaneSpeed() override;
    uint32_t get8111Addr() override;
    void getHwVerInfo(std::vector<HwVerInfo::Device>& out) override;
    void getPlatformLimit(PlatformLimit& out) override;
    void setHigigMirror(const std::string& ifName, bool enable) override;

    // Reads the blade's CPLD block and rebuilds the cached record.
    void getCPLD();

    uint32_t getMainboardPCNLevel();
    uint32_t getMezzaninePCNLevel();
    uint32_t getAnnunciatorPCNLevel();
    uint32_t getFanTrayPCNLevel();
    void getMainboard400Level(std::string& part);
    void getMezzanine400Level(std::string& part);
    void getAnnunciator400Level(std::string& part);
    void getMainboardASN(std::string& asn);
    void getMezzanineASN(std::string& asn);
    void getAnnunciatorASN(std::string& asn);
    void getFanTrayASN(std::string& asn);

    // The firmware and boot-loader versions of PIC `canId` on `bus` (2, else
    // bus 1); "unknown" both when the PIC cannot be asked.
    void queryCanFwVer(uint8_t canId, int bus, const std::string& name, std::string& fwVer,
                       std::string& bootVer);
    void getBaseBoardInfo(std::vector<HwVerInfo::Device>& out);
    void getMezzBoardInfo(std::vector<HwVerInfo::Device>& out);
    void getFanBoardInfo(std::vector<HwVerInfo::Device>& out);
    void getAnnBoardInfo(std::vector<HwVerInfo::Device>& out);

    // Decodes a CPLD register block into `info`. Fields whose registers the
    // block lacks keep their values; the counters are decoded from revision
    // 36 on.
    static void decodeCpld(const std::vector<uint8_t>& regs, ChassisCpldInfo& info);
    // The backplane speed is decided once per process; this forgets it, as
    // at program start.
    static void forgetBackplaneSpeed();

    // The boards the identity getters read, by row of their table.
    enum Board { kMainboard, kMezzanine, kAnnunciator, kFanTray, kChassis };

protected:
    NetLnkSock* netLnk;
    CanPicCmdDev* canCmd;
    VoltraneSeeprom* seeprom;
    VoltraneCpldDev* cpld;

private:
    // The item `tag` of the board's record as text; false when absent.
    bool textItem(Board board, uint16_t tag, std::string& out);
    uint32_t pcnLevel(Board board);
    void boardInfo(int row, std::vector<HwVerInfo::Device>& out);
    CanPicCmdDev& bus2Dev();

    std::function<CanPicCmdDev&()> bus2;
    std::function<PPortFpga&()> fpga;
    DevMutex mutex;
    ChassisCpldInfo cpldInfo;
    std::string biosRev;
    uint16_t primarySlot;
    bool chassisCtrl;
    std::vector<bool> slotStatus;
    bool slotStatusSeen;
    uint16_t initMacOff;
    uint16_t curMacOff;
};

}  // namespace Hal

#endif
