// The platforms of the LOP's management switch: each a table of interfaces
// over SaskelMgmtIfSvc.
#include <exception>
#include <ostream>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/mgmtif/SaskelMgmtIfSvc.h"

namespace Hal {

namespace {

// Switch ports: MIB page 0x20 + port, PHY page 0x10 + port; port 8 has no PHY.
const _UlvIfcs_t kGalmuthIfcs[] = {
    {"7.0", "eth0", 0x00, 0, 0x00, 1},
    {"mgmt", "eth0", 0x24, 4, 0x14, 0},
    {"8.0", "eth0", 0x20, 0, 0x10, 0},
    {"8.1", "eth0", 0x28, 8, 0x00, 0},
};

const _UlvIfcs_t kOstravinIfcs[] = {
    {"7.0", "eth0", 0x00, 0, 0x00, 1}, {"mgmt", "eth0", 0x20, 0, 0x10, 0}, {"8.0", "eth0", 0x21, 1, 0x11, 0},
    {"8.1", "eth0", 0x25, 5, 0x15, 0}, {"8.2", "eth0", 0x28, 8, 0x00, 0},
};

// "7.x": the host NICs' names depend on the blade's slot (kUlvarethSlots).
const _UlvIfcs_t kUlvarethIfcs[] = {
    {"7.x", "eth0", 0, 0, 0, 1},       {"7.x", "mgmt_bp_a", 0, 0, 0, 1},   {"7.x", "mgmt_bp_b", 0, 0, 0, 1},
    {"7.x", "mgmt_bp_c", 0, 0, 0, 1},  {"mgmt", "eth0", 0x20, 0, 0x10, 0}, {"8.0", "eth0", 0x21, 1, 0x11, 0},
    {"8.1", "eth0", 0x25, 5, 0x15, 0}, {"8.2", "eth0", 0x28, 8, 0x00, 0},
};

// The names of the host NICs (eth0, mgmt_bp_a, mgmt_bp_b, mgmt_bp_c) in
// each slot: the switch model names the backplane links the same way.
struct SlotNames {
    unsigned slot;
    const char* names[4];
};
const SlotNames kUlvarethSlots[] = {
    {1, {"7.0", "7.2", "7.3", "7.4"}},
    {2, {"7.0", "7.1", "7.3", "7.4"}},
    {3, {"7.0", "7.1", "7.4", "7.2"}},
    {4, {"7.0", "7.1", "7.3", "7.2"}},
};

}  // namespace

GalmuthMgmtIfSvc::GalmuthMgmtIfSvc() : GalmuthMgmtIfSvc(lopCmdDevInstance()) {}

GalmuthMgmtIfSvc::GalmuthMgmtIfSvc(LopCmdDev& lop) : SaskelMgmtIfSvc(lop) {
    addInterfaces(kGalmuthIfcs);
}

GalmuthMgmtIfSvc::~GalmuthMgmtIfSvc() = default;

const std::string& GalmuthMgmtIfSvc::getKernelMgmtDeviceName() const {
    return BaseMgmtIfSvc::getKernelMgmtDeviceName();
}

OstravinMgmtIfSvc::OstravinMgmtIfSvc() : OstravinMgmtIfSvc(lopCmdDevInstance()) {}

OstravinMgmtIfSvc::OstravinMgmtIfSvc(LopCmdDev& lop) : SaskelMgmtIfSvc(lop) {
    addInterfaces(kOstravinIfcs);
}

OstravinMgmtIfSvc::~OstravinMgmtIfSvc() = default;

UlvarethMgmtIfSvc::UlvarethMgmtIfSvc() : UlvarethMgmtIfSvc(lopCmdDevInstance()) {}

UlvarethMgmtIfSvc::UlvarethMgmtIfSvc(LopCmdDev& lop) : SaskelMgmtIfSvc(lop) {
    load(lop);
}

UlvarethMgmtIfSvc::~UlvarethMgmtIfSvc() = default;

void UlvarethMgmtIfSvc::load(LopCmdDev& lop) {
    try {
        unsigned slot = lop.getSlotId();
        const SlotNames* names = nullptr;
        for (const SlotNames& s : kUlvarethSlots) {
            if (s.slot == slot) {
                names = &s;
            }
        }
        if (names == nullptr) {
            throw BadParmSvcErr("Unknown slot");
        }
        for (std::size_t i = 0; i < sizeof kUlvarethIfcs / sizeof kUlvarethIfcs[0]; ++i) {
            _UlvIfcs_t rec = kUlvarethIfcs[i];
            if (rec.localNic == 1 && i < 4) {
                rec.name = names->names[i];
            }
            addInterface(rec, static_cast<int>(i));
        }
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, "mgmtif/UlvarethMgmtIfSvc", __LINE__, true)
            << "UlvarethMgmtIfSvc init failure: " << e.what() << std::endl;
    }
}

}  // namespace Hal
