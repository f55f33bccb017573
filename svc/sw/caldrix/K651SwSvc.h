#ifndef HAL_SVC_SW_K651SWSVC_H
#define HAL_SVC_SW_K651SWSVC_H

#include "svc/sw/caldrix/CaldrixSwSvc.h"

namespace Hal {

// Platform K651: a BCM56514 with two 10-gigabit ports more than the K586's
// chip, and its HiGig port's speed set through the on-board bridge.
class K651SwSvc : public CaldrixSwSvc {
public:
    explicit K651SwSvc(PciSource const& pci = PciSource());
    ~K651SwSvc() override;

protected:
    void addEdges();
    void add56514();
    void addPci();
    void activateQBRX();

    SwitchName chipSw;
};

}  // namespace Hal

#endif
