// The switch model walk: host NICs, switches and their interfaces, bundles
// and edges, one object a message; the interface object with its remote
// end, MAC and media lists.
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/NotInitialized.h"
#include "core/SvcErr.h"
#include "core/hal_pfm.h"
#include "publish/dravn_devices_internal.h"
#include "publish/hal_dravnif.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

namespace {

typedef std::map<std::string, Hal::SwEdge> EdgeMap;

const uint32_t kSysTypeGuest = 0x75u;
// Entries from this table and the two after it are sent as list entries and item values by the
// media helpers below. kMediaNone opens both media arrays, and kMediaAutoneg is also the fallback
// fixed code.
const media_type_t kMediaAutoneg = 0x100;
const media_type_t kMediaNone = 0x200;
const media_type_t kMediaStack = 0x800;
// The port types are compared with the interface's mediaType field, in fixedMedia, supportedMedia
// and moduleMedia alike.
const uint32_t kPortTypeStack = 1;
const uint32_t kPortTypeAltSpeed = 22;
// Number of bytes interfaceMac always writes and msg.mac sends, whatever length the platform rule
// returned.
const std::size_t kMacLen = 6;

// --- Tables ------------------------------------------------------------------

// Owner of an interface to the daemon's owner code.
struct OwnerRow {
    uint32_t owner;
    uint32_t code;
};
// Several owners share a code: owners 1, 4 and 5 all map to 1. Through ownerCode, an owner missing
// from the table is published as 0.
const OwnerRow kOwnerCodes[] = {{1, 1}, {4, 1}, {5, 1}, {2, 2}, {3, 3}, {6, 4}};

// Role of a hidden interface to its role code. A port (role 1) facing the
// packet ASIC on a platform that has one is coded by system type.
struct RoleRow {
    uint32_t role;
    uint32_t code;
};
// A one-to-one map for roles 1 to 3. roleCode publishes any other role as 0.
const RoleRow kRoleCodes[] = {{1, 1}, {2, 2}, {3, 3}};
struct ZivoRoleRow {
    uint32_t sysType;
    uint32_t code;
};
// Looked up by system type in roleCode. A system type missing here falls back to the interface's
// own zivo flag.
const ZivoRoleRow kZivoRoleCodes[] = {{0x54, 3}, {0x4c, 1}, {0x4e, 1}, {0x56, 1}, {0x58, 1}};

// A speed class's media code.
struct SpeedRow {
    uint32_t speed;
    media_type_t code;
};
// Only speed classes 2 to 8 have a code. speedCode returns the caller's fallback for any other
// class, so speed 1 publishes kMediaNone as item 650.
const SpeedRow kSpeedCodes[] = {{2, 0x21}, {3, 0x31}, {4, 0xa1}, {5, 0xb1}, {6, 0xc1}, {7, 0xd1}, {8, 0xe1}};
// The classes a port of kPortTypeAltSpeed takes its fixed media from.
const uint32_t kAltSpeedFirst = 4;
// The range is inclusive. An altSpeed of 5 gives 0xb1. An altSpeed of 3 gives kMediaAutoneg, even
// though class 3 has a code in kSpeedCodes.
const uint32_t kAltSpeedLast = 8;
// A port facing the packet ASIC offers only its own speed.
const SpeedRow kZivoCodes[] = {{3, 0x31}, {4, 0xa1}};

// The wildcard is tested before portType is cast to uint32_t in supportedMedia, so -1 is never
// compared with a real mediaType.
const int kAnyPortType = -1;

// The supported media of a port by speed class and port type, the first row
// that matches deciding: the copper codes up to a level, then codes of its
// own.
struct SupportedRow {
    uint32_t speed;
    int portType;
    // Number of kCopper rows dravn_add_copper_media emits before the codes below, clamped to the
    // table's three rows.
    int copper;
    std::vector<media_type_t> codes;
};
// The first match wins, so the specific port-type rows for a speed must stay above that speed's
// wildcard row. For example, speed 4 with type 8 gives six copper codes plus 0xa1 and 0x700a1,
// while speed 4 with type 9 reaches the wildcard row and adds only 0x700a1.
const SupportedRow kSupported[] = {
    {2, 3, 2, {}},
    {3, 5, 0, {0x40031}},
    {3, 0, 0, {}},
    {3, kAnyPortType, 3, {}},
    {4, 8, 3, {0xa1, 0x700a1}},
    {4, 0, 0, {0x500a1, 0x600a1, 0x700a1}},
    {4, 22, 0, {0xa1, 0x700a1}},
    {4, kAnyPortType, 0, {0x700a1}},
    {5, kAnyPortType, 0, {0xb1}},
    {6, kAnyPortType, 0, {0xc1}},
    {7, kAnyPortType, 0, {0xd1}},
    {8, kAnyPortType, 0, {0xe1}},
};

// The pluggable modules a shown port takes: every row that matches adds its
// codes, in order.
const uint32_t kAnySpeed = 0xffffffffu;
struct ModuleRow {
    // kAnySpeed here matches every speed. portTypes matches when any entry equals the interface's
    // mediaType.
    uint32_t speed;
    std::vector<uint32_t> portTypes;
    std::vector<media_type_t> codes;
};
// Unlike kSupported, every matching row adds its codes. A port of type 19 at any speed gets the
// second and third rows: four codes, then three more.
const ModuleRow kModules[] = {
    {3, {0, 7, 8}, {0x30031, 0x40031, 0x31, 0x20031}},
    {kAnySpeed, {19}, {0x31, 0x30031, 0x40031, 0x20031}},
    {kAnySpeed, {19, 20}, {0x500a1, 0x600a1, 0xe00a1}},
    {kAnySpeed, {21}, {0xf00e1, 0x1000e1}},
};

// The copper codes by level: a level takes its row and every row below.
const media_type_t kCopper[][2] = {{0x11, 0x12}, {0x10021, 0x10022}, {0x31, 0x32}};

// Linear search returning the first row whose chosen member equals key, or nullptr. The
// pointer-to-member lets one helper serve every table. The array reference keeps N, so the
// range-for knows the bound.
template <class Row, std::size_t N>
const Row* rowOf(const Row (&rows)[N], uint32_t key, uint32_t Row::*field) {
    for (const Row& r : rows) {
        if (r.*field == key) {
            return &r;
        }
    }
    return nullptr;
}

media_type_t speedCode(uint32_t speed, media_type_t otherwise) {
    const SpeedRow* r = rowOf(kSpeedCodes, speed, &SpeedRow::speed);
    // The result is the row's code, or the caller's fallback when the speed class has no row.
    return r != nullptr ? r->code : otherwise;
}

bool hasAttr(const char* name) {
    Hal::PlatformAttrSvc& attrs = HalSvcs::platformattrsvc();
    // Asks the platform attribute service on every call; nothing is cached here.
    return attrs.isAttrSet(attrs.attrList(), name);
}

bool isCoreEdge(const Hal::SwEdge& e) {
    // A core edge is a link or QBRX edge that is not a shadow (shadow 0). Only these count as a
    // switch's uplink.
    return (e.type == Hal::SwSvc::EDGE_LINK || e.type == Hal::SwSvc::EDGE_QBRX) && e.shadow == 0;
}

// The first core edge of switch `sw`, edges in key order.
const Hal::SwEdge* coreEdgeOf(const EdgeMap& edges, Hal::SwitchName sw) {
    for (const auto& e : edges) {
        if (e.second.localSw == sw && isCoreEdge(e.second)) {
            // The pointer refers into the edge map and stays valid only while that map is
            // unchanged.
            return &e.second;
        }
    }
    return nullptr;
}

// The edge whose key equals the given name, usually an interface name. Returns SW_NONE when no
// such key exists.
Hal::SwitchName remoteOfEdgeAt(const EdgeMap& edges, const std::string& key) {
    auto it = edges.find(key);
    return it != edges.end() ? it->second.remoteSw : Hal::SW_NONE;
}

// Appends the codes in order and stops at the first failed append, returning its status. An empty
// list returns DRAVN_OK.
dravn_error_t addUlongs(dravnmsg_t* m, const std::vector<media_type_t>& codes) {
    dravn_error_t st = DRAVN_OK;
    for (media_type_t c : codes) {
        st = dravnmsg_add_ulong_data(m, c);
        if (st != DRAVN_OK) {
            break;
        }
    }
    return st;
}

// Level counts rows, and each row adds two codes. Level 0 adds nothing, level 2 adds 0x11, 0x12,
// 0x10021 and 0x10022, and level 5 is clamped to the same six codes as level 3.
dravn_error_t dravn_add_copper_media(int level, dravnmsg_t* msg) {
    for (int l = 0; l < level && l < static_cast<int>(sizeof kCopper / sizeof kCopper[0]); ++l) {
        for (media_type_t c : kCopper[l]) {
            dravn_error_t st = dravnmsg_add_ulong_data(msg, c);
            if (st != DRAVN_OK) {
                return st;
            }
        }
    }
    return DRAVN_OK;
}

// Item 652, when the interface has one.
bool fixedMedia(const Hal::Intfc& i, bool facesZivo, media_type_t& out) {
    // A port facing the packet ASIC gets item 652 only when its speed is class 3 or 4 in
    // kZivoCodes.
    if (facesZivo) {
        const SpeedRow* r = rowOf(kZivoCodes, i.speed, &SpeedRow::speed);
        if (r != nullptr) {
            out = r->code;
        }
        return r != nullptr;
    }
    if (i.mediaType == kPortTypeAltSpeed) {
        bool ranged = i.altSpeed >= kAltSpeedFirst && i.altSpeed <= kAltSpeedLast;
        out = ranged ? speedCode(i.altSpeed, kMediaAutoneg) : kMediaAutoneg;
        return true;
    }
    if (i.mediaType == kPortTypeStack) {
        out = kMediaStack;
        return true;
    }
    // out is written even when false is returned, but the caller ignores it then. Only hidden
    // interfaces publish autoneg as their fixed media.
    out = kMediaAutoneg;
    return i.hidden != 0;
}

// Every list starts with kMediaNone. ASIC-facing ports then add only their speed code; the rest
// add autoneg, then the stack code or the first matching kSupported row. Example: speed 5, type 0
// gives none, autoneg, 0xb1; speed 1 gives just none and autoneg.
dravn_error_t supportedMedia(dravnmsg_t* m, const Hal::Intfc& i, bool facesZivo) {
    dravn_error_t st = dravnmsg_add_ulong_data(m, kMediaNone);
    if (st != DRAVN_OK) {
        return st;
    }
    if (facesZivo) {
        const SpeedRow* r = rowOf(kZivoCodes, i.speed, &SpeedRow::speed);
        return r != nullptr ? dravnmsg_add_ulong_data(m, r->code) : DRAVN_OK;
    }
    st = dravnmsg_add_ulong_data(m, kMediaAutoneg);
    if (st != DRAVN_OK) {
        return st;
    }
    if (i.mediaType == kPortTypeStack) {
        return dravnmsg_add_ulong_data(m, kMediaStack);
    }
    for (const SupportedRow& r : kSupported) {
        if (r.speed == i.speed &&
            (r.portType == kAnyPortType || static_cast<uint32_t>(r.portType) == i.mediaType)) {
            st = dravn_add_copper_media(r.copper, m);
            return st != DRAVN_OK ? st : addUlongs(m, r.codes);
        }
    }
    return DRAVN_OK;
}

dravn_error_t moduleMedia(dravnmsg_t* m, const Hal::Intfc& i) {
    dravn_error_t st = dravnmsg_add_ulong_data(m, kMediaNone);
    // Hidden interfaces take no pluggable modules, so their list holds only kMediaNone.
    if (st != DRAVN_OK || i.hidden != 0) {
        return st;
    }
    st = dravnmsg_add_ulong_data(m, kMediaAutoneg);
    for (const ModuleRow& r : kModules) {
        // This check also catches a failed autoneg append before the first row is examined.
        if (st != DRAVN_OK) {
            break;
        }
        bool speedMatches = r.speed == kAnySpeed || r.speed == i.speed;
        bool typeMatches = false;
        for (uint32_t t : r.portTypes) {
            typeMatches = typeMatches || t == i.mediaType;
        }
        if (speedMatches && typeMatches) {
            st = addUlongs(m, r.codes);
        }
    }
    return st;
}

// Writes items 650, optionally 652, then 651, then arrays 677 and 4085, each opened, filled and
// closed. Each step runs only while the status is DRAVN_OK, and the first failure is returned.
dravn_error_t dravn_add_interface_media(dravnmsg_t* m, const Hal::Intfc& i, Hal::SwitchName remoteSw) {
    dravn_error_t st = dravnmsg_set_ulong_item(m, 650, speedCode(i.speed, kMediaNone));
    if (st != DRAVN_OK) {
        return st;
    }
    // Facing the ASIC requires all three: a hidden interface, remote switch SW_3, and the hasZivo
    // attribute.
    bool facesZivo = i.hidden != 0 && remoteSw == Hal::SW_3 && hasAttr("hasZivo");
    media_type_t fixed = 0;
    if (fixedMedia(i, facesZivo, fixed)) {
        st = dravnmsg_set_ulong_item(m, 652, fixed);
    }
    if (st == DRAVN_OK)
        st = dravnmsg_set_ulong_item(m, 651, kMediaNone);
    if (st == DRAVN_OK)
        st = dravnmsg_set_array_item(m, 677, 5);
    if (st == DRAVN_OK)
        st = supportedMedia(m, i, facesZivo);
    if (st == DRAVN_OK)
        st = dravnmsg_close_array_item(m, 677);
    if (st == DRAVN_OK)
        st = dravnmsg_set_array_item(m, 4085, 5);
    if (st == DRAVN_OK)
        st = moduleMedia(m, i);
    if (st == DRAVN_OK)
        st = dravnmsg_close_array_item(m, 4085);
    return st;
}

// Owners not in kOwnerCodes map to 0.
uint32_t ownerCode(uint32_t owner) {
    const OwnerRow* r = rowOf(kOwnerCodes, owner, &OwnerRow::owner);
    return r != nullptr ? r->code : 0;
}

// Called only for hidden interfaces. A port whose remote is SW_ZIVO on a hasZivo platform is coded
// by system type; an unlisted system type gives 3 when the interface's zivo flag is set, otherwise
// 1. Every other case uses kRoleCodes.
uint32_t roleCode(const Hal::Intfc& i, Hal::SwitchName remoteSw, uint32_t sysType) {
    if (i.role == Hal::Intfc::ROLE_PORT && remoteSw == Hal::SW_ZIVO && hasAttr("hasZivo")) {
        const ZivoRoleRow* r = rowOf(kZivoRoleCodes, sysType, &ZivoRoleRow::sysType);
        if (r != nullptr) {
            return r->code;
        }
        return i.zivo != 0 ? 3 : 1;
    }
    const RoleRow* r = rowOf(kRoleCodes, i.role, &RoleRow::role);
    return r != nullptr ? r->code : 0;
}

// The interface's address from the platform's rules; six bytes whatever
// the rule gave (a short one padded with zeros).
void interfaceMac(Hal::Intfc& i, uint16_t slot, uint16_t port, uint8_t out[kMacLen]) {
    std::string adminIfName;
    HalSvcs::mgmtifsvc().getMgmtAdminIfName(adminIfName, false);
    DRAVN_LOG(kDebug, "Interface: %s owner(%d) slot(%d) logicPort(%d) adminIfName(%s)", i.name.c_str(),
              static_cast<int>(i.owner), static_cast<int>(slot), static_cast<int>(port), adminIfName.c_str());
    std::vector<uint8_t> mac;
    // The platform rule fills mac from the interface, slot, port and the management admin
    // interface name.
    HalSvcs::platformsvc().assignIfcMac(i, slot, port, adminIfName, mac);
    // A longer result is cut to its first six bytes; an empty one publishes six zeros.
    for (std::size_t k = 0; k < kMacLen; ++k) {
        out[k] = k < mac.size() ? mac[k] : 0;
    }
    if (mac.empty()) {
        DRAVN_LOG(kDebug, "No MAC found for %s", i.name.c_str());
    } else {
        DRAVN_LOG(kDebug, "MAC [%02x:%02x:%02x:%02x:%02x:%02x]", out[0], out[1], out[2], out[3], out[4],
                  out[5]);
    }
}

// Publishes which interface sits on a NIC, with the blade slot. A send failure is only logged.
void dravn_publish_interface_to_pci_device(int conn, const char* nicName, const char* ifName, uint16_t slot) {
    ObjectMessage msg(9258);
    msg.string(9259, nicName).string(9260, ifName).uword(9261, slot);
    if (msg.send(conn) != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending interface_to_pci_device = %x", msg.status());
    }
}

// Where this blade's interface MACs start: its share of the platform's pool
// on a blade, the initial offset on a single box.
void setMacOffset(Hal::PlatformSvc& pfm, uint16_t slot, uint16_t total) {
    // Slot 0 means a single box unless the system type is the guest one, which takes the pool path
    // below as slot 0.
    if (slot == 0 && pfmGetSysType() != kSysTypeGuest) {
        pfm.currentMacOffset(pfm.initMacOffset());
        return;
    }
    Hal::PlatformSvc::MacInfo info;
    Hal::PlatformSvc::PlatformLimit limit;
    pfm.getMacInfo(info);
    pfm.getPlatformLimit(limit);
    // Pool entries left after reserving maxTrunks. Example: first 10, last 137, maxTrunks 32 gives
    // 96.
    int block = static_cast<int>(info.lastPoolIndex) - static_cast<int>(limit.maxTrunks) -
                static_cast<int>(info.firstPoolIndex) + 1;
    // With four slots, the block of 96 becomes 24 per blade, so slot 3 starts at 10 + 2*24 = 58. A
    // total of 0 or 1 keeps the whole block and avoids dividing by zero.
    if (total > 1) {
        block /= static_cast<int>(total);
    }
    int offset = slot != 0 ? info.firstPoolIndex + (slot - 1) * block : info.firstPoolIndex;
    pfm.currentMacOffset(static_cast<uint16_t>(offset));
}

void publishNics(int conn, Hal::SwSvc& sw, uint16_t slot, int suppressPoll) {
    const std::map<std::string, Hal::PciDevInfo>& nics = sw.pci();
    DRAVN_LOG(kDebug, "dravn_push_sw_config: %d nics", static_cast<int>(nics.size()));
    char noPlatform[] = "";
    for (const auto& n : nics) {
        const Hal::PciDevInfo& r = n.second;
        // The NIC name gains its slot prefix before publication, and the unit-0 test below runs on
        // the prefixed name.
        std::string name = HalSvcsUtil::addnicslot(n.first);
        dravn_publish_pci_device(conn, name.c_str(), noPlatform, r.vendor, r.devid, r.devclass,
                                 static_cast<int>(r.bus), static_cast<int>(r.slot), static_cast<int>(r.func),
                                 r.owner, static_cast<int>(r.flags), static_cast<int>(r.bandwidth_factor),
                                 r.devindex, mapHwId(r), suppressPoll);
        dravn_publish_pci_device_link(conn, name, r);
        if (dravn_is_unit0_nic(name)) {
            // dravn_is_unit0_nic guarantees the name starts with "nic", so substr(3) stays in
            // range and drops exactly those three characters.
            dravn_publish_interface_to_pci_device(conn, name.c_str(), name.substr(3).c_str(), slot);
        }
    }
}

void publishSwitches(int conn, Hal::SwSvc& sw, const EdgeMap& edges, Hal::PlatformSvc& pfm, uint16_t slot,
                     int suppressPoll) {
    for (const auto& s : sw.swmap()) {
        const Hal::Switch& swRec = s.second;
        // The module id is adjusted per blade slot. The same value goes on the domain and on each
        // of its interfaces.
        uint16_t modid = sw.adjustModid(slot, swRec.modid);
        DRAVN_LOG(kDebug, "dravn_push_sw_config: switch %d (%d intfcs)", static_cast<int>(swRec.name),
                  static_cast<int>(swRec.intfcs.size()));
        dravn_switch_domain_create(conn, swRec.name, modid, suppressPoll);
        for (const auto& i : swRec.intfcs) {
            Hal::SwitchName remoteSw = Hal::SW_NONE;
            // The remote end is resolved with unprefixed names, because edge keys and localIf are
            // compared with the interface's own name before addslot is applied.
            std::string remoteIf = dravn_get_ifremote(swRec, edges, i.second, remoteSw);
            bool shadow = dravn_get_shadow_uplink(swRec, edges, i.second);
            DRAVN_LOG(kDebug, "interface %s to dravn", i.second.name.c_str());
            // A copy, because setMaxMediaSpeed, addslot and dravn_interface_create all modify it;
            // the switch service's record stays as it was.
            Hal::Intfc copy = i.second;
            unsigned short unit = 0;
            unsigned short port = 0;
            // Names of the form unit.port give the port used for the MAC rule. Any other name uses
            // port 0.
            if (std::sscanf(copy.name.c_str(), "%hu.%hu", &unit, &port) != 2) {
                DRAVN_LOG(kDebug, "unable to find interface port for %s", copy.name.c_str());
                port = 0;
            }
            // Runs while the copy still carries its unprefixed name.
            sw.setMaxMediaSpeed(pfm, copy);
            copy.name = HalSvcsUtil::addslot(copy.name);
            // No remote end stays no remote end: a bare slot prefix would
            // name an interface that does not exist.
            if (!remoteIf.empty()) {
                remoteIf = HalSvcsUtil::addslot(remoteIf);
            }
            dravn_interface_create(conn, swRec.name, modid, remoteSw, remoteIf, shadow, copy, slot, port,
                                   suppressPoll);
        }
    }
}

void publishBundles(int conn, Hal::SwSvc& sw, int suppressPoll) {
    // Each bundle goes out before its members, and both names get the blade's slot prefix.
    for (const auto& b : sw.ifbundlemap()) {
        std::string bundle = HalSvcsUtil::addslot(b.first);
        dravn_ifbundle_create(conn, bundle, b.second, suppressPoll);
        for (const std::string& member : b.second.members) {
            dravn_ifbundle_mbr_create(conn, bundle, HalSvcsUtil::addslot(member), suppressPoll);
        }
    }
}

void publishEdges(int conn, const EdgeMap& edges, int suppressPoll) {
    DRAVN_LOG(kDebug, "dravn_push_sw_config: %d edges", static_cast<int>(edges.size()));
    for (const auto& e : edges) {
        // The remote switch is resolved from the unprefixed edge before the copy's interface names
        // are prefixed.
        Hal::SwitchName remoteSw = dravn_get_swremote(edges, e.second);
        DRAVN_LOG(kDebug, "switch_edge ");
        Hal::SwEdge copy = e.second;
        copy.localIf = HalSvcsUtil::addslot(copy.localIf);
        copy.remoteIf = HalSvcsUtil::addslot(copy.remoteIf);
        dravn_switch_edge_create(conn, remoteSw, copy, suppressPoll);
    }
}

}  // namespace

