#ifndef HAL_SVC_SW_R651SWSVC_H
#define HAL_SVC_SW_R651SWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Platform R651: a 5695 chip whose 10 Gb/s port "4.1" leads to an enhanced
// bridge FPGA, whose engines are the PMX interfaces. The model has no PMX
// switch of its own; the bridge shows as switch 26 with its engines, and
// not in qbrxmap(). Without the bridge the model lacks that part.
class R651SwSvc : public SwSvc {
public:
    explicit R651SwSvc(PciSource const& pci = PciSource());
    ~R651SwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    void addMgmt();
    void addEdges();
    void add5695();
    void addPci();
    // One engine per running microkernel, at most four. The bridge's
    // loop-back and engine functions are taken to sit at devices 1 to 5 of
    // the FPGA's own bus and function; they are not looked up.
    void addQBRX();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev const* inventory;
    uint32_t xnlCount = 0;  // engines added so far; names the next one
};

}  // namespace Hal

#endif
