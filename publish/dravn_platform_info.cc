// The platform object (679) and the blade object (5069): what the platform
// is and can do; and the mainboard identifier into the system information.
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "core/hal_pfm.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/con/ConSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/zivo/ZivoSvc.h"

using namespace HalDravn;

namespace {

// Tags for the platform and blade objects, the mainboard item in the system information, and the
// baud-rate array with its element tag.
const dravn_tag_t kObjPlatform = 679;
const dravn_tag_t kObjBlade = 5069;
const dravn_tag_t kTagMainboard = 2932;
const dravn_tag_t kTagBaudRates = 3964;
const dravn_tag_t kTagBaudRate = 5;

// Each value as it is before it is gathered; a value whose call throws
// keeps it.
struct PlatformFacts {
    Hal::PlatformSvc::MacInfo mac;
    uint16_t slot = 0;
    uint16_t totalSlots = 0;
    // totalSlots, or 1 when that is 0; sent as the platform's slot count.
    uint16_t slotCount = 0;
    std::string mainboard;
    Hal::PlatformSvc::PlatformLimit limits;
    uint32_t stpCapable = 0;
    uint32_t lacpCapable = 0;
    uint32_t mstpCapable = 0;
    uint32_t netRebootCapable = 0;
    uint32_t portMirrorCapable = 0;
    uint32_t secureKeyCapable = 0;
    uint32_t enableFFP = 0;
    uint32_t hasVlanAllowed = 0;
    // Starts at 1, unlike the other capability flags, so it stays 1 when the attribute map cannot
    // be read.
    uint32_t hasSwitch = 1;
    uint32_t hasProposedAdminNetwork = 0;
    std::vector<uint32_t> rates;
    uint16_t trqModId = 0;
    uint16_t trqEgressModId = 0;
    std::string marketingName;
    uint16_t guestLimit = 0;
    // Derived in gatherFacts from the slot total and guestLimit.
    uint32_t guestIds = 0;
    uint16_t virtualId = 0;
    uint16_t basePmxPU = 0;
    uint32_t hasMgmtBridgeIntfc = 0;
};

// Runs one gathering call; a throw is logged and leaves the call's values
// as they were, so that one failing call costs only its own values.
template <class F>
void gather(F f) {
    try {
        f();
    } catch (...) {
        DRAVN_LOG(kNotice, "Publish platform error: %s", currentExceptionText());
    }
}

// The guest limit: the attribute's leading decimal number, as a stream
// reads an int; 0 when absent or not a number.
uint16_t guestLimitOf(const std::map<std::string, std::string>& attrs) {
    auto it = attrs.find("maxNimboGuests");
    if (it == attrs.end()) {
        return 0;
    }
    // The stream reads the leading number: "12 guests" gives 12 and "abc" gives 0; a number
    // outside 16 bits wraps in the cast below.
    std::istringstream in(it->second);
    int n = 0;
    if (!(in >> n)) {
        return 0;
    }
    return static_cast<uint16_t>(n);
}

// Fills f with one guarded call per fact. Order matters only where a value uses an earlier one:
// slotCount and guestIds use totalSlots, and guestIds also uses guestLimit.
void gatherFacts(Hal::PlatformSvc& platform, Hal::StoreSvc& store, Hal::PlatformAttrSvc& attrSvc,
                 PlatformFacts& f) {
    gather([&] { platform.getMacInfo(f.mac); });
    gather([&] { f.slot = platform.getChassisSlotId(); });
    gather([&] { f.totalSlots = platform.getChassisTotalSlots(); });
    // A failed or zero slot total is published as 1 slot.
    f.slotCount = f.totalSlots != 0 ? f.totalSlots : 1;
    gather([&] {
        std::string id;
        platform.getMainboardId(id);
        f.mainboard = id;
    });
    gather([&] {
        Hal::PlatformSvc::PlatformLimit limits;
        platform.getPlatformLimit(limits);
        f.limits = limits;
    });
    // The attribute map is read once; without it every attribute keeps its
    // starting value.
    const std::map<std::string, std::string>* attrs = nullptr;
    // The pointer refers to the service's own map; if attrList throws, it stays null and every
    // attribute-based fact keeps its starting value.
    gather([&] { attrs = &attrSvc.attrList(); });
    if (attrs != nullptr) {
        // All ten flags share one guard, so a throw from isAttrSet leaves that flag and the flags
        // after it at their starting values, while earlier flags keep what they were set to.
        gather([&] {
            const struct {
                const char* name;
                uint32_t* value;
            } flags[] = {{"stpCapable", &f.stpCapable},
                         {"lacpCapable", &f.lacpCapable},
                         {"mstpCapable", &f.mstpCapable},
                         {"netRebootCapable", &f.netRebootCapable},
                         {"portMirrorCapable", &f.portMirrorCapable},
                         {"secureKeyCapable", &f.secureKeyCapable},
                         {"enableFFP", &f.enableFFP},
                         {"hasVlanAllowed", &f.hasVlanAllowed},
                         {"hasSwitch", &f.hasSwitch},
                         {"hasProposedAdminNetwork", &f.hasProposedAdminNetwork}};
            for (const auto& flag : flags) {
                *flag.value = attrSvc.isAttrSet(*attrs, flag.name) ? 1 : 0;
            }
        });
    }
    gather([&] {
        std::vector<uint32_t> rates;
        HalSvcs::consvc().getValidBaudRate(rates);
        f.rates = rates;
    });
    gather([&] { f.trqModId = platform.getTrqModId(); });
    gather([&] { f.trqEgressModId = platform.getTrqEgressModId(); });
    gather([&] { f.marketingName = store.getMarketingName(pfmGetSysId()); });
    if (attrs != nullptr) {
        f.guestLimit = guestLimitOf(*attrs);
    }
    // Example: 4 total slots and a guest limit of 8 give 4*8+1 = 33. With 0 or 1 slots the same
    // limit gives 9, and a limit of 0 always gives 1.
    f.guestIds = static_cast<uint32_t>(f.totalSlots > 1 ? f.totalSlots : 1) * f.guestLimit + 1;
    gather([&] { f.virtualId = platform.getVirtualId(); });
    gather([&] { f.basePmxPU = platform.getBasePmxPU(); });
    if (attrs != nullptr) {
        gather([&] { f.hasMgmtBridgeIntfc = attrSvc.isAttrSet(*attrs, "hasMgmtBridgeIntfc") ? 1 : 0; });
    }
}

// The platform object up to the MAC pool's size.
dravn_error_t buildPlatformHead(dravnmsg_t* m, const PlatformFacts& f) {
    // The message is cleared first, so a reused record starts empty.
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjPlatform));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 680, pfmGetSysId()));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 4895, f.marketingName.c_str()));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 681, pfmGetSysType() | pfmGetFamily()));
    // The mainboard item is left out when it was not read or was empty.
    if (!f.mainboard.empty()) {
        DRAVN_CHECK(dravnmsg_set_string_item(m, 4584, f.mainboard.c_str()));
    }
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 686, f.limits.maxTrunks));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 685, f.limits.maxVlans));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 4576, f.slotCount));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 3121, f.limits.maxStaticL2s));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 13843, f.limits.auxLimit));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 3862, f.stpCapable));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 3863, f.lacpCapable));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 688, f.mstpCapable));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 3883, f.netRebootCapable));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 3894, f.portMirrorCapable));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 6116, f.secureKeyCapable));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 15027, f.hasSwitch));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 9154, f.guestIds));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 6999, f.trqModId));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 7000, f.trqEgressModId));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 9153, f.virtualId));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 9156, f.basePmxPU));
    // The valid rates go out as one array in the order the console service gave them; an empty
    // list still sends an empty array.
    DRAVN_CHECK(dravnmsg_set_array_item(m, kTagBaudRates, kTagBaudRate));
    for (uint32_t rate : f.rates) {
        DRAVN_CHECK(dravnmsg_add_ulong_data(m, rate));
    }
    DRAVN_CHECK(dravnmsg_close_array_item(m, kTagBaudRates));
    std::array<uint8_t, 6> mac = baseMacOf(f.mac.baseMac);
    DRAVN_CHECK(dravnmsg_set_mac_item(m, 682, mac.data()));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 683, f.mac.firstPoolIndex));
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 684, f.mac.lastPoolIndex));
    return dravnmsg_set_uword_item(m, 13360, f.mac.macsaPoolSize);
}

