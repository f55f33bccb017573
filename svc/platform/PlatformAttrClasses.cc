/*
 * Builds each platform's attribute map from a static table in which every row names a class, an
 * optional base row and up to fourteen settings. Every named class's constructor passes its own
 * stringized name up to ListedPlatformAttrSvc, so only the most-derived class's row is looked up.
 * That row's base chain is then followed through the table's base column, not through C++
 * inheritance. apply walks down to the root of the chain, writes the shared defaults there, and
 * then writes each row's settings from the root outward, so later writes win. Settings without
 * fixed text are computed once, while the service is being built.
 */
#include "svc/platform/PlatformAttrClasses.h"

#include <cstring>

#include "core/DevErr.h"
#include "dev/pci/ProcInfo.h"

namespace Hal {

namespace {

const char kTrue[] = "true";
const char kFalse[] = "false";

// A box of four CPUs runs two guests; any other count, also an unreadable
// one, four.
const char* guestsByCpuCount() {
    int cpus = 0;
    try {
        cpus = ProcInfo::getNumCpus();
    } catch (DevErr&) {
    }
    return cpus == 4 ? "2" : "4";
}

}  // namespace

// Expands to a setting with the text "true" and no compute function; V below gives any fixed text
// in the same shape.
#define T(name) \
    { name, kTrue, nullptr }
#define V(name, value) \
    { name, value, nullptr }

// Settings left out of a row are zero-initialized, so the first entry without a name ends that
// row. A worked case is Mibrel: the defaults come first, then Voltrane's twelve settings (hasTrq
// "true"), then hasTrq "false" and maxNimboGuests "6". Server's empty list leaves exactly the
// defaults.
const AttrClassRow kAttrClassRows[] = {
    {"VoltranePlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("secureKeyCapable"), T("hasCanPic"), T("hasCanLcd"), T("hasCachedSysInfo"), T("isBladedChassis"),
      T("hasTrq"), T("hasMgmtBridgeIntfc")}},
    {"MibrelPlatformAttrSvc",
     "VoltranePlatformAttrSvc",
     {V("hasTrq", kFalse), V("maxNimboGuests", "6"), T("secureKeyCapable")}},
    {"Zembal2PlatformAttrSvc", "VoltranePlatformAttrSvc", {V("hasTrq", kFalse), V("maxNimboGuests", "4")}},
    {"UlvarethPlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("hasLop"), T("isBladedChassis"), T("hasMgmtBridgeIntfc"), T("secureKeyCapable"), V("zrqCount", "1"),
      {"maxNimboGuests", nullptr, &guestsByCpuCount}}},
    {"JuskSccpPlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("secureKeyCapable"), T("hasZivo"), T("hasSccp")}},
    {"JuskHeskPlatformAttrSvc", "JuskSccpPlatformAttrSvc", {T("enableFFP")}},
    {"Jusk1025PlatformAttrSvc", "JuskSccpPlatformAttrSvc", {T("enableFFP")}},
    {"JuskNoZivoPlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("secureKeyCapable"), T("hasSccp"), V("hasZivo", kFalse)}},
    {"K55PlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("hasSccp"), T("enableFFP"), V("hasZivo", kFalse)}},
    {"PendrPlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("secureKeyCapable"), T("hasLumo"), T("enableFFP")}},
    {"CaldrixPlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("secureKeyCapable"), T("hasLumo")}},
    {"M637PlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("secureKeyCapable"), T("hasLumo"), T("hasSsd")}},
    {"GalmuthPlatformAttrSvc",
     nullptr,
     {T("netRebootCapable"), T("hasLop"), T("secureKeyCapable"), T("lacpCapable"), V("hasSwitch", kFalse)}},
    {"OstravinPlatformAttrSvc",
     nullptr,
     {T("stpCapable"), T("lacpCapable"), T("mstpCapable"), T("netRebootCapable"), T("portMirrorCapable"),
      T("hasLop"), T("secureKeyCapable"), T("hasMgmtBridgeIntfc"), V("maxNimboGuests", "6")}},
    {"ServerPlatformAttrSvc", nullptr, {}},
    {"PwPlatformAttrSvc", nullptr, {T("netRebootCapable")}},
    {"K45PlatformAttrSvc", nullptr, {T("netRebootCapable")}},
    {"VirtPlatformAttrSvc", nullptr, {T("usesDynamicMacList")}},
    {"NimboPlatformAttrSvc",
     nullptr,
     {T("hasVlanAllowed"), T("hasProposedAdminNetwork"), T("hasHypervisorOffline"), T("secureKeyCapable")}},
};

#undef T
#undef V

// Derived from the array's size, so adding or removing a row needs no other edit.
const size_t kAttrClassCount = sizeof kAttrClassRows / sizeof kAttrClassRows[0];

// Searches linearly with strcmp and returns the first matching row. A null name returns null
// before any comparison, and apply relies on this: a row's null base ends its chain there.
const AttrClassRow* findAttrClass(const char* className) {
    if (className == nullptr) {
        return nullptr;
    }
    for (const AttrClassRow& row : kAttrClassRows) {
        if (std::strcmp(row.className, className) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// A name with no row leaves attrs completely empty, without even the defaults, because defaults
// are written only inside apply.
ListedPlatformAttrSvc::ListedPlatformAttrSvc(const char* className) {
    const AttrClassRow* row = findAttrClass(className);
    if (row != nullptr) {
        apply(*row);
    }
}

ListedPlatformAttrSvc::~ListedPlatformAttrSvc() = default;

std::map<std::string, std::string>& ListedPlatformAttrSvc::attrList() {
    return attrs;
}

// Recurses base-first, so a row's settings override everything its bases set. The base chain must
// end in a null or unlisted name for the recursion to stop.
void ListedPlatformAttrSvc::apply(const AttrClassRow& row) {
    // An unlisted base name is treated like a null base, so its row is applied over the plain
    // defaults.
    const AttrClassRow* base = findAttrClass(row.base);
    if (base != nullptr) {
        apply(*base);
    } else {
        defaults(attrs);
    }
    for (const AttrSetting& s : row.settings) {
        if (s.name == nullptr) {
            break;
        }
        // compute runs only when no fixed text is given. For Ulvareth, the CPU count is therefore
        // read each time such a service is constructed.
        attrs[s.name] = s.value != nullptr ? s.value : s.compute();
    }
}

// The stringized name, for example "MibrelPlatformAttrSvc", must match a className in the table
// exactly, or the constructor leaves the map empty.
#define HAL_LISTED_ATTR_SVC_BODY(Name, Base) \
    Name::Name() : Base(#Name) {}           \
    Name::~Name() = default;

HAL_LISTED_ATTR_SVC_BODY(VoltranePlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(MibrelPlatformAttrSvc, VoltranePlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(Zembal2PlatformAttrSvc, VoltranePlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(UlvarethPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(JuskSccpPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(JuskHeskPlatformAttrSvc, JuskSccpPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(Jusk1025PlatformAttrSvc, JuskSccpPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(JuskNoZivoPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(K55PlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(PendrPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(CaldrixPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(M637PlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(GalmuthPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(OstravinPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(ServerPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(PwPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(K45PlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(VirtPlatformAttrSvc, ListedPlatformAttrSvc)
HAL_LISTED_ATTR_SVC_BODY(NimboPlatformAttrSvc, ListedPlatformAttrSvc)

#undef HAL_LISTED_ATTR_SVC_BODY

}  // namespace Hal
