#ifndef HAL_SVC_SW_SWSVC_H
#define HAL_SVC_SW_SWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "guest/NimboVlanRec.h"
#include "svc/sw/IfBundle.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/QBRX.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"
#include "svc/sw/VTrunk.h"

namespace Hal {

class PlatformSvc;
struct SwEdge;

// The platform's data-path topology. A derived class fills every map once, in
// its constructor; afterwards the model is read-only and may be read from any
// thread without a lock.
class SwSvc {
public:
    // Kinds of link between two interfaces.
    enum SwType { EDGE_PLAIN = 0, EDGE_LINK = 1, EDGE_QBRX = 2, EDGE_SHADOW_UPLINK = 3 };

    // The VLAN configuration a virtual guest receives from its host.
    struct NimboVlanInfos {
        enum Status {
            STATUS_NONE = 0,       // the platform has no host VLANs
            STATUS_REFRESHED = 1,  // read: `version` and `vlans` replaced
            STATUS_UNCHANGED = 2,  // the host has not written since the last read
            STATUS_SVC_ERR = 3,    // a service error (the segment's query or copy)
            STATUS_OTHER_ERR = 4   // any other exception
        };
        uint32_t status = STATUS_NONE;
        uint16_t version = 0;
        std::map<std::string, NimboVlanRec> vlans;
    };

    virtual const std::map<SwitchName, Switch>& swmap() const = 0;
    virtual const std::map<std::string, SwEdge>& swedges() const = 0;
    virtual const std::map<std::string, PciDevInfo>& pci() const = 0;
    virtual const std::map<std::string, VTrunk>& vtrunkmap() const;
    virtual const std::map<std::string, IfBundle>& ifbundlemap() const;
    virtual const std::map<std::string, QBRX>& qbrxmap() const;
    // Only a virtual guest has VLANs from its host; everyone else reports none.
    virtual void vlanInfos(NimboVlanInfos& out, bool refresh);
    virtual uint16_t adjustModid(uint16_t slot, uint16_t modid);
    virtual void setMaxMediaSpeed(PlatformSvc& platform, Intfc& intfc);
    virtual ~SwSvc();

protected:
    std::map<std::string, VTrunk> vtrunks;
    std::map<std::string, IfBundle> ifbundles;
    std::map<std::string, QBRX> qbrxs;
};

}  // namespace Hal

#include "svc/sw/SwEdge.h"

#endif
