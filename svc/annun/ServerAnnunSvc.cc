/*
 * LED initialisation and ledSet accept any arguments and do nothing.
 */
#include "svc/annun/ServerAnnunSvc.h"

namespace Hal {

ServerAnnunSvc::~ServerAnnunSvc() = default;

void ServerAnnunSvc::ledInit() {}

void ServerAnnunSvc::ledSet(LedFunction&, LedColor&, uint32_t&, uint32_t&, uint32_t&) {}

}  // namespace Hal
