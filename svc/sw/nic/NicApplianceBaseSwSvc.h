#ifndef HAL_SVC_SW_NICAPPLIANCEBASESWSVC_H
#define HAL_SVC_SW_NICAPPLIANCEBASESWSVC_H

#include <cstddef>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// What one appliance whose data ports are host NICs differs in: the
// management NIC's media, how many of the PMX ports it has, and where its
// NICs sit. The rows must outlive the service.
struct NicApplianceRows {
    IfRow mgmt;
    // The first `pmxPorts` of "1.1", "1.2", "1.3", "2.2", "2.1", "2.4", "2.3".
    std::size_t pmxPorts;
    Rows<NicRow> nics;
};

// The appliances without a switch chip whose PMX ports are plain host NICs
// at fixed PCI locations: a management switch of one interface, a PMX
// switch of one interface per NIC, and no edges. Nothing is probed; a NIC
// missing from the hardware keeps its interface and its record.
class NicApplianceBaseSwSvc : public SwSvc {
public:
    ~NicApplianceBaseSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

protected:
    explicit NicApplianceBaseSwSvc(NicApplianceRows const& rows);

    void addMgmt();
    void addPmx();
    void addPci();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;

private:
    NicApplianceRows const* m_p_rows;
};

}  // namespace Hal

#endif
