#ifndef HAL_SVC_SW_OSTRAVINSWSVC_H
#define HAL_SVC_SW_OSTRAVINSWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/SwSvcHlprs.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

class LopCmdDev;
class PciDev;

// Base of the switch models of the appliances on the Ostravin board: a
// management switch whose ports are the host's management NICs, the
// BCM56843 switch chip (switch 38) and up to two enhanced bridge FPGAs on the
// chip's HiGig ports. A derived model's constructor hands its Board to
// build(), which runs the steps below in the order addPci, addMgmt,
// addEdges, add56843, activateQBRX and adds the virtual trunk. Nothing is
// programmed: the model is data, complete when the derived constructor
// returns.
class OstravinSwSvc : public SwSvc {
public:
    // What sets one appliance on the board apart: where its switch chip and
    // its CPU's management NIC sit on the PCI bus, the chip's ports and
    // bundles, how many bridges it may use, and its virtual trunk's numbers.
    struct Board {
        uint16_t chipDevid;
        PciLoc chipLoc;
        uint16_t chipRev;
        uint16_t mgmtDevid;
        PciLoc mgmtLoc;
        uint16_t mgmtRev;
        Rows<IfRow> chipPorts;
        Rows<IfBundleRow> bundles;
        int bridges;
        int trunkId;
        int trunkParam2;
        int trunkParam3;
    };

    // Binds the PCI inventory and the LOP command device, each created on
    // first use (a creation error leaves the constructor); builds nothing.
    OstravinSwSvc();
    ~OstravinSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return swmap_; }
    const std::map<std::string, SwEdge>& swedges() const override { return swedges_; }
    const std::map<std::string, PciDevInfo>& pci() const override { return pci_; }

protected:
    // The whole model of `board`, step by step in the board's order; an
    // exception leaves it with what the maps hold so far.
    void build(Board const& board);

    // The switch chip's NIC record "56843", replaced whole when stored before.
    void addPci(uint16_t devid, PciLoc const& loc, uint16_t rev);
    // The management switch (1), replacing any switch 1 whole, and its five
    // NIC records: the CPU's management NIC at `loc`, the others no PCI
    // functions of the host.
    void addMgmt(uint16_t devid, PciLoc const& loc, uint16_t rev);
    // An edge without a peer inside the box for every front port the board
    // wires (the same list on both appliances, so the K665 has edges for
    // ports its chip lacks) and for every management port.
    void addEdges();
    // The switch chip (38) with `ports`, replacing any switch 38 whole, and
    // the bundles over its ports; a bundle stored before under one of their
    // names stays.
    void add56843(Rows<IfRow> ports, Rows<IfBundleRow> bundles);
    // Up to `count` enhanced bridges, fewer when "/QBRX" holds a smaller
    // number, on the chip's HiGig ports, the host's CPUs shared among them.
    // With fewer bridge LBBs on the PCI bus than that, or more than two
    // asked for, it logs why and adds no bridge at all.
    void activateQBRX(int count);

    std::map<SwitchName, Switch> swmap_;
    std::map<std::string, PciDevInfo> pci_;
    std::map<std::string, SwEdge> swedges_;
    // The process's devices; not owned. The LOP device serves the board's
    // other services; the model asks it nothing.
    PciDev const* pciDev_;
    LopCmdDev* lop_;
    SwSvcHlprs hlprs_;
};

}  // namespace Hal

#endif
