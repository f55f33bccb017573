/*
 * A console that keeps all of SmiBaudConSvc's rate handling and adds only its own name.
 */
#ifndef HAL_SVC_CON_K88CONSVC_H
#define HAL_SVC_CON_K88CONSVC_H

#include "svc/con/SmiBaudConSvc.h"

namespace Hal {

// The K88.
class K88ConSvc : public SmiBaudConSvc {
public:
    K88ConSvc();
    ~K88ConSvc() override;
};

}  // namespace Hal

#endif
