/*
 * Holds every attribute's default value together with two helpers shared by attribute services.
 * One helper writes the defaults into a map; the other reads a flag from it.
 */
#include "svc/platform/PlatformAttrSvc.h"

namespace Hal {

namespace {

struct AttrDefault {
    const char* name;
    const char* value;
};

// In the order they are assigned.
const AttrDefault kDefaults[] = {
    {"stpCapable", "false"},
    {"lacpCapable", "false"},
    {"mstpCapable", "false"},
    {"netRebootCapable", "false"},
    {"portMirrorCapable", "false"},
    {"secureKeyCapable", "false"},
    {"hasCanPic", "false"},
    {"hasCanLcd", "false"},
    {"hasCachedSysInfo", "false"},
    {"hasLop", "false"},
    {"hasZivo", "false"},
    {"hasSwitch", "true"},
    {"maxVlans", "0"},
    {"maxTrunks", "0"},
    {"maxStaticL2s", "0"},
    {"hasLumo", "false"},
    {"hasSccp", "false"},
    {"hasTrq", "false"},
    {"isBladedChassis", "false"},
    {"enableFFP", "false"},
    {"hasVlanAllowed", "false"},
    {"hasProposedAdminNetwork", "false"},
    {"hasSsd", "false"},
    {"hasMgmtBridgeIntfc", "false"},
    {"usesDynamicMacList", "false"},
    {"maxNimboGuests", "0"},
    {"zrqCount", "0"},
};

}  // namespace

PlatformAttrSvc::~PlatformAttrSvc() = default;

// operator[] inserts missing names and overwrites existing ones. Calling this after a class's
// settings would therefore undo them, which is why apply calls it before any row.
void PlatformAttrSvc::defaults(std::map<std::string, std::string>& attrs) {
    for (const AttrDefault& d : kDefaults) {
        attrs[d.name] = d.value;
    }
}

bool PlatformAttrSvc::isAttrSet(const std::map<std::string, std::string>& attrs, const char* name) {
    if (name == nullptr) {
        return false;
    }
    auto it = attrs.find(name);
    // Any value other than exactly "false" counts as set; for example, maxVlans' default "0" reads
    // as set.
    return it != attrs.end() && it->second != "false";
}

}  // namespace Hal
