#ifndef HAL_SVC_SW_SWMODELROWS_H
#define HAL_SVC_SW_SWMODELROWS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"
#include "svc/sw/VTrunk.h"

namespace Hal {

// A model is written as constant tables of the records below, one row per
// interface, edge or NIC, each row holding the record as the model ends up
// with it. The put functions run the rows through the inserters, so a table
// of a derived model follows the same repeated-name rules as the base's calls.

// One interface. `enabled` is always 1 and `ifIndex` always 0, so they have
// no column; the rarely set fields come last and may be left out.
struct IfRow {
    char const* name;
    char const* peer;
    char const* device;
    uint16_t chipPort;
    uint8_t hidden;
    uint8_t primary;
    uint32_t portIndex;
    uint32_t mediaType;
    uint32_t speed;
    uint32_t owner;
    uint32_t role;
    uint8_t zivo;
    uint8_t zivoAccel;
    uint8_t comboPort;
    uint8_t frontPanel;
    uint8_t portFlag;
    uint32_t mtu = 1500;
    uint32_t altSpeed = 0;
    uint8_t backplane = 0;
    uint8_t internal = 0;
};

// One edge, in field order; a plain link needs only the first four columns.
struct EdgeRow {
    char const* localIf;
    SwitchName localSw;
    char const* remoteIf;
    SwitchName remoteSw;
    SwSvc::SwType type = SwSvc::EDGE_PLAIN;
    uint8_t localSlot = 0;
    uint8_t remoteSlot = 0;
    uint8_t shadow = 0;
};

// One NIC or chip record; every field not named here is 0.
struct NicRow {
    char const* name;
    uint32_t bus;
    uint32_t slot;
    uint32_t func;
    uint16_t devclass;
    uint16_t vendor;
    uint16_t devid;
    uint16_t rev;
    uint8_t devindex;
    uint16_t owner;
    uint32_t flags = 0;
    uint32_t bandwidth_factor = 1;
};

// A view of a constant table, so that tables of different lengths fit one
// record.
template <class T>
class Rows {
public:
    constexpr Rows() : m_p_first(nullptr), m_count(0) {}
    template <std::size_t N>
    constexpr Rows(T const (&table)[N]) : m_p_first(table), m_count(N) {}  // a table converts implicitly
    // The first `count` rows from `first`: part of a table, or rows a step
    // makes from its arguments.
    constexpr Rows(T const* first, std::size_t count) : m_p_first(first), m_count(count) {}

    constexpr T const* begin() const { return m_p_first; }
    constexpr T const* end() const { return m_p_first + m_count; }
    constexpr std::size_t size() const { return m_count; }

private:
    T const* m_p_first;
    std::size_t m_count;
};

// One member of a fixed virtual trunk.
struct VTrunkMbrRow {
    char const* name;
    uint8_t master;
    uint8_t flag;
};

// One switch and its interface table.
struct SwitchRow {
    SwitchName name;
    uint32_t fabric;
    uint16_t modid;
    Rows<IfRow> intfcs;
};

// Whether the rows' chip ports are given after the rows are inserted. A step
// that only resets interfaces from a template skips the pass: an interface
// stored before keeps its chip port, a new one takes the row's.
enum class PortPass { Run, Skip };

// Inserts the rows' interfaces one call each, then gives their chip ports in
// a port-table pass.
void putIntfcs(std::map<std::string, Intfc>& intfcs, Rows<IfRow> rows, PortPass pass = PortPass::Run);

// Builds the switch on its own and then stores it whole, replacing any switch
// of that name with all its interfaces.
void putSwitch(std::map<SwitchName, Switch>& switches, SwitchRow const& row);

// Inserts the rows into the interfaces of the switch stored under `name`, as
// a step that extends a base model's switch does: its other interfaces and
// fields stay. An absent switch is first stored empty under that name.
void putIntfcs(std::map<SwitchName, Switch>& switches, SwitchName name, Rows<IfRow> rows,
               PortPass pass = PortPass::Run);

void putEdges(std::map<std::string, SwEdge>& edges, Rows<EdgeRow> rows);

// A virtual trunk whose members are fixed; a trunk stored before under its
// name stays as it is.
struct VTrunkRow {
    uint16_t id;
    char const* name;
    uint16_t vlan;
    uint32_t mode;
    uint16_t param2;
    uint16_t param3;
    Rows<VTrunkMbrRow> members;
};
void putVTrunk(std::map<std::string, VTrunk>& trunks, VTrunkRow const& row);

// A repeated NIC name is replaced whole.
void putNics(std::map<std::string, PciDevInfo>& nics, Rows<NicRow> rows);
void putNic(std::map<std::string, PciDevInfo>& nics, NicRow const& row);

}  // namespace Hal

#endif
