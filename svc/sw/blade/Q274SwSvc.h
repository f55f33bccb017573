#ifndef HAL_SVC_SW_Q274SWSVC_H
#define HAL_SVC_SW_Q274SWSVC_H

#include "svc/sw/SwSvcHlprs.h"
#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace Hal {

class PlatformSvc;
struct Intfc;

// The Q274 blade (and the Q709): the base's management switch, management
// backplane and core mesh, with a 56844 switch of its own towards the front
// panel and the bridges and a 56745 switch that carries both halves of the
// mesh. Its enhanced bridge FPGAs hang off the 56844's ports "4.1" to "4.6";
// "/QBRX" publishes none, one or both. The blade's switches take six module
// ids a slot, for every chassis model in the process.
class Q274SwSvc : public ChassisBaseSwSvc {
public:
    // Builds the whole model. A chassis size that is neither 4 nor 8 or a
    // slot outside the chassis throws BadParmSvcErr; fewer than two enhanced
    // bridges leave the model without any.
    Q274SwSvc();
    ~Q274SwSvc() override;

    // The mesh ports run at the chassis's backplane speed, which only the
    // platform knows: the interface is published at that speed instead.
    void setMaxMediaSpeed(PlatformSvc& platform, Intfc& intfc) override;

private:
    void activateQBRX();
    void addEdges();
    void addBkplane56745();
    void addBkplaneEdges(bool withSecond);
    void addExt56844();

    SwSvcHlprs hlprs_;
};

}  // namespace Hal

#endif
