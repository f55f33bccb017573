/*
 * Builds the Zilp service over a mock media port named eth0.
 */
#include "svc/mgmtif/MockMgmtIfSvc.h"

namespace Hal {

MockMgmtIfSvc::MockMgmtIfSvc() : ZilpMgmtIfSvc(new MockMgmtIfMedia("eth0")) {}

MockMgmtIfSvc::~MockMgmtIfSvc() = default;

}  // namespace Hal
