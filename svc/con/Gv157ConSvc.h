/*
 * A console that keeps all of SmiBaudConSvc's rate handling and adds only its own name.
 */
#ifndef HAL_SVC_CON_GV157CONSVC_H
#define HAL_SVC_CON_GV157CONSVC_H

#include "svc/con/SmiBaudConSvc.h"

namespace Hal {

// The K612.
class Gv157ConSvc : public SmiBaudConSvc {
public:
    Gv157ConSvc();
    ~Gv157ConSvc() override;
};

}  // namespace Hal

#endif
