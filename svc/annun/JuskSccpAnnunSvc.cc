/*
 * Defines only the destructor; all behaviour comes from ServerAnnunSvc.
 */
#include "svc/annun/JuskSccpAnnunSvc.h"

namespace Hal {

JuskSccpAnnunSvc::~JuskSccpAnnunSvc() = default;

}  // namespace Hal
