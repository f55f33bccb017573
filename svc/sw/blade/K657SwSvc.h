#ifndef HAL_SVC_SW_K657SWSVC_H
#define HAL_SVC_SW_K657SWSVC_H

#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace Hal {

// Building blocks for blades with a 5676 or a third 5675 fabric, a Gastrel
// board with its 5697, an external 5697 front panel, the PMX switch and the
// Wembril or Zorlim mezzanines. No model of the system is built from them:
// a blade would call the ones it needs after the base's own steps.
class K657SwSvc : public ChassisBaseSwSvc {
public:
    ~K657SwSvc() override = 0;

protected:
    // The base's slot and chassis-size detection; builds nothing.
    K657SwSvc();

    // Eight traffic NICs and the two management NICs, by board generation.
    void addP4Nics();
    void addP3Nics();
    void addP2Nics();

    // Each replaces its whole switch.
    void addFab5676();
    void addFab5675();
    void addGastrel5697();
    void addPmx();
    void addExt5697();

    // Fixed edge sets between the fabric, the front panel, the backplane
    // switches, the Gastrel switch and the PMX.
    void addWembril4W4Edges();
    void addWembrilEdges();
    void addZorlimEdges();
    void addGastrelEdges();
};

}  // namespace Hal

#endif
