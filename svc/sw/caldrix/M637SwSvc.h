#ifndef HAL_SVC_SW_M637SWSVC_H
#define HAL_SVC_SW_M637SWSVC_H

#include "svc/sw/caldrix/CaldrixSwSvc.h"

namespace Hal {

// Platform M637: a BCM56822 with ten front ports and two ports to the two
// on-board bridges; the override file chooses which bridges the model holds.
class M637SwSvc : public CaldrixSwSvc {
public:
    explicit M637SwSvc(PciSource const& pci = PciSource());
    ~M637SwSvc() override;

protected:
    void add56822();
    void addPci();
    void activateQBRX();
    // The bridges bring their own edges; nothing to add.
    void addEdges();
};

}  // namespace Hal

#endif
