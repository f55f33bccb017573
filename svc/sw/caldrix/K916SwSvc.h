#ifndef HAL_SVC_SW_K916SWSVC_H
#define HAL_SVC_SW_K916SWSVC_H

#include "svc/sw/caldrix/CaldrixSwSvc.h"

namespace Hal {

// Platform K916: the K651's BCM56514 with two HiGig ports, "4.1" to an
// enhanced bridge on a mezzanine card and "4.2" to the on-board bridge. The
// override file chooses which bridges the model holds.
class K916SwSvc : public CaldrixSwSvc {
public:
    explicit K916SwSvc(PciSource const& pci = PciSource());
    ~K916SwSvc() override;

protected:
    void add56514();
    void addPci();
    void activateQBRX();
    // The bridges bring their own edges; nothing to add.
    void addEdges();

    SwitchName chipSw;
};

}  // namespace Hal

#endif
