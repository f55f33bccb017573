#ifndef HAL_TESTS_SWMODEL_NICPORTBOXES_H
#define HAL_TESTS_SWMODEL_NICPORTBOXES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Inventory.h"
#include "PciFixture.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/sw/nic/GalmuthSwSvc.h"
#include "svc/sw/nic/VirtSwSvc.h"

namespace HalTest {

constexpr uint16_t kIntelVendor = 0x8086;
constexpr uint16_t kEthernetClass = 0x0200;
// Where a physical function's SR-IOV capability sits: the list's second
// entry, after an advanced-error-reporting capability at 0x100.
constexpr uint16_t kSrIovAt = 0x160;

// One physical function of a Galmuth box and the SR-IOV settings it
// shows; without `sriov` its extended list is empty.
struct GalmuthPf {
    PciFn fn;
    uint16_t numVfs = 0;
    uint16_t vfOffset = 0;
    uint16_t vfStride = 0;
    uint16_t vfDevid = 0;
    bool sriov = true;
};

// What a Galmuth model reads: its physical functions (4096-byte
// configuration files) and other PCI functions.
struct GalmuthBox {
    std::vector<GalmuthPf> pfs;
    std::vector<PciFn> others;
};

inline GalmuthPf galmuthPf(uint8_t bus, uint8_t slot, uint8_t func, uint16_t devid, uint16_t numVfs,
                           uint16_t vfDevid) {
    GalmuthPf pf;
    pf.fn = {bus, slot, func, kIntelVendor, devid, kEthernetClass, 1};
    pf.numVfs = numVfs;
    pf.vfOffset = 0x80;
    pf.vfStride = 2;
    pf.vfDevid = vfDevid;
    return pf;
}

// The box of the golden dump: two 1-gigabit functions at 03:00.0 and
// 03:00.1, a 10-gigabit one at 05:00.0, seven virtual functions each, and
// the management CPU's NIC found at its function 1.
inline GalmuthBox galmuthSevenVfs() {
    return {{galmuthPf(3, 0, 0, 0x1521, 7, 0x1520), galmuthPf(3, 0, 1, 0x1521, 7, 0x1520),
             galmuthPf(5, 0, 0, 0x10FB, 7, 0x10ED)},
            {{2, 0, 1, kIntelVendor, 0x0438, kEthernetClass, 3}}};
}

// The fixture tree and the LOP device a Galmuth model is built on, kept
// while the model lives.
struct GalmuthParts {
    Inventory inv;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;

    explicit GalmuthParts(GalmuthBox const& box) {
        for (GalmuthPf const& pf : box.pfs) {
            PciFunction& f = inv.fx.add(pf.fn).extended();
            if (pf.sriov) {
                f.extCaps({{0x100, 0x0001, 1}, {kSrIovAt, 0x0010, 1}})
                    .sriov(kSrIovAt, pf.numVfs, pf.vfOffset, pf.vfStride, pf.vfDevid);
            }
        }
        for (PciFn const& f : box.others) {
            inv.fx.add(f);
        }
        // The LOP client binds its socket in the fixture's run directory.
        inv.root.write("/var/run/.keep", "");
        lop = std::make_unique<Hal::MkLopCmdDev<1040>>();
    }
};

// A Galmuth model with the box it was built on.
class GalmuthOnBox : private GalmuthParts, public Hal::GalmuthSwSvc {
public:
    explicit GalmuthOnBox(GalmuthBox const& box)
        : GalmuthParts(box), Hal::GalmuthSwSvc(inv.source(), [this]() -> Hal::MkLopCmdDev<1040>& {
              return *lop;
          }) {}

    Hal::MkLopCmdDev<1040> const* heldLop() const { return lop_; }
    Hal::MkLopCmdDev<1040> const* boxLop() const { return lop.get(); }
};

inline std::unique_ptr<Hal::SwSvc> galmuthGolden() {
    return std::make_unique<GalmuthOnBox>(galmuthSevenVfs());
}

// What a virtual appliance's model reads: its PCI functions and which
// "/sys/class/net/eth<n>" exist.
struct VirtBox {
    std::vector<PciFn> pci;
    std::vector<unsigned> eths;
};

// The model, built while the box's fixture tree is there; it reads nothing
// afterwards.
inline std::unique_ptr<Hal::VirtSwSvc> buildVirt(VirtBox const& box) {
    Inventory inv;
    for (PciFn const& f : box.pci) {
        inv.fx.add(f);
    }
    for (unsigned n : box.eths) {
        inv.root.write("/sys/class/net/eth" + std::to_string(n) + "/ifindex", std::to_string(n + 2) + "\n");
    }
    return std::make_unique<Hal::VirtSwSvc>(inv.source());
}

constexpr uint16_t kVirtioVendor = 0x1AF4;

inline PciFn virtioNic(uint8_t bus, uint8_t slot, uint8_t func = 0) {
    return {bus, slot, func, kVirtioVendor, 0x1000, kEthernetClass, 1};
}

// The virtual appliance of the golden dump: two virtio NICs and an AMD one,
// with eth0 and eth1 that the PCI NICs make unused.
inline std::unique_ptr<Hal::SwSvc> virtGolden() {
    return buildVirt(
        {{virtioNic(0, 3, 2), virtioNic(0, 4), {0, 5, 0, 0x1022, 0x2000, kEthernetClass, 0x10}}, {0, 1}});
}

}  // namespace HalTest

#endif
