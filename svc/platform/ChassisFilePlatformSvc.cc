/*
 * Implements the chassis-file platform service for every server board, taking its differences from
 * the board row chosen at construction. Identity reads go to the chassis device and turn a
 * missing-key error into slot 0 or an empty string. getMacInfo chooses between chassis-only and
 * eth0 fallback by the row's MAC source. The MAC offsets start at the row's value and are
 * otherwise plain stored state. Both template instances are built here, matching the header's
 * extern declarations.
 */
#include "svc/platform/ChassisFilePlatformSvc.h"

#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "dev/pci/ProcInfo.h"

namespace Hal {

namespace {

const char kEth0[] = "eth0";
const uint16_t kFirstPoolIndex = 2;

}  // namespace

// Indexed by ServerBoard, so the order must match the enum. Only the Jusk host row uses
// MAC_CHASSIS_ON_SLOT, which never reaches eth0 and so allows a null net. Only the Jusk SCCP row
// has a nonzero offset and no CPU inventory.
const ServerBoardRow kServerBoardRows[BOARD_COUNT] = {
    {"JuskHostPlatformSvc", MAC_CHASSIS_ON_SLOT, 0, 0, {4094, 32, 256, 8}, 0, true},
    {"ServerPlatformSvc", MAC_CHASSIS_ELSE_ETH0, 1, 3, {4094, 32, 256, 8}, 0, true},
    {"R916PlatformSvc", MAC_CHASSIS_ELSE_ETH0, 1, 4, {4094, 3, 256, 8}, 0, true},
    {"JuskSccpPlatformSvc", MAC_CHASSIS_ELSE_ETH0, 2, 63, {4094, 32, 256, 8}, 2, false},
};

// initOffset and curOffset read row.macOffset; this works because row is declared before them and
// is therefore bound first.
template <class Base>
ChassisFilePlatformSvc<Base>::ChassisFilePlatformSvc(ServerBoard board, ClusterDev& chassisFile,
                                                     NetLnkSock* netlink)
    : row(kServerBoardRows[board]),
      chassis(chassisFile),
      net(netlink),
      initOffset(row.macOffset),
      curOffset(row.macOffset) {}

template <class Base>
ChassisFilePlatformSvc<Base>::~ChassisFilePlatformSvc() = default;

template <class Base>
uint16_t ChassisFilePlatformSvc<Base>::getChassisSlotId() {
    try {
        return chassis.getMySlot();
    } catch (ClusterDevNoSuchKeyErr&) {
        return 0;
    }
}

template <class Base>
void ChassisFilePlatformSvc<Base>::getChassisId(std::string& out) {
    try {
        out = chassis.getChassisId();
    } catch (ClusterDevNoSuchKeyErr&) {
        out.clear();
    }
}

template <class Base>
void ChassisFilePlatformSvc<Base>::getSystemSerialId(std::string& out) {
    try {
        out = chassis.getSystemSerialId();
    } catch (ClusterDevNoSuchKeyErr&) {
        out.clear();
    }
}

template <class Base>
void ChassisFilePlatformSvc<Base>::getMacInfo(PlatformSvc::MacInfo& out) {
    if (row.macSource == MAC_CHASSIS_ON_SLOT) {
        // A virtual call, so a derived override of the slot is honoured. Slot 0, which a missing
        // key also gives, leaves the record untouched.
        if (this->getChassisSlotId() == 0) {
            return;
        }
        // Whatever was read before a missing key stays: a base address
        // without pool bounds when only the pool size is missing.
        try {
            out.baseMac = chassis.getBaseMac();
            uint16_t size = chassis.macPoolSize();
            out.firstPoolIndex = kFirstPoolIndex;
            // Example: a pool of 64 gives indexes 2 to 63.
            out.lastPoolIndex = static_cast<uint16_t>(size - 1);
        } catch (ClusterDevNoSuchKeyErr&) {
        }
        return;
    }
    try {
        // If the base address reads but the pool size throws, the fallback overwrites baseMac with
        // eth0's address.
        out.baseMac = chassis.getBaseMac();
        uint16_t size = chassis.macPoolSize();
        out.firstPoolIndex = kFirstPoolIndex;
        out.lastPoolIndex = static_cast<uint16_t>(size - 1);  // a pool of 0 gives 65535
    } catch (ClusterDevNoSuchKeyErr&) {
        // Without a complete chassis entry, eth0's own address serves.
        net->getMac(kEth0, out.baseMac);
        // Example: the server row gives 1 to 3, the Jusk SCCP row 2 to 63.
        out.firstPoolIndex = row.fallbackFirst;
        out.lastPoolIndex = row.fallbackLast;
    }
}

template <class Base>
uint16_t ChassisFilePlatformSvc<Base>::initMacOffset() {
    return initOffset;
}

template <class Base>
void ChassisFilePlatformSvc<Base>::initMacOffset(uint16_t index) {
    initOffset = index;
}

template <class Base>
uint16_t ChassisFilePlatformSvc<Base>::currentMacOffset() {
    return curOffset;
}

template <class Base>
void ChassisFilePlatformSvc<Base>::currentMacOffset(uint16_t index) {
    curOffset = index;
}

template <class Base>
void ChassisFilePlatformSvc<Base>::getHwVerInfo(std::vector<HwVerInfo::Device>& out) {
    // Rows without CPU inventory defer to Base, that is, to the null service or to the interface.
    if (!row.cpuInventory) {
        Base::getHwVerInfo(out);
        return;
    }
    ProcInfo::getCpuInfo(out);
}

template <class Base>
void ChassisFilePlatformSvc<Base>::getPlatformLimit(PlatformSvc::PlatformLimit& out) {
    // The limits are copied whole from the row; the R916 row, for example, gets 3 trunks where the
    // others get 32.
    out = row.limits;
}

template class ChassisFilePlatformSvc<PlatformSvc>;
template class ChassisFilePlatformSvc<NullPlatformSvc>;

}  // namespace Hal
