#ifndef HAL_SVC_SW_K55SWSVC_H
#define HAL_SVC_SW_K55SWSVC_H

#include "svc/sw/ormkil/BaseJormSwSvc.h"

namespace Hal {

// Platform K55 on the S2721 board: two PMX interfaces on the two functions
// of one NIC, each facing its own hidden chip port.
class K55SwSvc : public BaseJormSwSvc {
public:
    K55SwSvc();
    ~K55SwSvc() override;

protected:
    // Replaces the base's PMX switch whole.
    void addPmx();
    void modEdges();
    void mod5693_1();
    void modPci();
};

}  // namespace Hal

#endif
