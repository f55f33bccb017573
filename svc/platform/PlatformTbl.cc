#include "svc/platform/PlatformTbl.h"

#include <cstring>

#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "guest/NimboPlatformSvc.h"
#include "svc/platform/BasePlatformSvc.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/GalmuthPlatformSvc.h"
#include "svc/platform/JuskHostPlatformSvc.h"
#include "svc/platform/M637PlatformSvc.h"
#include "svc/platform/MibrelPlatformSvc.h"
#include "svc/platform/OstravinPlatformSvc.h"
#include "svc/platform/PendraxPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/R651PlatformSvc.h"
#include "svc/platform/R916PlatformSvc.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/platform/UlvarethPlatformSvc.h"
#include "svc/platform/VirtPlatformSvc.h"
#include "svc/platform/VoltranePlatformSvc.h"
#include "svc/platform/Zembal2PlatformSvc.h"

namespace Hal {

namespace {

template <class T>
PlatformSvc* svc() {
    return new T;
}

template <class T>
PlatformAttrSvc* attr() {
    return new T;
}

const PlatformSvc::PlatformLimit kNone = {0, 0, 0, 0};
const PlatformSvc::PlatformLimit kStd = {4094, 32, 256, 8};
const PlatformSvc::PlatformLimit kAux16 = {4094, 32, 256, 16};
const PlatformSvc::PlatformLimit kR916 = {4094, 3, 256, 8};
// A guest sets three limits and leaves the fourth as it was.
const PlatformSvc::PlatformLimit kGuest = {4094, 0, 0, 0};

}  // namespace

const PlatformRow kPlatformRows[] = {
    // The ids as read before board detection.
    {"Caldrix", "NullPlatformSvc", "NullPlatformAttrSvc", svc<NullPlatformSvc>, attr<NullPlatformAttrSvc>, true,
     kNone, 0},
    {"Pendrax", "NullPlatformSvc", "NullPlatformAttrSvc", svc<NullPlatformSvc>, attr<NullPlatformAttrSvc>, true,
     kNone, 0},
    {"Q612", "BasePlatformSvc", "NullPlatformAttrSvc", svc<BasePlatformSvc>, attr<NullPlatformAttrSvc>, false,
     kNone, 0},
    {"Q916", "BasePlatformSvc", "NullPlatformAttrSvc", svc<BasePlatformSvc>, attr<NullPlatformAttrSvc>, false,
     kNone, 0},
    {"Q852", "BasePlatformSvc", "NullPlatformAttrSvc", svc<BasePlatformSvc>, attr<NullPlatformAttrSvc>, false,
     kNone, 0},

    {"R612", "JuskHostPlatformSvc", "JuskSccpPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskSccpPlatformAttrSvc>, false, kStd, 0},
    {"R42", "JuskHostPlatformSvc", "JuskNoZivoPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskNoZivoPlatformAttrSvc>, false, kStd, 0},
    {"R97", "JuskHostPlatformSvc", "JuskNoZivoPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskNoZivoPlatformAttrSvc>, false, kStd, 0},
    {"R78", "JuskHostPlatformSvc", "JuskSccpPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskSccpPlatformAttrSvc>, false, kStd, 0},
    {"R78a", "JuskHostPlatformSvc", "JuskSccpPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskSccpPlatformAttrSvc>, false, kStd, 0},
    {"K637", "JuskHostPlatformSvc", "K55PlatformAttrSvc", svc<JuskHostPlatformSvc>, attr<K55PlatformAttrSvc>,
     false, kStd, 0},
    {"K55S2721", "JuskHostPlatformSvc", "K55PlatformAttrSvc", svc<JuskHostPlatformSvc>, attr<K55PlatformAttrSvc>,
     false, kStd, 0},
    {"K55S2882", "JuskHostPlatformSvc", "K55PlatformAttrSvc", svc<JuskHostPlatformSvc>, attr<K55PlatformAttrSvc>,
     false, kStd, 0},
    {"K78", "JuskHostPlatformSvc", "JuskHeskPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskHeskPlatformAttrSvc>, false, kStd, 0},
    {"K49", "JuskHostPlatformSvc", "JuskHeskPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskHeskPlatformAttrSvc>, false, kStd, 0},
    {"K49a", "JuskHostPlatformSvc", "JuskHeskPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskHeskPlatformAttrSvc>, false, kStd, 0},
    {"K23", "JuskHostPlatformSvc", "JuskSccpPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskSccpPlatformAttrSvc>, false, kStd, 0},
    {"K91", "JuskHostPlatformSvc", "JuskHeskPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskHeskPlatformAttrSvc>, false, kStd, 0},
    {"K66", "JuskHostPlatformSvc", "JuskSccpPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskSccpPlatformAttrSvc>, false, kStd, 0},
    {"K40", "JuskHostPlatformSvc", "JuskNoZivoPlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<JuskNoZivoPlatformAttrSvc>, false, kStd, 0},
    {"K53", "JuskHostPlatformSvc", "Jusk1025PlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<Jusk1025PlatformAttrSvc>, false, kStd, 0},
    {"K34", "JuskHostPlatformSvc", "Jusk1025PlatformAttrSvc", svc<JuskHostPlatformSvc>,
     attr<Jusk1025PlatformAttrSvc>, false, kStd, 0},

    {"R916", "R916PlatformSvc", "PwPlatformAttrSvc", svc<R916PlatformSvc>, attr<PwPlatformAttrSvc>, false, kR916,
     0},
    {"BL10e", "ServerPlatformSvc", "ServerPlatformAttrSvc", svc<ServerPlatformSvc>, attr<ServerPlatformAttrSvc>,
     false, kStd, 0},
    {"R92", "ServerPlatformSvc", "PwPlatformAttrSvc", svc<ServerPlatformSvc>, attr<PwPlatformAttrSvc>, false,
     kStd, 0},
    {"K612", "ServerPlatformSvc", "PwPlatformAttrSvc", svc<ServerPlatformSvc>, attr<PwPlatformAttrSvc>, false,
     kStd, 0},
    {"K76", "ServerPlatformSvc", "ServerPlatformAttrSvc", svc<ServerPlatformSvc>, attr<ServerPlatformAttrSvc>,
     false, kStd, 0},
    {"K45", "ServerPlatformSvc", "K45PlatformAttrSvc", svc<ServerPlatformSvc>, attr<K45PlatformAttrSvc>, false,
     kStd, 0},
    {"K67", "ServerPlatformSvc", "ServerPlatformAttrSvc", svc<ServerPlatformSvc>, attr<ServerPlatformAttrSvc>,
     false, kStd, 0},
    {"K88", "ServerPlatformSvc", "K45PlatformAttrSvc", svc<ServerPlatformSvc>, attr<K45PlatformAttrSvc>, false,
     kStd, 0},
    {"M612", "ServerPlatformSvc", "ServerPlatformAttrSvc", svc<ServerPlatformSvc>, attr<ServerPlatformAttrSvc>,
     false, kStd, 0},
    {"Y612", "VirtPlatformSvc", "VirtPlatformAttrSvc", svc<VirtPlatformSvc>, attr<VirtPlatformAttrSvc>, false,
     kStd, 0},

    {"Q612ch4Za1", "VoltranePlatformSvc", "VoltranePlatformAttrSvc", svc<VoltranePlatformSvc>,
     attr<VoltranePlatformAttrSvc>, false, kStd, 1},
    {"Q612ch4Ru2", "VoltranePlatformSvc", "VoltranePlatformAttrSvc", svc<VoltranePlatformSvc>,
     attr<VoltranePlatformAttrSvc>, false, kStd, 1},
    {"Q612ch5Ru2", "VoltranePlatformSvc", "VoltranePlatformAttrSvc", svc<VoltranePlatformSvc>,
     attr<VoltranePlatformAttrSvc>, false, kStd, 1},
    {"Q612ch6Ru2", "VoltranePlatformSvc", "VoltranePlatformAttrSvc", svc<VoltranePlatformSvc>,
     attr<VoltranePlatformAttrSvc>, false, kStd, 1},
    {"Q274", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q274A", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q274B", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q274P2", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q274P2A", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q274P2B", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q709", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q709P2", "MibrelPlatformSvc", "MibrelPlatformAttrSvc", svc<MibrelPlatformSvc>,
     attr<MibrelPlatformAttrSvc>, false, kAux16, 0},
    {"Q916c1Ru2", "Zembal2PlatformSvc", "Zembal2PlatformAttrSvc", svc<Zembal2PlatformSvc>,
     attr<Zembal2PlatformAttrSvc>, false, kStd, 1},
    {"Q852c1Ru2", "Zembal2PlatformSvc", "Zembal2PlatformAttrSvc", svc<Zembal2PlatformSvc>,
     attr<Zembal2PlatformAttrSvc>, false, kStd, 1},
    {"Q665", "UlvarethPlatformSvc", "UlvarethPlatformAttrSvc", svc<UlvarethPlatformSvc>,
     attr<UlvarethPlatformAttrSvc>, false, kStd, 0},
    {"Q665P2", "UlvarethPlatformSvc", "UlvarethPlatformAttrSvc", svc<UlvarethPlatformSvc>,
     attr<UlvarethPlatformAttrSvc>, false, kStd, 0},
    {"R549", "GalmuthPlatformSvc", "GalmuthPlatformAttrSvc", svc<GalmuthPlatformSvc>,
     attr<GalmuthPlatformAttrSvc>, false, kStd, 2},
    {"R385", "GalmuthPlatformSvc", "GalmuthPlatformAttrSvc", svc<GalmuthPlatformSvc>,
     attr<GalmuthPlatformAttrSvc>, false, kStd, 2},
    {"K665", "OstravinPlatformSvc", "OstravinPlatformAttrSvc", svc<OstravinPlatformSvc>,
     attr<OstravinPlatformAttrSvc>, false, kAux16, 0},
    {"K385", "OstravinPlatformSvc", "OstravinPlatformAttrSvc", svc<OstravinPlatformSvc>,
     attr<OstravinPlatformAttrSvc>, false, kAux16, 0},
    {"M637", "M637PlatformSvc", "M637PlatformAttrSvc", svc<M637PlatformSvc>, attr<M637PlatformAttrSvc>, false,
     kStd, 2},
    {"M363", "M637PlatformSvc", "M637PlatformAttrSvc", svc<M637PlatformSvc>, attr<M637PlatformAttrSvc>, false,
     kStd, 2},
    {"M728", "M637PlatformSvc", "M637PlatformAttrSvc", svc<M637PlatformSvc>, attr<M637PlatformAttrSvc>, false,
     kStd, 2},
    {"K586", "CaldrixPlatformSvc", "CaldrixPlatformAttrSvc", svc<CaldrixPlatformSvc>,
     attr<CaldrixPlatformAttrSvc>, false, kStd, 2},
    {"K651", "CaldrixPlatformSvc", "CaldrixPlatformAttrSvc", svc<CaldrixPlatformSvc>,
     attr<CaldrixPlatformAttrSvc>, false, kStd, 2},
    {"K916", "CaldrixPlatformSvc", "CaldrixPlatformAttrSvc", svc<CaldrixPlatformSvc>,
     attr<CaldrixPlatformAttrSvc>, false, kStd, 2},
    {"R363", "PendraxPlatformSvc", "PendrPlatformAttrSvc", svc<PendraxPlatformSvc>,
     attr<PendrPlatformAttrSvc>, false, kStd, 2},
    {"R728", "PendraxPlatformSvc", "PendrPlatformAttrSvc", svc<PendraxPlatformSvc>,
     attr<PendrPlatformAttrSvc>, false, kStd, 2},
    {"R651", "R651PlatformSvc", "PendrPlatformAttrSvc", svc<R651PlatformSvc>, attr<PendrPlatformAttrSvc>, false,
     kStd, 2},
    {"Y637", "NimboPlatformSvc", "NimboPlatformAttrSvc", svc<NimboPlatformSvc>, attr<NimboPlatformAttrSvc>, false,
     kGuest, 0},
};

const size_t kPlatformRowCount = sizeof kPlatformRows / sizeof kPlatformRows[0];

const PlatformRow* findPlatformRow(const char* id) {
    if (id == nullptr) {
        return nullptr;
    }
    for (const PlatformRow& row : kPlatformRows) {
        if (std::strcmp(row.id, id) == 0) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace Hal
