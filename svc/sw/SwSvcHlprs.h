#ifndef HAL_SVC_SW_SWSVCHLPRS_H
#define HAL_SVC_SW_SWSVCHLPRS_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/IfBundle.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/QBRX.h"
#include "svc/sw/QBRXInserter.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"
#include "svc/sw/VTrunk.h"

namespace Hal {

// One bundle of a model's table: its name, its members separated by blanks,
// and whether they are joined.
struct IfBundleRow {
    char const* name;
    char const* members;
    bool joined;
};

// Building steps that several models share, over the maps of the model that
// builds this object: bridge FPGAs found on the PCI bus, interface bundles
// and the virtual trunk over the microkernel's interfaces.
struct SwSvcHlprs {
    std::map<SwitchName, Switch>* switches;
    std::map<std::string, SwEdge>* edges;
    std::map<std::string, PciDevInfo>* nics;
    std::map<std::string, QBRX>* qbrxs;
    // Running XNL number over all bridges of the model; the model presets it.
    uint32_t xnlCounter = 0;
    // Added to the numbers of overflow engines (low byte); preset likewise.
    uint32_t xnlExtra = 0;
    // Where the bridge functions are listed; empty: the process-wide list.
    PciSource pci;

    SwSvcHlprs(std::map<SwitchName, Switch>& sw, std::map<std::string, SwEdge>& e,
               std::map<std::string, PciDevInfo>& n, std::map<std::string, QBRX>& q,
               PciSource const& source = PciSource())
        : switches(&sw), edges(&e), nics(&n), qbrxs(&q), pci(source) {}

    // The bridge's record, unless one of its name is there already.
    void addQBRXInfo(Switch const& bridge, QBRXInserter::QBRXInfo const& info, PciDevInfo const& lbb);
    // One enhanced bridge from the vendor's functions on `bus` (negative: the
    // bus of the first XNL function anywhere), its CPUs shared by `bridges`
    // bridges; `cpus` 0 or less: the host's count.
    void addQBRXe2(uint32_t index, int32_t bus, std::string const& uplinkIf, SwitchName uplinkSw, uint8_t bridges,
                   uint8_t extraXnls, int32_t cpus);
    // The buses of the enhanced bridges' LBB functions, in inventory order:
    // one entry per bridge the board carries.
    std::vector<uint32_t> enhancedBridgeBuses() const;
    // A bridge cabled to several ports of `chip`: each of `ports` leads to
    // the first engine ("0.1") of bridge `index`, as a link the publication
    // follows. The switch of that bridge need not exist.
    void addBridgePorts(SwitchName chip, std::initializer_list<char const*> ports, uint32_t index);
    // Members split at white space; a bundle of that name already there stays.
    static void addIfBundle(std::map<std::string, IfBundle>& bundles, std::string const& name,
                            std::string const& members, bool joined, IfBundle::Type type);
    // Each row through addIfBundle, all of `type`.
    static void addIfBundles(std::map<std::string, IfBundle>& bundles, Rows<IfBundleRow> rows,
                             IfBundle::Type type);
    // The trunk "default" over the microkernel's interfaces, overflow engines
    // left out, unless it exists.
    void addVTrunk(std::map<std::string, VTrunk>& trunks, int id, int param2, int param3);
};

}  // namespace Hal

#endif