namespace HalDravn {

bool dravn_is_unit0_nic(const std::string& name) {
    // Examples: "nic0.1" and "nic2/0.1" pass; "nic1.0" and "eth/0.1" fail. compare clamps its
    // count, so names shorter than the prefix simply fail.
    if (name.compare(0, 5, "nic0.") == 0) {
        return true;
    }
    if (name.compare(0, 3, "nic") != 0) {
        return false;
    }
    return name.find("/0.") != std::string::npos;
}

}  // namespace HalDravn

// Picks the remote end per switch kind. Management interfaces face themselves. PMX ports keep
// their own name and take the switch from the edge keyed by that name. SW_42 ports use their own
// edge. Others use the switch's core uplink. remoteSw is left untouched when no rule applies.
std::string dravn_get_ifremote(const Hal::Switch& sw, const EdgeMap& edges, const Hal::Intfc& intfc,
                               Hal::SwitchName& remoteSw) {
    switch (sw.name) {
        case Hal::SW_MGMT:
            remoteSw = Hal::SW_MGMT;
            return intfc.name;
        case Hal::SW_PMX:
            remoteSw = remoteOfEdgeAt(edges, intfc.name);
            return intfc.name;
        case Hal::SW_42:
            for (const auto& e : edges) {
                if (e.second.localSw == Hal::SW_42 && e.second.localIf == intfc.name) {
                    remoteSw = e.second.remoteSw;
                    return e.second.remoteIf;
                }
            }
            // Falls through to the error log and an empty remote interface.
            break;
        default: {
            const Hal::SwEdge* core = coreEdgeOf(edges, sw.name);
            if (core == nullptr) {
                break;
            }
            if (core->localIf == intfc.name) {
                remoteSw = core->remoteSw;
                return core->remoteIf;
            }
            // Any other port reaches the rest of the model through the
            // switch's uplink.
            remoteSw = remoteOfEdgeAt(edges, intfc.name);
            return core->localIf;
        }
    }
    DRAVN_LOG(kErr, "Interface error: No edge found for %s", intfc.name.c_str());
    return std::string();
}

