/*
 * Turns the PCI functions of one bridge into model records. The constructor binds the bridge's
 * switch, the caller's edge and NIC maps and the model's running engine counter. operator()
 * filters by bus, and add() sends each function by device id to addLBB or addXNL, after takeIds
 * has copied its ids into the NIC template. addXNL names each engine "0.<n>" from the counter,
 * stores a NIC record "nic0.<n>", an interface on the bridge switch and its edges, then bumps the
 * counter. `base` keeps the counter's value at construction, so `*counter - base` counts this
 * bridge's engines.
 */
#include "svc/sw/QBRXInserter.h"

#include <algorithm>

#include "svc/sw/PciLoc.h"

namespace Hal {

namespace {

const uint16_t kNicClass = 0x200;
const uint32_t kOrdinary = 1;
const uint32_t kOverflow = 2;
const uint16_t kFastXnl = 7;
const uint32_t kFastMtu = 9198;
const uint32_t kXnlMtu = 1800;

bool isLbb(uint16_t devid) {
    return devid == 1 || devid == 4 || devid == 6;
}

bool isXnl(uint16_t devid) {
    return devid == 2 || devid == 5 || devid == 7;
}

PciLoc locOf(PciDevInfo const& dev) {
    PciLoc loc;
    loc.bus = dev.bus;
    loc.device = dev.slot;
    loc.function = dev.func;
    return loc;
}

}  // namespace

QBRXInserter::QBRXInserter(Switch& sw, QBRXInfo const& bridge, std::map<std::string, SwEdge>& edges,
                           Intfc const& engine, NicMap& nics, uint32_t& running)
    : bridgeSwitch(&sw),
      info(bridge),
      edgeIns(edges),
      ifIns(sw.intfcs, engine),
      pciIns(nics),
      counter(&running),
      base(running) {}

Intfc QBRXInserter::engineTemplate() {
    Intfc t;
    t.hidden = 1;
    t.mediaType = 1;
    t.speed = 4;
    t.mtu = 2048;
    t.owner = Intfc::OWNER_PMX;
    t.role = Intfc::ROLE_PORT;
    t.internal = 1;
    return t;
}

void QBRXInserter::assignDie(PciDevInfo& rec) const {
    rec.die = 0;
    const uint32_t d = info.dies;
    const uint32_t b = info.bridges;
    if (d > 1 && b > 1) {
        // With d = b = 2, bridge 0 gets (0+1)/2 = 0 and bridge 1 gets 2/2 = 1. With one die or one
        // bridge the record keeps die 0.
        const uint32_t die = d >= b ? (info.index + 1) / d : (info.index + 1) / (b / d);
        // With more bridges than dies the share can name a die past the last
        // (bridge 3 of 4 on two dies: die 2). The bridges feed the PMXs in
        // order and the PMXs fill the dies in order, so the last bridges
        // belong on the last die.
        rec.die = std::min(die, d - 1);
    }
}

void QBRXInserter::takeIds(PciDevInfo const& dev) {
    pciIns.tmpl.devclass = kNicClass;
    pciIns.tmpl.owner = Intfc::OWNER_PMX;
    pciIns.tmpl.vendor = dev.vendor;
    pciIns.tmpl.devid = dev.devid;
    pciIns.tmpl.rev = dev.rev;
}

void QBRXInserter::addXNL(PciDevInfo const& dev, CustomInfo const& ci) {
    // A bus with fewer XNL functions than the configured count caps the ordinary engines at the
    // number found.
    const uint32_t limit = std::min(info.xnlLimit, info.xnlFound);
    const uint32_t used = *counter - base;
    uint32_t kind = kOrdinary;
    uint32_t extra = 0;
    // Past the limit an engine is added only when the caller allows overflow. It then becomes kind
    // 2, and the extra offset shifts both its name number and its devindex.
    if (used >= limit) {
        if (!(ci.hasOverflow && ci.overflow)) {
            return;
        }
        kind = kOverflow;
        extra = ci.hasExtra ? ci.extra : 0;
    }
    ifIns.tmpl.mtu = dev.devid == kFastXnl ? kFastMtu : kXnlMtu;

    // With counter 4 and no base override, n is 5 and the name "0.5"; as an overflow engine with
    // extra 8 it becomes "0.13".
    uint32_t n = ci.hasBase ? ci.base : *counter + 1;
    if (kind == kOverflow) {
        n += extra;
    }
    const std::string name = "0." + std::to_string(n);
    // The last ordinary engine and every overflow engine name themselves
    // (also when the limit is 0 and every engine overflows).
    const std::string peer = used + 1 < limit ? "0." + std::to_string(n + 1) : name;

    const std::string nicName = "nic" + name;
    PciDevInfo& rec = pciIns(nicName, locOf(dev));
    // The defaults go first: devindex is the counter cut to 8 bits, flags the kind, modid the
    // engine's place on this bridge. Each present override then replaces its field, and the
    // overflow offset is added last, so it also shifts an overridden devindex.
    rec.devindex = static_cast<uint8_t>(*counter);
    rec.flags = kind;
    rec.modid = static_cast<uint8_t>(used);
    assignDie(rec);
    if (ci.hasDevindex) {
        rec.devindex = ci.devindex;
    }
    if (ci.hasFlags) {
        rec.flags = ci.flags;
    }
    if (ci.hasXnlIndex) {
        rec.modid = ci.xnlIndex;
    }
    if (kind == kOverflow) {
        rec.devindex = static_cast<uint8_t>(rec.devindex + extra);
    }

    // The chip port takes the final modid, so an xnlIndex override sets both.
    ifIns.tmpl.chipPort = rec.modid;
    Intfc& intfc = ifIns(name, peer);
    intfc.device = nicName;

    const SwitchName bridge = bridgeSwitch->name;
    // Only this bridge's first engine gets the edge from the uplink interface back to it, with the
    // counter as its shadow value.
    if (*counter == base) {
        edgeIns(info.uplinkIf, info.uplinkSw, name, bridge, SwSvc::EDGE_QBRX, static_cast<uint8_t>(*counter), 0, 0);
    }
    edgeIns(name, bridge, info.uplinkIf, info.uplinkSw, SwSvc::EDGE_QBRX, 0, 0, 0);
    // The increment comes last, so every record above uses the number the engine was named by.
    ++*counter;
}

void QBRXInserter::addLBB(PciDevInfo const& dev, CustomInfo const& ci) {
    // The LBB is named by bridge index, not by the counter; its modid is the bridge switch's
    // module id.
    PciDevInfo& rec = pciIns("qbrx_lbb" + std::to_string(info.index), locOf(dev));
    rec.flags = 1;
    rec.devindex = static_cast<uint8_t>(info.index);
    rec.modid = static_cast<uint8_t>(bridgeSwitch->modid);
    assignDie(rec);
    if (ci.hasFlags) {
        rec.flags = ci.flags;
    }
    if (ci.hasDevindex) {
        rec.devindex = ci.devindex;
    }
    if (ci.hasXnlIndex) {
        rec.modid = ci.xnlIndex;
    }
}

void QBRXInserter::operator()(PciDevInfo const& dev) {
    // A negative bus never matches, so no function is added; a matching one is added without
    // overrides.
    if (info.bus < 0 || dev.bus != static_cast<uint32_t>(info.bus)) {
        return;
    }
    add(dev, CustomInfo());
}

void QBRXInserter::add(PciDevInfo const& dev, CustomInfo const& ci) {
    if (isLbb(dev.devid)) {
        takeIds(dev);
        addLBB(dev, ci);
    } else if (isXnl(dev.devid)) {
        takeIds(dev);
        addXNL(dev, ci);
    }
}

}  // namespace Hal
