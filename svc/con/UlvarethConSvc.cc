/*
 * Ties the rate console service to a LOP command device and reports a reply of the wrong size by
 * throwing UlvarethConSvcPktErr.
 */
#include "svc/con/UlvarethConSvc.h"

#include "dev/lop/MkLopCmdDev.h"

namespace Hal {

char const ulvarethConSvc[] = "UlvarethConsole Service";
char const ulvarethConSvcBadPkt[] = "UlvarethConSvc Pkt Error: ";

namespace {

char const kSite[] = "svc/con/UlvarethConSvc";

}  // namespace

// Delegates to the device constructor with the process-wide instance.
UlvarethConSvc::UlvarethConSvc() : UlvarethConSvc(lopCmdDevInstance()) {}

UlvarethConSvc::UlvarethConSvc(LopCmdDev& dev) : LopBaudConSvc(dev, kSite) {}

UlvarethConSvc::~UlvarethConSvc() = default;

void UlvarethConSvc::badPacket() {
    throw UlvarethConSvcPktErr("bad packet size.");
}

}  // namespace Hal
