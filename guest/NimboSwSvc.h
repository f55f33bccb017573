#ifndef HAL_GUEST_NIMBOSWSVC_H
#define HAL_GUEST_NIMBOSWSVC_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "guest/NimboHalCfg.h"
#include "svc/sw/QBRXInserter.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

class NimboVlanCfgMgr;

// The switch model of a virtual guest (Y637). The guest sees its management
// NIC (vendor 0x1022) and the XNL engines of its host's bridge FPGA, which
// the host passes through with a VLBB function (0xB7B7:0xF111) on their bus.
// Which engine serves which interface, which is the master, the bridge's
// module id and the guest's virtual trunk come from the guest configuration
// (NimboHalCfg), which this model joins with the devices: switch 1 with
// "mgmt" and "nicmgmt"; switch 26 with an interface "0.<ifnum>", its NIC and
// edges per configured engine; the trunk named after the guest.
//
// Built once, by the constructor; a later re-reading of the configuration
// does not change it. VLAN queries are live: vlanInfos reads the host's
// segment each time, through the guest's VLAN manager (MkNimboCfgMgr).
class NimboSwSvc : public SwSvc {
public:
    // Takes the PCI inventory, the guest configuration and the VLAN manager
    // (creating each on first use) and builds the model. A missing bridge
    // configuration is logged and leaves the bridge out; errors of the
    // inventory, the processor list and the singletons pass out.
    NimboSwSvc();
    ~NimboSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }
    // The host's VLANs, by the VLAN manager; `refresh` reads the segment
    // even when its stamp is unchanged.
    void vlanInfos(NimboVlanInfos& infos, bool refresh) override;

protected:
    // Switch 1, its "mgmt" interface and the first NIC of vendor 0x1022 as
    // "nicmgmt".
    void addMgmt();
    // Switch 26 with the configured engines, their NICs and edges, and the
    // guest's virtual trunk.
    void addQBRX();

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev* pci_;
    uint32_t xnlCounter_ = 0;
    NimboHalCfg* cfg_;
    NimboVlanCfgMgr* vlanMgr_;

private:
    // One pass over the engines of one kind, consuming configuration
    // entries from `entry` on; stores the pass's trunk unless one of the
    // guest's name is there already.
    void addXNLs(PciDev::Range devs, std::size_t& entry, NimboHalCfg::Qbrx const& qbrx,
                 NimboHalCfg::VTrunk const& trunk, QBRXInserter& ins, uint16_t basePU);
};

}  // namespace Hal

#endif
