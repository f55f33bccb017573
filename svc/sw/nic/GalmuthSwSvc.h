#ifndef HAL_SVC_SW_GALMUTHSWSVC_H
#define HAL_SVC_SW_GALMUTHSWSVC_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "dev/lop/MkLopCmdDev.h"
#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/SwSvcInserters.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Platforms R549 and R385: no switch chip. The model lists the host's Intel
// NICs, each physical function with the virtual functions it was set to
// have, and the management interfaces. Nothing is programmed.
class GalmuthSwSvc : public SwSvc {
public:
    // Where the LOP command device comes from; empty for the process-wide
    // one. The model holds it without using it.
    using LopSource = std::function<MkLopCmdDev<1040>&()>;

    explicit GalmuthSwSvc(PciSource const& pci = PciSource(), LopSource const& lop = LopSource());
    ~GalmuthSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    // The physical functions of one Intel device id, named `prefix` and a
    // running number, each followed by its virtual functions.
    void populatePf(Switch& sw, IfInserter& ifs, PciInserter<std::map<std::string, PciDevInfo>>& pcis,
                    uint16_t devid, std::string const& prefix);
    // The virtual functions of the physical function at `pf`, named "0."
    // and a number that runs on across all physical functions.
    void populateVf(Switch& sw, uint16_t vendor, std::string const& pfIf, int speedClass, PciLoc const& pf);
    void populateMgmt();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev const* pci_;
    uint16_t vf_count_ = 0;
    uint16_t pf_count_ = 0;
    MkLopCmdDev<1040>* lop_;
};

}  // namespace Hal

#endif
