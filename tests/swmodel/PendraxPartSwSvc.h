#ifndef HAL_TESTS_SWMODEL_PENDRAXPARTSWSVC_H
#define HAL_TESTS_SWMODEL_PENDRAXPARTSWSVC_H

#include "svc/sw/appliance/PendraxSwSvc.h"

namespace HalTest {

// The Pendrax part of a derived model: the base's steps in the order the
// derived models run them, without a 5695 switch of their own.
class PendraxPartSwSvc : public Hal::PendraxSwSvc {
public:
    PendraxPartSwSvc() {
        addMgmt();
        addPmx();
        addEdges();
        addPci();
    }
};

}  // namespace HalTest

#endif