// The first edge leaving this switch from this port decides. The port counts as a shadow uplink
// only if that edge's type is EDGE_SHADOW_UPLINK; no edge gives false.
bool dravn_get_shadow_uplink(const Hal::Switch& sw, const EdgeMap& edges, const Hal::Intfc& intfc) {
    for (const auto& e : edges) {
        if (e.second.localSw == sw.name && e.second.localIf == intfc.name) {
            return e.second.type == Hal::SwSvc::EDGE_SHADOW_UPLINK;
        }
    }
    return false;
}

// Follows the same rules as dravn_get_ifremote, but there is no SW_42 case here, so SW_42 edges
// resolve through the core-edge path.
Hal::SwitchName dravn_get_swremote(const EdgeMap& edges, const Hal::SwEdge& edge) {
    switch (edge.localSw) {
        case Hal::SW_MGMT:
            return Hal::SW_MGMT;
        case Hal::SW_PMX:
            return edge.remoteSw;
        default:
            break;
    }
    const Hal::SwEdge* core = coreEdgeOf(edges, edge.localSw);
    if (core == nullptr) {
        DRAVN_LOG(kErr, "SwEdge Error: No core edge found for(%s, %d, %s, %d)", edge.localIf.c_str(),
                  static_cast<int>(edge.localSw), edge.remoteIf.c_str(), static_cast<int>(edge.remoteSw));
        return Hal::SW_NONE;
    }
    if (core->localIf == edge.localIf) {
        return core->remoteSw;
    }
    return remoteOfEdgeAt(edges, edge.localIf);
}

