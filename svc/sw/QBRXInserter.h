#ifndef HAL_SVC_SW_QBRXINSERTER_H
#define HAL_SVC_SW_QBRXINSERTER_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwSvcInserters.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Turns the PCI functions of one bridge FPGA into the model's records: an
// interface, a NIC record and edges per XNL engine, a NIC record for the
// LBB. The engine index is kept in the NIC record's `modid`.
struct QBRXInserter {
    // What one bridge looks like.
    struct QBRXInfo {
        uint32_t index = 0;     // bridge number on the box
        int32_t bus = 0;        // PCI bus of its functions
        uint32_t xnlLimit = 0;  // engines that are ordinary interfaces
        uint32_t xnlFound = 0;  // XNL functions found on the bus
        uint32_t bridges = 0;   // bridges sharing the CPUs
        uint32_t dies = 0;      // CPU dies
        std::string uplinkIf;   // switch-chip interface the bridge is cabled to
        SwitchName uplinkSw = SW_NONE;
    };

    // Per-call overrides, each behind its presence flag.
    struct CustomInfo {
        uint8_t hasBase = 0;
        uint16_t base = 0;  // interface number instead of the running one
        uint8_t hasDevindex = 0;
        uint8_t devindex = 0;
        uint8_t hasExtra = 0;
        uint8_t extra = 0;  // offset of overflow engines
        uint8_t hasXnlIndex = 0;
        uint8_t xnlIndex = 0;  // engine index and chip port
        uint8_t hasFlags = 0;
        uint32_t flags = 0;
        uint8_t hasOverflow = 0;
        bool overflow = false;  // engines beyond the limit are still added
    };

    typedef std::map<std::string, PciDevInfo> NicMap;

    Switch* bridgeSwitch;
    QBRXInfo info;
    EdgeInserter edgeIns;
    IfInserter ifIns;
    PciInserter<NicMap> pciIns;
    uint32_t* counter;  // the model's running XNL number
    uint32_t base;      // its value when this bridge started

    QBRXInserter(Switch& sw, QBRXInfo const& bridge, std::map<std::string, SwEdge>& edges, Intfc const& engine,
                 NicMap& nics, uint32_t& running);

    // The engine interfaces' template: an internal HiGig port of the
    // microkernel; addXNL sets the MTU per engine.
    static Intfc engineTemplate();

    // The CPU die that serves the bridge, into the record; always one the box
    // has.
    void assignDie(PciDevInfo& rec) const;
    void addXNL(PciDevInfo const& dev, CustomInfo const& ci);
    void addLBB(PciDevInfo const& dev, CustomInfo const& ci);
    // One function of the bridge, by its device id: the LBB or an XNL; any
    // other function is left out. Its ids go to the NIC template first.
    void add(PciDevInfo const& dev, CustomInfo const& ci);
    // Per-device entry: functions on the bridge's bus by device id.
    void operator()(PciDevInfo const& dev);

    // Sets the NIC template from a bridge function before it is added.
    void takeIds(PciDevInfo const& dev);
};

}  // namespace Hal

#endif
