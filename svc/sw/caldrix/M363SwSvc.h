#ifndef HAL_SVC_SW_M363SWSVC_H
#define HAL_SVC_SW_M363SWSVC_H

#include "svc/sw/caldrix/CaldrixSwSvc.h"

namespace Hal {

// Platforms M363 and M728: the M637's chip with four bridge ports, to two
// on-board bridges and two enhanced bridges on mezzanine cards.
class M363SwSvc : public CaldrixSwSvc {
public:
    explicit M363SwSvc(PciSource const& pci = PciSource());
    ~M363SwSvc() override;

protected:
    void add56822();
    void addPci();
    void activateQBRX();
    // The bridges bring their own edges; nothing to add.
    void addEdges();
};

}  // namespace Hal

#endif
