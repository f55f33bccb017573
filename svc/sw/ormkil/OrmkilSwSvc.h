#ifndef HAL_SVC_SW_ORMKILSWSVC_H
#define HAL_SVC_SW_ORMKILSWSVC_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Base of the boards on which the host reaches its management port through a
// small management switch. It holds the switch and NIC maps; each derived
// class adds its own edge map and returns the three maps.
class OrmkilSwSvc : public SwSvc {
public:
    OrmkilSwSvc() = default;
    ~OrmkilSwSvc() override;

protected:
    // The management switch and the two host NICs behind it. Writes the maps
    // directly, never through the accessors, so a derived constructor may call
    // it. Records already stored under its keys are replaced whole.
    void addMgmt();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
};

}  // namespace Hal

#endif
