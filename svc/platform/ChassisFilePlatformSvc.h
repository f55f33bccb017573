#ifndef HAL_SVC_PLATFORM_CHASSISFILEPLATFORMSVC_H
#define HAL_SVC_PLATFORM_CHASSISFILEPLATFORMSVC_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/NullPlatformSvc.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

class ClusterDev;
class NetLnkSock;

// Where a server board takes its base MAC address and pool from.
enum ServerBoardMacSource {
    // The chassis file, and only on a chassis slot; the record stays as the
    // caller made it elsewhere.
    MAC_CHASSIS_ON_SLOT,
    // The chassis file, else eth0's address with the row's fallback pool.
    MAC_CHASSIS_ELSE_ETH0
};

// What sets one server board's platform service apart from the others.
struct ServerBoardRow {
    const char* className;
    ServerBoardMacSource macSource;
    uint16_t fallbackFirst;  // pool bounds beside eth0's address
    uint16_t fallbackLast;
    PlatformSvc::PlatformLimit limits;
    uint16_t macOffset;  // initial and current MAC offset when constructed
    bool cpuInventory;   // getHwVerInfo lists the CPUs
};

enum ServerBoard { BOARD_JUSK_HOST, BOARD_SERVER, BOARD_R916, BOARD_JUSK_SCCP, BOARD_COUNT };

extern const ServerBoardRow kServerBoardRows[BOARD_COUNT];

// The platform service of boxes whose identity is the chassis file the
// appliance writes ("/CHASSIS") rather than board controllers. One body
// serves every such board; its row holds the differences. The base is the
// interface itself or, for boards that refuse what they do not override,
// the null service.
template <class Base>
class ChassisFilePlatformSvc : public Base {
public:
    ~ChassisFilePlatformSvc() override;

    // A key missing from the chassis file (or no file) reads as slot 0 and
    // empty identifiers.
    uint16_t getChassisSlotId() override;
    void getChassisId(std::string& out) override;
    void getSystemSerialId(std::string& out) override;
    void getMacInfo(PlatformSvc::MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    void getHwVerInfo(std::vector<HwVerInfo::Device>& out) override;
    void getPlatformLimit(PlatformSvc::PlatformLimit& out) override;

protected:
    // `net` may be null only for a row that never falls back to eth0.
    ChassisFilePlatformSvc(ServerBoard board, ClusterDev& chassis, NetLnkSock* net);

    const ServerBoardRow& row;
    ClusterDev& chassis;
    NetLnkSock* net;

private:
    uint16_t initOffset;
    uint16_t curOffset;
};

extern template class ChassisFilePlatformSvc<PlatformSvc>;
extern template class ChassisFilePlatformSvc<NullPlatformSvc>;

}  // namespace Hal

#endif
