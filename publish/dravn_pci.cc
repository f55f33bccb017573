// PCI device publication: the PCI service's expected devices that are
// present, and for each the CPU die it hangs off with its link type.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "core/DevErr.h"
#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/NotInitialized.h"
#include "core/SvcErr.h"
#include "core/hal_pfm.h"
#include "publish/dravn_devices_internal.h"
#include "publish/hal_dravnif.h"
#include "svc/pci/PciSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sw/VTrunkMbr.h"

using namespace HalDravn;

namespace {

// Devices from this vendor whose device ID is one of kMakerSwitchDevids get their hardware ID
// adjusted in mapHwId.
const uint16_t kMakerVendor = 0xB7B7;
const uint16_t kMakerSwitchDevids[] = {1, 4, 6};
// This owner value, together with a unit-0 NIC name, selects the NIC link types below.
const uint32_t kOwnerTrafficKernel = 2;
// Bits of PciDevInfo::flags; kFlagCryptoVf counts only together with devindex kDevindexVf.
const uint32_t kFlagNicFlagged = 0x2u;
const uint32_t kFlagCryptoVf = 0x200u;
const uint8_t kDevindexVf = 0xff;

// Devices known by a word in their name, tried in this order; the first
// that the name holds decides.
struct LinkRow {
    const char* word;
    pci_device_obj_t type;
    // The type instead when the flags hold `altFlag` and the device index
    // is kDevindexVf (0: never).
    uint32_t altFlag;
    pci_device_obj_t altType;
};
// Order matters: a name holding both "crypto" and "npu" is published as a crypto device.
const LinkRow kLinkRows[] = {
    {"crypto", PCI_OBJ_CRYPTO, kFlagCryptoVf, PCI_OBJ_CRYPTO_VF},
    {"qbrx_lbb", PCI_OBJ_QBRX, 0, PCI_OBJ_QBRX},
    {"npu", PCI_OBJ_NPU, 0, PCI_OBJ_NPU},
};

// Publishes one object linking a PCI device name to its CPU die string, link type and chassis
// slot; a send failure is only logged.
void dravn_publish_cpu_die_to_pci_device(int conn, const char* name, const char* die, pci_device_obj_t type,
                                         uint16_t slot) {
    ObjectMessage msg(10008);
    msg.string(10010, name).string(10011, die).ulong(10012, type).uword(10013, slot);
    if (msg.send(conn) != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending cpu_die_to_pci_device = %x", msg.status());
    }
}

}  // namespace

