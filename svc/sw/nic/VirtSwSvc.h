#ifndef HAL_SVC_SW_VIRTSWSVC_H
#define HAL_SVC_SW_VIRTSWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Platform Y612, the virtual appliance: its NICs are the hypervisor's. They
// are found by PCI vendor in the inventory or, when no PCI NIC serves the
// PMX, as the kernel's eth1, eth2, ... (eth0 stands for the management NIC
// when no PCI one does). Built once; NICs added to the guest later are not
// seen. The model has no edges.
class VirtSwSvc : public SwSvc {
public:
    // The slot of eth0's pseudo NIC; eth n's is this plus n.
    static constexpr uint32_t NORV_PSEUDO_SLOT = 246;

    explicit VirtSwSvc(PciSource const& pci = PciSource());
    ~VirtSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

    // By vendor alone: the hypervisors' NICs serve either way, the emulated
    // ones of real makers only as the management NIC.
    bool isMgmtNic(PciDevInfo const& dev) const;
    bool isPmxNic(PciDevInfo const& dev) const;
    // Whether "/sys/class/net/eth<n>" can be opened for reading.
    bool netFileExists(unsigned n) const;
    // The first of "<unit>.1" to "<unit>.32" that `sw` does not have, or an
    // empty name (with a warning) when all are taken.
    std::string findAvailIfc(Switch const& sw, unsigned unit) const;

protected:
    void addNics(Switch& sw);
    void addMgmt();
    void addPmx();
    // Nothing: the NIC records are made with the interfaces.
    void addPci();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev const* pci_;
};

}  // namespace Hal

#endif
