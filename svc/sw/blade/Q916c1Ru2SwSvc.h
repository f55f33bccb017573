#ifndef HAL_SVC_SW_Q916C1RU2SWSVC_H
#define HAL_SVC_SW_Q916C1RU2SWSVC_H

#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace Hal {

// The Q916c1Ru2 blade (and the Q852c1Ru2): the base's management switch and
// backplane, host NICs, both 5675 backplane switches and the core mesh, with
// two 56821 chips of its own as fabric and front panel, joined by the Faldun
// mezzanine's wiring. The main (Zembal2) board's bridge always attaches at
// "4.1" and the mezzanine's at "4.2", both published; "/QBRX" chooses which
// is bridge 0.
class Q916c1Ru2SwSvc : public ChassisBaseSwSvc {
public:
    // Builds the whole model. A chassis size that is neither 4 nor 8 or a
    // slot outside the chassis throws BadParmSvcErr; fewer than two bridges
    // leave the model without any.
    Q916c1Ru2SwSvc();
    ~Q916c1Ru2SwSvc() override;

private:
    void activateQBRX();
    void addVTrunk();
    void addExt56821();
    void addFab56821();
    void addBkplaneEdges(bool withSecond);
    void addFaldunEdges();
};

}  // namespace Hal

#endif
