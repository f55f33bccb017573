#include "svc/sw/blade/UlvarethSwSvc.h"

#include <exception>
#include <iterator>
#include <ostream>
#include <vector>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/ChassisModid.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/MgmtPortRow.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

char const kSite[] = "sw/UlvarethSwSvc";

const uint16_t kEthernet = 0x0200;
const uint16_t kBroadcom = 0x14E4;
const uint16_t kBoardNicId = 0x1656;

// The ports every blade has, each its own peer.
constexpr IfRow kFixedPorts[] = {
    mgmtSwitchPort("7.0", "7.0", "nicmgmt_cpu", 1), mgmtSwitchPort("mgmt", "mgmt", "nicmgmt", 0),
    mgmtSwitchPort("8.0", "8.0", "nicmgmt_int", 1), mgmtSwitchPort("8.1", "8.1", "nicmgmt_dps", 1),
    mgmtSwitchPort("8.2", "8.2", "nicmgmt_lop", 1),
};

// The backplane NICs 1 to 3 and, per slot, the ports they serve: the
// backplane leads each to another slot.
constexpr char const* kBkplaneNics[3] = {"nicmgmt_bp1", "nicmgmt_bp2", "nicmgmt_bp3"};
constexpr char const* kBkplanePorts[4][3] = {
    {"7.2", "7.3", "7.4"},  // slot 1
    {"7.1", "7.3", "7.4"},  // slot 2
    {"7.1", "7.4", "7.2"},  // slot 3
    {"7.1", "7.3", "7.2"},  // slot 4
};

// The CPU's and the backplane NICs are the four functions of two on-board
// Broadcom devices.
struct BoardNic {
    char const* name;
    uint32_t bus;
    uint32_t func;
};
constexpr BoardNic kBoardNics[] = {
    {"nicmgmt_cpu", 10, 0},
    {"nicmgmt_bp1", 10, 1},
    {"nicmgmt_bp2", 12, 0},
    {"nicmgmt_bp3", 12, 1},
};
constexpr NicRow kUnlistedMgmtNics[] = {
    unlistedMgmtNic("nicmgmt"),
    unlistedMgmtNic("nicmgmt_int"),
    unlistedMgmtNic("nicmgmt_dps"),
    unlistedMgmtNic("nicmgmt_lop"),
};

}  // namespace

UlvarethSwSvc::UlvarethSwSvc() : pciDev_(&PciDev::instance()), lop_(&lopCmdDevInstance()) {}

UlvarethSwSvc::~UlvarethSwSvc() = default;

uint16_t UlvarethSwSvc::adjustModid(uint16_t slot, uint16_t modid) {
    return chassisModid(slot, modid, modidsPerSlot_);
}

void UlvarethSwSvc::addMgmt(uint16_t /*devid*/, PciLoc const& /*loc*/, uint16_t rev) {
    // Without a slot the backplane ports have no names: they are left out
    // rather than stored under an empty one.
    char const* const* bkplanePorts = nullptr;
    try {
        const unsigned slot = lop_->getSlotId();
        if (slot < 1 || slot > 4) {
            throw BadParmSvcErr("Unknown slot");
        }
        bkplanePorts = kBkplanePorts[slot - 1];
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true) << "UlvarethSwSvc init failure: " << e.what() << std::endl;
    }

    std::vector<IfRow> ports(std::begin(kFixedPorts), std::end(kFixedPorts));
    if (bkplanePorts != nullptr) {
        for (unsigned i = 0; i < 3; ++i) {
            ports.push_back(mgmtSwitchPort(bkplanePorts[i], bkplanePorts[i], kBkplaneNics[i], 1));
        }
    }
    for (BoardNic const& n : kBoardNics) {
        putNic(pci_, {n.name, n.bus, 0, n.func, kEthernet, kBroadcom, kBoardNicId, rev, 0,
                      Intfc::OWNER_MGMT_SWITCH});
    }
    putNics(pci_, kUnlistedMgmtNics);
    putSwitch(swmap_, {SW_MGMT, 0, 0, Rows<IfRow>(ports.data(), ports.size())});
}

}  // namespace Hal
