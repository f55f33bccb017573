#ifndef HAL_SVC_SW_Q612CH4ZA1SWSVC_H
#define HAL_SVC_SW_Q612CH4ZA1SWSVC_H

#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace Hal {

// The Q612 blades: the base's management switch and backplane, host NICs,
// 5675 fabric, 56503 front panel, both 5675 backplane switches and the core
// mesh, with the Wembril mezzanine's wiring between them. The bridge on the
// main (Zembal) board is always bridge 0 and the mezzanine's bridge 1; "/QBRX"
// chooses their fabric ports, or one of them alone.
class Q612ch4Za1SwSvc : public ChassisBaseSwSvc {
public:
    // Builds the whole model. A chassis size that is neither 4 nor 8 or a
    // slot outside the chassis throws BadParmSvcErr; fewer than two bridges
    // leave the model without any.
    Q612ch4Za1SwSvc();
    ~Q612ch4Za1SwSvc() override;

private:
    void activateQBRX();
    void addVTrunk();
    void addWembrilEdges();
    void addBkplaneEdges(bool withSecond);
};

}  // namespace Hal

#endif
