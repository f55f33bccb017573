/*
 * Stores a model's constant row tables in the caller's maps by passing each row through the
 * inserters. Interface rows become IfInserter templates, NIC rows fill the PciInserter template,
 * and edge rows go to EdgeInserter. A switch can be stored whole with putSwitch or extended in
 * place with the switch-map putIntfcs.
 */
#include "svc/sw/SwModelRows.h"

#include <utility>

#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

// enabled and ifIndex keep the Intfc defaults of 1 and 0, which is why rows have no column for
// them.
Intfc recordOf(IfRow const& row) {
    Intfc rec;
    rec.name = row.name;
    rec.peer = row.peer;
    rec.zivo = row.zivo;
    rec.device = row.device;
    rec.hidden = row.hidden;
    rec.primary = row.primary;
    rec.portIndex = row.portIndex;
    rec.mediaType = row.mediaType;
    rec.speed = row.speed;
    rec.altSpeed = row.altSpeed;
    rec.backplane = row.backplane;
    rec.mtu = row.mtu;
    rec.owner = row.owner;
    rec.role = row.role;
    rec.chipPort = row.chipPort;
    rec.comboPort = row.comboPort;
    rec.frontPanel = row.frontPanel;
    rec.portFlag = row.portFlag;
    rec.zivoAccel = row.zivoAccel;
    rec.internal = row.internal;
    return rec;
}

}  // namespace

void putIntfcs(std::map<std::string, Intfc>& intfcs, Rows<IfRow> rows, PortPass pass) {
    IfInserter ins(intfcs);
    for (IfRow const& row : rows) {
        // The template is reset from each row before its call, so no field of an earlier row
        // carries into the next.
        ins.tmpl = recordOf(row);
        ins(row.name, row.peer);
    }
    // The port pass runs only after every row is in; with Skip, chip ports stay as the first loop
    // left them.
    if (pass == PortPass::Skip) {
        return;
    }
    for (IfRow const& row : rows) {
        ins(IfPort{row.name, row.chipPort});
    }
}

void putSwitch(std::map<SwitchName, Switch>& switches, SwitchRow const& row) {
    Switch sw;
    sw.name = row.name;
    sw.fabric = row.fabric;
    sw.modid = row.modid;
    putIntfcs(sw.intfcs, row.intfcs);
    // Assignment through operator[] replaces any switch of that name, interfaces included.
    switches[row.name] = std::move(sw);
}

void putIntfcs(std::map<SwitchName, Switch>& switches, SwitchName name, Rows<IfRow> rows, PortPass pass) {
    auto found = switches.find(name);
    // An absent switch gets only its name; its other fields keep their defaults.
    if (found == switches.end()) {
        Switch sw;
        sw.name = name;
        found = switches.emplace(name, std::move(sw)).first;
    }
    putIntfcs(found->second.intfcs, rows, pass);
}

void putEdges(std::map<std::string, SwEdge>& edges, Rows<EdgeRow> rows) {
    // The inserter takes type, then shadow, then the slots, unlike the row's column order.
    EdgeInserter const ins(edges);
    for (EdgeRow const& row : rows) {
        ins(row.localIf, row.localSw, row.remoteIf, row.remoteSw, row.type, row.shadow, row.localSlot,
            row.remoteSlot);
    }
}

void putVTrunk(std::map<std::string, VTrunk>& trunks, VTrunkRow const& row) {
    VTrunk t;
    t.id = row.id;
    t.name = row.name;
    t.vlan = row.vlan;
    t.mode = row.mode;
    t.param2 = row.param2;
    t.param3 = row.param3;
    for (VTrunkMbrRow const& m : row.members) {
        VTrunkMbr mbr;
        mbr.name = m.name;
        mbr.master = m.master;
        mbr.flag = m.flag;
        t.members.push_back(mbr);
    }
    // emplace leaves an existing trunk of that name untouched, so the first one stored wins.
    trunks.emplace(t.name, std::move(t));
}

void putNics(std::map<std::string, PciDevInfo>& nics, Rows<NicRow> rows) {
    for (NicRow const& row : rows) {
        putNic(nics, row);
    }
}

void putNic(std::map<std::string, PciDevInfo>& nics, NicRow const& row) {
    // A new inserter per row; the row's bus, slot and function form the PCI location.
    PciInserter<std::map<std::string, PciDevInfo>> const ins(nics);
    PciDevInfo& tmpl = ins.tmpl;
    tmpl.devclass = row.devclass;
    tmpl.vendor = row.vendor;
    tmpl.devid = row.devid;
    tmpl.rev = row.rev;
    tmpl.devindex = row.devindex;
    tmpl.owner = row.owner;
    tmpl.flags = row.flags;
    tmpl.bandwidth_factor = row.bandwidth_factor;
    ins(row.name, PciLoc{row.bus, row.slot, row.func});
}

}  // namespace Hal
