#ifndef HAL_SVC_SW_NICONLYSTEPS_H
#define HAL_SVC_SW_NICONLYSTEPS_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// The building steps of the boards without a switch chip, whose PMX uses
// the two functions of one NIC. The boards differ only in the NIC records'
// device index and owner.
enum class NicOnlyBoard { K88 = 0, K45 = 1 };

void putNicOnlyMgmt(std::map<SwitchName, Switch>& switches);
void putNicOnlyPmx(std::map<SwitchName, Switch>& switches);
void putNicOnlyPci(std::map<std::string, PciDevInfo>& nics, NicOnlyBoard board);

}  // namespace Hal

#endif