void dravn_interface_create(int conn, Hal::SwitchName sw, uint16_t modid, Hal::SwitchName remoteSw,
                            const std::string& remoteIf, bool shadowUplink, Hal::Intfc& intfc, uint16_t slot,
                            uint16_t port, int suppressPoll) {
    {
        // Reads the system type before building the message; it is used only for the role code of
        // hidden interfaces.
        uint32_t sysType = pfmGetSysType();
        ObjectMessage msg(647);
        msg.string(648, intfc.name).ulong(664, sw).uword(4582, modid).uword(4556, slot);
        if (dravn_is_stats_interface(intfc)) {
            msg.ulong(671, 0);
        }
        // Hidden forces internal to 1, and this is written back into the caller's interface
        // object.
        intfc.internal = intfc.hidden != 0 ? 1 : intfc.internal;
        // Internal adds 6 and hidden adds 1. Since hidden implies internal, the value is 0, 6 or
        // 7.
        uint64_t exposure = (intfc.internal != 0 ? 6u : 0u) + (intfc.hidden != 0 ? 1u : 0u);
        msg.ulong(665, ownerCode(intfc.owner))
            .ulong(649, intfc.hidden)
            .ulong(10395, intfc.internal)
            .uquad(10394, exposure)
            .ulong(669, intfc.primary)
            .string(668, remoteIf)
            .ulong(14999, shadowUplink ? 1 : 0)
            .uword(3463, intfc.chipPort);
        if (intfc.hidden != 0) {
            msg.ulong(657, roleCode(intfc, remoteSw, sysType)).ulong(4082, intfc.portFlag).ulong(655, 1);
        }
        // The zivo flag counts only on hasZivo platforms, and acceleration is reported only when
        // zivo is.
        bool zivo = intfc.zivo != 0 && hasAttr("hasZivo");
        msg.ulong(4081, intfc.comboPort)
            .ulong(4083, intfc.frontPanel)
            .ulong(666, zivo ? 1 : 0)
            .ulong(667, zivo && intfc.zivoAccel != 0 ? 1 : 0);
        uint8_t mac[kMacLen];
        interfaceMac(intfc, slot, port, mac);
        msg.mac(653, mac);
        // The media items join the message's step chain, so their failure shows up in send's
        // status.
        msg.step([&](dravnmsg_t* m) { return dravn_add_interface_media(m, intfc, remoteSw); });
        msg.ulong(4078, 2).ulong(4662, 0).ulong(654, intfc.mtu);
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kCrit, "Error sending interface_create (%s) = %x", intfc.name.c_str(), msg.status());
        }
    }
    // The inner block ends the message's lifetime before the result poll runs.
    dravn_interface_result_poll(suppressPoll);
}

int dravn_push_sw_config(int conn, int suppressPoll) {
    try {
        Hal::SwSvc& sw = HalSvcs::swsvc();
        const EdgeMap& edges = sw.swedges();
        Hal::PlatformSvc& pfm = HalSvcs::platformsvc();
        uint16_t slot = pfm.getChassisSlotId();
        uint16_t total = pfm.getChassisTotalSlots();
        // Sets the current MAC offset on the platform service before publishSwitches, whose
        // interfaceMac calls assignIfcMac on that same service.
        setMacOffset(pfm, slot, total);
        publishNics(conn, sw, slot, suppressPoll);
        publishSwitches(conn, sw, edges, pfm, slot, suppressPoll);
        publishBundles(conn, sw, suppressPoll);
        publishEdges(conn, edges, suppressPoll);
        // Send failures inside the walk are logged but still return 0. Objects already sent stay
        // published if a later step throws.
        return 0;
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kDebug, "dravn_push_swconfig SwSvc not supported");
    } catch (const NotInitialized&) {
        DRAVN_LOG(kNotice, "dravn_push_swconfig HAL services not initialized");
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL exception publishing switch config: %s", e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "HAL Unknown Exception");
    }
    // Reached after any exception, which aborts the remaining walk.
    return -1;
}
