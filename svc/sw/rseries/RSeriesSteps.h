#ifndef HAL_SVC_SW_RSERIESSTEPS_H
#define HAL_SVC_SW_RSERIESSTEPS_H

#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Building steps that several R-series boards share.

// The PMX switch of the boards whose microkernel has one interface, "0.1",
// on the host NIC "nic0.1" (R612, R78, R42, R97). It replaces a switch 2
// stored before, with all its interfaces.
void putRSeriesPmx(std::map<SwitchName, Switch>& switches);

// The edge from the 5693 chip's host port "4.1" to the PMX interface
// (R42, R97).
void putRSeries5693Uplink(std::map<std::string, SwEdge>& edges);

// The two host NICs at 00:08.0 and 02:07.0 of the R612 and R78.
void putRSeriesHostNics(std::map<std::string, PciDevInfo>& nics);

// The 5695 chip of the two Pendrax boards, which differ only in how many
// front copper ports they have.
enum class PendraxBoard { R363 = 0, R728 = 1 };

void putPendrax5695(std::map<SwitchName, Switch>& switches, PendraxBoard board);

}  // namespace Hal

#endif