// Slot and total-slot items are sent only when nonzero, so a failed read is left out rather than
// sent as 0.
dravn_error_t buildSlots(dravnmsg_t* m, const PlatformFacts& f) {
    if (f.slot != 0) {
        DRAVN_CHECK(dravnmsg_set_uword_item(m, 4552, f.slot));
    }
    if (f.totalSlots != 0) {
        DRAVN_CHECK(dravnmsg_set_uword_item(m, 15726, f.totalSlots));
    }
    return DRAVN_OK;
}

// Closes the platform and publication structures; the ASIC version is added only when the Zivo
// service answered with a non-null version.
dravn_error_t buildPlatformTail(dravnmsg_t* m, const PlatformFacts& f, bool hasZivo, const char* version) {
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 3432, hasZivo ? 1 : 0));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 6179, f.enableFFP));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 9157, f.hasVlanAllowed));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 9158, f.hasProposedAdminNetwork));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 10468, f.hasMgmtBridgeIntfc));
    if (hasZivo && version != nullptr) {
        DRAVN_CHECK(dravnmsg_set_string_item(m, 3433, version));
    }
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjPlatform));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

// Builds and sends the platform object in three parts. The Zivo query runs even after a failed
// head, but nothing is sent unless every part succeeded.
void sendPlatformObject(int fd, const PlatformFacts& f) {
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = buildPlatformHead(m, f);
    DRAVN_LOG_THROTTLED(kInfo, 0, "macInfo.macsaPoolSize = %d", f.mac.macsaPoolSize);
    if (st == DRAVN_OK) {
        st = buildSlots(m, f);
    }
    bool hasZivo = false;
    const char* version = nullptr;
    try {
        // NoSuchSvcErr means the service is absent and is published as hasZivo 0; any other throw
        // drops the whole object.
        version = HalSvcs::zivosvc().getVersion();
        hasZivo = true;
    } catch (const Hal::NoSuchSvcErr&) {
        hasZivo = false;
    } catch (...) {
        // Not knowing whether the ASIC is there, the object would say
        // something false either way; it is not sent.
        DRAVN_LOG(kErr, "HAL exception getting zivo version: %s", currentExceptionText());
        return;
    }
    if (st != DRAVN_OK) {
        return;
    }
    st = buildPlatformTail(m, f, hasZivo, version);
    if (st != DRAVN_OK) {
        return;
    }
    st = dravnmsg_send(m, fd);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending platform_info_create = %x", st);
    }
}