namespace HalDravn {

// Picks a link type for the device and publishes its die link. A device that is neither a
// traffic-kernel unit-0 NIC nor named by a kLinkRows word gets no link.
void dravn_publish_pci_device_link(int conn, const std::string& name, const Hal::PciDevInfo& record) {
    bool found = false;
    pci_device_obj_t type = PCI_OBJ_NIC;
    // A unit-0 NIC with any other owner is not handled as a NIC here and falls through to the name
    // table.
    if (dravn_is_unit0_nic(name) && record.owner == kOwnerTrafficKernel) {
        Hal::VTrunkMbr mbr;
        std::string ifName = HalSvcsUtil::getIfnamefromNicname(name);
        // Trunk membership with a nonzero flag wins over the NIC flag bit; with neither, the type
        // stays PCI_OBJ_NIC.
        if (HalSvcsUtil::findVTrunkMbr(HalSvcs::swsvc(), ifName, mbr) && mbr.flag != 0) {
            type = PCI_OBJ_NIC_TRUNK_AUX;
        } else if ((record.flags & kFlagNicFlagged) != 0) {
            type = PCI_OBJ_NIC_FLAGGED;
        }
        found = true;
    } else {
        for (const LinkRow& row : kLinkRows) {
            if (name.find(row.word) != std::string::npos) {
                // Example: a crypto device with flags 0x200 and devindex 0xff becomes
                // PCI_OBJ_CRYPTO_VF, while the same flags with devindex 3 stay PCI_OBJ_CRYPTO.
                bool alt =
                    row.altFlag != 0 && (record.flags & row.altFlag) != 0 && record.devindex == kDevindexVf;
                type = alt ? row.altType : row.type;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        return;
    }
    uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
    char die[32];
    // The die string is slot-die: slot 2 and die 1 give "2-1". Two 32-bit numbers and a dash fit
    // in the buffer.
    std::snprintf(die, sizeof die, "%u-%u", static_cast<unsigned>(slot), static_cast<unsigned>(record.die));
    dravn_publish_cpu_die_to_pci_device(conn, name.c_str(), die, type, slot);
}

}  // namespace HalDravn

// For this vendor's listed switch device IDs, the published hardware ID is the switch service's
// adjustment of the module ID for the local slot, narrowed to 16 bits. For all other devices it is
// the module ID unchanged.
int mapHwId(const Hal::PciDevInfo& dev) {
    if (dev.vendor == kMakerVendor) {
        for (uint16_t devid : kMakerSwitchDevids) {
            if (dev.devid == devid) {
                uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
                return static_cast<uint16_t>(HalSvcs::swsvc().adjustModid(slot, dev.modid));
            }
        }
    }
    return dev.modid;
}

// Sends one PCI device object, then runs the result poll with suppressPoll whether or not the send
// succeeded.
void dravn_publish_pci_device(int conn, const char* name, char* platform, unsigned vendor, unsigned devid,
                              unsigned devclass, int bus, int slot, int func, int owner, int flags,
                              int bandwidth, int devindex, int hwid, int suppressPoll) {
    {
        ObjectMessage msg(695);
        // Integer arguments are narrowed to the field widths, so bus, slot, func, devindex and
        // hwid keep only their low 8 bits; null strings go out as empty.
        msg.string(696, name != nullptr ? name : "")
            .string(697, pfmGetSysId())
            .byte(4394, static_cast<uint8_t>(devindex))
            .byte(9152, static_cast<uint8_t>(hwid))
            .string(698, platform != nullptr ? platform : "")
            .uword(699, static_cast<uint16_t>(vendor))
            .uword(700, static_cast<uint16_t>(devid))
            .ulong(701, devclass)
            .byte(702, static_cast<uint8_t>(bus))
            .byte(703, static_cast<uint8_t>(slot))
            .byte(704, static_cast<uint8_t>(func))
            .ulong(4759, static_cast<uint32_t>(owner))
            .ulong(5098, static_cast<uint32_t>(flags))
            .ulong(9375, static_cast<uint32_t>(bandwidth));
        // Only a failure in the send itself is logged, at critical level.
        if (msg.send(conn) != DRAVN_OK && msg.failedInSend()) {
            DRAVN_LOG(kCrit, "Error sending pci_device_create = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

// Publishes every expected PCI device the validator finds present, each followed by its die link.
// Returns -1 only when the PCI service is absent or the services are not initialized; otherwise
// returns 0, even after other errors.
int dravn_push_pci(int conn, int suppressPoll) {
    try {
        Hal::PciSvc& svc = HalSvcs::pcisvc();
        // A copy: the service's table is not held while the messages go.
        const std::map<std::string, Hal::PciDevInfo> devices = svc.pci();
        const Hal::PciValidator& present = svc.validator();
        char noPlatform[] = "";
        for (const auto& d : devices) {
            const Hal::PciDevInfo& r = d.second;
            // A device that fails the presence check is logged with its bus, slot and function and
            // is published neither as a device nor as a link.
            if (!present(r)) {
                DRAVN_LOG(kErr, "Device %s expected, but not found at: %x:%x.%x", d.first.c_str(), r.bus,
                          r.slot, r.func);
                continue;
            }
            // The published name carries the slot through addnicslot, and the link uses the same
            // name.
            std::string name = HalSvcsUtil::addnicslot(d.first);
            dravn_publish_pci_device(
                conn, name.c_str(), noPlatform, r.vendor, r.devid, r.devclass, static_cast<int>(r.bus),
                static_cast<int>(r.slot), static_cast<int>(r.func), r.owner, static_cast<int>(r.flags),
                static_cast<int>(r.bandwidth_factor), r.devindex, mapHwId(r), suppressPoll);
            dravn_publish_pci_device_link(conn, name, r);
        }
        return 0;
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kDebug, "dravn_push_pci PciSvc not supported on this platform");
        return -1;
    } catch (const NotInitialized&) {
        DRAVN_LOG(kNotice, "dravn_push_pci HAL services not initialized");
        return -1;
    } catch (const Hal::SvcErr& e) {
        DRAVN_LOG(kErr, "HAL Service Error: %s", e.what());
    } catch (const Hal::DevErr& e) {
        DRAVN_LOG(kErr, "HAL Device Error: %s", e.what());
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL General Exception: %s", e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "HAL Unknown Exception");
    }
    return 0;
}
