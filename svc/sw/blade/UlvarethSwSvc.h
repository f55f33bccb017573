#ifndef HAL_SVC_SW_ULVARETHSWSVC_H
#define HAL_SVC_SW_ULVARETHSWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

class LopCmdDev;
class PciDev;

// Base of the switch models of the Ulvareth blades (slots 1 to 4 of a
// chassis). It builds nothing itself: a derived model's constructor calls
// addMgmt first, then adds its own switches, edges, NICs, bridges and trunk
// to the maps below. Nothing is programmed.
class UlvarethSwSvc : public SwSvc {
public:
    // Binds the PCI inventory and the LOP command device, each created on
    // first use (a creation error leaves the constructor); asks neither.
    UlvarethSwSvc();
    ~UlvarethSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return swmap_; }
    const std::map<std::string, SwEdge>& swedges() const override { return swedges_; }
    const std::map<std::string, PciDevInfo>& pci() const override { return pci_; }

    // The chassis-wide module id of a switch of the blade in `slot`: each
    // slot owns modidsPerSlot_ ids. Module id 0 and slot 0 (slot unknown)
    // are never shifted; the sum wraps to 16 bits.
    uint16_t adjustModid(uint16_t slot, uint16_t modid) override;

    static constexpr uint32_t modidsPerSlot_ = 4;

protected:
    // The management switch (1), replacing any switch 1 whole, and the
    // eight management NICs behind it. The blade's slot, asked of the LOP,
    // names the three backplane ports; when the LOP gives no slot of 1 to 4
    // the error is logged and the switch is built without them. The CPU's
    // and the backplane NICs are the board's own: `rev` is their revision,
    // while the device id and location given are not read.
    void addMgmt(uint16_t devid, PciLoc const& loc, uint16_t rev);

    std::map<SwitchName, Switch> swmap_;
    std::map<std::string, PciDevInfo> pci_;
    std::map<std::string, SwEdge> swedges_;
    // The process's devices; not owned.
    PciDev const* pciDev_;
    LopCmdDev* lop_;
};

}  // namespace Hal

#endif
