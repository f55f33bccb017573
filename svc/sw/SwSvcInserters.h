#ifndef HAL_SVC_SW_SWSVCINSERTERS_H
#define HAL_SVC_SW_SWSVCINSERTERS_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/IfPort.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// Adds interfaces to one switch's interface map from a template that the
// model changes between calls. A repeated name is reset to the current
// template but keeps its chip port, so a derived model can rewrite a base
// model's interface without losing what the port table gave it.
struct IfInserter {
    std::map<std::string, Intfc>* target;
    Intfc tmpl;

    explicit IfInserter(std::map<std::string, Intfc>& intfcs, Intfc const& start = Intfc())
        : target(&intfcs), tmpl(start) {}

    // An empty peer leaves the template's. The reference stays valid for the
    // life of the map.
    Intfc& operator()(std::string const& name, std::string const& peer) const;

    // Port-table pass, one row per call (std::for_each over the table): only
    // the name and the chip port change; a name never inserted gets a default
    // interface, not the template.
    void operator()(IfPort const& row) const;
};

// Stores edges under their local interface; a repeated name replaces the
// edge whole.
struct EdgeInserter {
    std::map<std::string, SwEdge>* target;

    explicit EdgeInserter(std::map<std::string, SwEdge>& edges) : target(&edges) {}

    // The argument order is not the field order: shadow comes before the two
    // slots here, the models are written that way.
    void operator()(std::string const& localIf, SwitchName localSw, std::string const& remoteIf,
                    SwitchName remoteSw, SwSvc::SwType type, uint8_t shadow, uint8_t localSlot,
                    uint8_t remoteSlot) const;
    // A plain link with slots and shadow mark 0.
    void operator()(std::string const& localIf, SwitchName localSw, std::string const& remoteIf,
                    SwitchName remoteSw) const;
};

// Where an inserter stores a record: a map replaces a repeated name whole,
// a multimap keeps every record of a name in the order stored.
inline PciDevInfo& storePci(std::map<std::string, PciDevInfo>& target, std::string const& name,
                            PciDevInfo const& rec) {
    PciDevInfo& stored = target[name];
    stored = rec;
    return stored;
}
inline PciDevInfo& storePci(std::multimap<std::string, PciDevInfo>& target, std::string const& name,
                            PciDevInfo const& rec) {
    return target.emplace(name, rec)->second;
}

// Stores a copy of the template at a PCI location; a repeated name is
// replaced whole in a map, kept beside the earlier ones in a multimap. The
// template keeps the last location, so a model that only
// moves on to the next NIC need not touch it.
template <class Map>
struct PciInserter {
    Map* target;
    mutable PciDevInfo tmpl;

    explicit PciInserter(Map& nics, PciDevInfo const& start = PciDevInfo()) : target(&nics), tmpl(start) {}

    PciDevInfo& operator()(std::string const& name, PciLoc const& loc) const {
        tmpl.bus = loc.bus;
        tmpl.slot = loc.device;
        tmpl.func = loc.function;
        return storePci(*target, name, tmpl);
    }
};

extern template struct PciInserter<std::map<std::string, PciDevInfo>>;

}  // namespace Hal

#endif
