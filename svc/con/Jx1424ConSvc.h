/*
 * A console that keeps all of SmiBaudConSvc's rate handling and adds only its own name.
 */
#ifndef HAL_SVC_CON_JX1424CONSVC_H
#define HAL_SVC_CON_JX1424CONSVC_H

#include "svc/con/SmiBaudConSvc.h"

namespace Hal {

// The K45.
class Jx1424ConSvc : public SmiBaudConSvc {
public:
    Jx1424ConSvc();
    ~Jx1424ConSvc() override;
};

}  // namespace Hal

#endif
