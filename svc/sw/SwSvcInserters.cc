/*
 * Defines the call operators of the interface and edge inserters, and instantiates the map form of
 * PciInserter here so the extern declaration in the header has a single definition. Interfaces are
 * written by name into the map the inserter points to; edges are written field by field under
 * their local interface.
 */
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

Intfc& IfInserter::operator()(std::string const& name, std::string const& peer) const {
    auto found = target->find(name);
    Intfc* stored = nullptr;
    if (found == target->end()) {
        stored = &target->emplace(name, tmpl).first->second;
    } else {
        stored = &found->second;
        // The chip port is saved before the template overwrites the whole record and put back
        // after it. A name given chip port 17 by the port table keeps 17 when a later model
        // rewrites it.
        uint16_t const chipPort = stored->chipPort;
        *stored = tmpl;
        stored->chipPort = chipPort;
    }
    // The name is set after the template copy, so the record matches its key whatever name the
    // template holds.
    stored->name = name;
    if (!peer.empty()) {
        stored->peer = peer;
    }
    return *stored;
}

void IfInserter::operator()(IfPort const& row) const {
    Intfc& stored = (*target)[row.ifname];
    stored.name = row.ifname;
    stored.chipPort = static_cast<uint16_t>(row.chipPort);
}

void EdgeInserter::operator()(std::string const& localIf, SwitchName localSw, std::string const& remoteIf,
                              SwitchName remoteSw, SwSvc::SwType type, uint8_t shadow, uint8_t localSlot,
                              uint8_t remoteSlot) const {
    SwEdge& edge = (*target)[localIf];
    edge.type = type;
    edge.localIf = localIf;
    edge.localSw = localSw;
    edge.localSlot = localSlot;
    edge.remoteIf = remoteIf;
    edge.remoteSw = remoteSw;
    edge.remoteSlot = remoteSlot;
    edge.shadow = shadow;
}

void EdgeInserter::operator()(std::string const& localIf, SwitchName localSw, std::string const& remoteIf,
                              SwitchName remoteSw) const {
    (*this)(localIf, localSw, remoteIf, remoteSw, SwSvc::EDGE_PLAIN, 0, 0, 0);
}

template struct PciInserter<std::map<std::string, PciDevInfo>>;

}  // namespace Hal
