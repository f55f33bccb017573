#ifndef HAL_SVC_SW_CALDRIXSWSVC_H
#define HAL_SVC_SW_CALDRIXSWSVC_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "dev/pci/PciDevNode.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// The base of the appliances on the Caldrix board: a management switch, one
// switch chip and up to four bridge FPGAs found on the PCI bus. A derived
// constructor builds the whole model with the steps below, the management
// switch first and the bridges last. Setting the on-board bridge's HiGig mode
// is the only step that writes to hardware.
class CaldrixSwSvc : public SwSvc {
public:
    // Takes the PCI inventory (an empty source: the process-wide one, made on
    // first use); adds nothing.
    explicit CaldrixSwSvc(PciSource const& pci = PciSource());
    ~CaldrixSwSvc() override;

    const std::map<SwitchName, Switch>& swmap() const override { return switches; }
    const std::map<std::string, SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, PciDevInfo>& pci() const override { return nics; }

    // What a bridge activation state asks for: the calls and the notice that
    // closes them.
    struct QbrxCall {
        bool enhanced;      // addQBRXe, else addQBRX with XNL device id 2
        uint32_t index;     // the bridge's number
        int bus;            // into the buses the model found; -1: searched for
        char const* port;   // on the switch chip
        uint8_t bridges;    // sharing the PMXs
        uint8_t pmxs;       // 0: the box's count
        char const* label;  // its part of the notice, before its bus
    };
    struct QbrxState {
        uint32_t state;
        char const* notice;  // the notice, or its start when the calls add theirs
        Rows<QbrxCall> calls;
    };

protected:
    // Switch 1 with "0.0", "mgmt" and "4.0", and their NIC records; "nic0.0"
    // is the management NIC at `loc`.
    void addMgmt(uint16_t devid, PciLoc const& loc, uint16_t rev);
    // Bridge `index` from its separate PCI functions on `bus` (negative: the
    // bus of the first function of `xnlDevid`), cabled to `port` of `portSw`;
    // its XNLs share `pmxs` (0: the box's count) with the other bridges.
    void addQBRX(uint32_t index, int bus, std::string const& port, SwitchName portSw, uint8_t bridges,
                 uint16_t xnlDevid, uint8_t pmxs);
    // The same for an enhanced bridge shown as one function; a bridge without
    // it is taken as separate functions with XNL device id 5.
    void addQBRXe(uint32_t index, int bus, std::string const& port, SwitchName portSw, uint8_t bridges,
                  uint8_t pmxs);
    // The on-board bridge's LBB function: the first one on a root bus, or null.
    void getOnBoardQBRX(PciDevNode** node) const;
    // Drives output `output` of the HT1100 southbridge.
    void setHT1100GPIO(uint8_t output, uint8_t value);
    // Puts the on-board bridge into HiGig mode when its straps allow it;
    // returns the speed class of the chip port facing it, 5 or 4.
    uint32_t setOnBoardQBRXHiGigSpeed();

    // The activation state from the override file: 1 when there is none or it
    // is above `highest`. Logged under `site`.
    static uint32_t qbrxState(uint32_t highest, char const* site);
    // Makes the calls of the row of `states` for `state`, to ports of `chip`
    // over `buses`, then logs the row's notice under `site`: its text, then
    // each call's label and bus when it names one.
    void activateQbrx(Rows<QbrxState> states, uint32_t state, SwitchName chip,
                      std::vector<uint32_t> const& buses, char const* site);
    // The buses of the bridge functions of `devid`, in the inventory's order
    // (the lowest bus first).
    std::vector<uint32_t> bridgeBuses(uint16_t devid) const;

    std::map<SwitchName, Switch> switches;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, SwEdge> edges;
    PciDev const* inventory;
    // Numbers the XNL interfaces of all bridges in one run.
    uint32_t xnlCounter = 0;

private:
    // Publish count: `pmxs` (0: the box's count) over `bridges`.
    static uint32_t publishCount(uint8_t pmxs, uint8_t bridges);
};

}  // namespace Hal

#endif