// The blade object carries the system ID, the slot only when it is nonzero, and the guest limit.
dravn_error_t buildBlade(dravnmsg_t* m, uint16_t slot, uint16_t maxGuests) {
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjBlade));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 8701, pfmGetSysId()));
    if (slot != 0) {
        DRAVN_CHECK(dravnmsg_set_uword_item(m, 5070, slot));
    }
    DRAVN_CHECK(dravnmsg_set_uword_item(m, 15582, maxGuests));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjBlade));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

void dravn_publish_blade_information(int fd, uint16_t slot, uint16_t maxGuests) {
    Record rec;
    dravnmsg_t* m = rec.get();
    // Nothing is built or sent unless the record reports DRAVN_OK from woken().
    if (rec.woken() != DRAVN_OK || buildBlade(m, slot, maxGuests) != DRAVN_OK) {
        return;
    }
    dravn_error_t st = dravnmsg_send(m, fd);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending blade_info_info_create = %x", st);
    }
}

// Gets the three services up front, so a platform lacking any of them publishes nothing. It then
// publishes the platform object, the blade object and the mainboard ID, each whether or not the
// one before was sent.
void publishPlatformInformation(int fd) {
    Hal::PlatformSvc* platform = nullptr;
    Hal::StoreSvc* store = nullptr;
    Hal::PlatformAttrSvc* attrs = nullptr;
    try {
        platform = &HalSvcs::platformsvc();
        store = &HalSvcs::storesvc();
        attrs = &HalSvcs::platformattrsvc();
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "Platform/Store service error. Unable to publish platform info: %s", e.what());
        return;
    }
    PlatformFacts f;
    gatherFacts(*platform, *store, *attrs, f);
    sendPlatformObject(fd, f);
    // The blade carries the guest limit read from the attributes, or 0 when it could not be read.
    dravn_publish_blade_information(fd, f.slot, f.guestLimit);
    if (!f.mainboard.empty()) {
        // Only a non-empty mainboard ID is written into the system information.
        dravn_error_t st = modifySystemInformation(kTagMainboard, f.mainboard);
        if (st != DRAVN_OK) {
            DRAVN_LOG(kErr, "dravn_publish_platform_information: error modifying stem_information (%x)", st);
        }
    }
}

}  // namespace

// Entry point; every exception, whatever its type, is caught and logged here, so none reaches the
// caller.
void dravn_publish_platform_information(int fd) {
    try {
        publishPlatformInformation(fd);
    } catch (...) {
        DRAVN_LOG(kErr, "HAL exception publishing platform info: %s", currentExceptionText());
    }
}
