#ifndef HAL_SVC_SW_K586SWSVC_H
#define HAL_SVC_SW_K586SWSVC_H

#include "svc/sw/caldrix/CaldrixSwSvc.h"

namespace Hal {

// Platform K586: a BCM56512 whose HiGig port "4.1" faces the on-board bridge
// at a fixed speed.
class K586SwSvc : public CaldrixSwSvc {
public:
    explicit K586SwSvc(PciSource const& pci = PciSource());
    ~K586SwSvc() override;

protected:
    void addEdges();
    void add56512();
    void addPci();
    void activateQBRX();

    SwitchName chipSw;
};

}  // namespace Hal

#endif
