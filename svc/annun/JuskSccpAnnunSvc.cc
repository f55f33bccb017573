#include "svc/annun/JuskSccpAnnunSvc.h"

namespace Hal {

JuskSccpAnnunSvc::~JuskSccpAnnunSvc() = default;

void JuskSccpAnnunSvc::ledInit() {}

void JuskSccpAnnunSvc::ledSet(LedFunction&, LedColor&, uint32_t&, uint32_t&, uint32_t&) {}

}  // namespace Hal
