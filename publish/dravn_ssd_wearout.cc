// Logical disks (8060) and the wear-out data of solid-state disks: a
// solid-state logical disk that appears has the wear-out data of the
// physical disk behind it published; one that goes raises an event that
// names the disk and its serial number.
#include <strings.h>

#include <exception>
#include <limits>
#include <string>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "dev/disk/DiskInfo.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/store/StoreSvc.h"

using namespace HalDravn;

namespace {

const dravn_tag_t kObjLogicalDisk = 8060;
const dravn_tag_t kTagLogicalName = 8062;
const dravn_tag_t kTagDevice = 8063;
const dravn_tag_t kTagMedia = 8064;
const dravn_tag_t kObjPhysicalDisk = 8155;
const dravn_tag_t kTagWearIndicator = 10036;
const dravn_tag_t kTagAvailableSpace = 10037;

const char kSolidState[] = "solid_state";
// Compared with diskRemainingLife's result; on a match sendWearout leaves out the remaining-life
// item and the debug line reports no estimation.
const uint64_t kNoEstimate = std::numeric_limits<uint64_t>::max();

// The warning event names the logical disk and the serial; the static site is built once per
// process.
void diskRemoved(const char* disk, const char* serial) {
    // clang-format off
    static struct log_site site = {LOG_MOD_TALVO_LIBHAL | 0x0009u, "SSD drive $disk (S/N: $sn) was removed!",
                                   "hal_dravnif", __PRETTY_FUNCTION__, __LINE__, 0, 0, 0, 0, 0, 0, 0};
    // clang-format on
    if (log_accept(kWarning, &site)) {
        log_dispatch(kWarning, &site, 0, "disk", disk, "sn", serial, (const char*)0, (const char*)0);
    }
}

bool solidState(const char* media) {
    // A case-insensitive prefix match over the 11 characters of "solid_state" without its
    // terminator: "Solid_State" and "solid_state_x" match, "solid" does not. The caller has
    // already ruled out a null media.
    return strncasecmp(media, kSolidState, sizeof kSolidState - 1) == 0;
}

void logicalDiskDeleted(Hal::StoreSvc& store, const char* name, const char* device) {
    DRAVN_LOG(kDebug, "logical_disk delete received: name[%s] dev[%s]", name,
              device != nullptr ? device : "");
    std::string serial;
    // The name is tried first, then the device when the name gives no serial; `key` is whichever
    // lookup ran last, and the deletion uses it.
    const char* key = name;
    store.findPhysicalDisk(name, serial);
    if (serial.empty() && device != nullptr) {
        store.findPhysicalDisk(device, serial);
        key = device;
    }
    // Without a serial no event is raised and nothing is deleted.
    if (serial.empty()) {
        DRAVN_LOG(kErr, "Physical disk %s not found for logical disk delete", name);
        return;
    }
    // The event names the logical disk by its name even when the serial was found through the
    // device.
    diskRemoved(name, serial.c_str());
    store.delPhysicalDisk(key, serial.c_str());
}

void logicalDiskCreated(Hal::StoreSvc& store, const char* name, const char* media) {
    if (media == nullptr) {
        DRAVN_LOG(kErr, "logical_disk media type unknown");
        return;
    }
    DRAVN_LOG(kDebug, "logical_disk create received: name[%s] media[%s]", name, media);
    if (!solidState(media)) {
        // A disk that is not solid-state is removed from the store by name with an empty serial,
        // and nothing is published.
        store.delPhysicalDisk(name, "");
        return;
    }
    std::string serial;
    store.findPhysicalDisk(name, serial);
    if (serial.empty()) {
        DRAVN_LOG(kErr, "Physical disk %s not found for logical disk create", name);
        return;
    }
    // Disk info is refreshed before the wear-out data for the serial is published on the live
    // connection; the status that call returns is not checked here.
    store.updateDiskInfo();
    DRAVN_LOG(kDebug, "New SSD disk inserted, updating wearout info");
    dravn_update_ssd_wearout_info(sockFd(), serial.c_str());
    DRAVN_LOG(kDebug, "Wearout info updated for SSD sled plugged in");
}

dravn_error_t addWearout(dravnmsg_t* m, dravn_tag_t tag, const Hal::DiskInfo::WearoutInfo& w) {
    DRAVN_CHECK(dravnmsg_set_structure_item(m, tag));
    // Three bytes per wear-out structure: current, worst and threshold.
    DRAVN_CHECK(dravnmsg_set_byte_item(m, 10015, w.current));
    DRAVN_CHECK(dravnmsg_set_byte_item(m, 10016, w.worst));
    DRAVN_CHECK(dravnmsg_set_byte_item(m, 10017, w.threshold));
    return dravnmsg_close_structure_item(m, tag);
}

dravn_error_t sendWearout(int fd, const Hal::DiskInfo::Shelf& disk, uint64_t life) {
    Record rec;
    dravnmsg_t* m = rec.get();
    DRAVN_CHECK(rec.woken());
    DRAVN_CHECK(dravnmsg_clear(m));
    // One modify of the physical disk object, keyed by the serial item, carrying the power-on
    // hours, the remaining life when there is an estimate, and the two wear-out structures.
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpModify));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjPhysicalDisk));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 8156, disk.serial.c_str()));
    DRAVN_CHECK(dravnmsg_set_uquad_item(m, 10038, disk.power_on_hours));
    if (life != kNoEstimate) {
        DRAVN_CHECK(dravnmsg_set_uquad_item(m, 10039, life));
    }
    DRAVN_CHECK(addWearout(m, kTagWearIndicator, disk.wear_indicator));
    DRAVN_CHECK(addWearout(m, kTagAvailableSpace, disk.available_space));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjPhysicalDisk));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kOpModify));
    return dravnmsg_send(m, fd);
}

}  // namespace

void dravn_process_logical_disk(dravnmsg_t* msg, int action) {
    Text name;
    Text device;
    Text media;
    bool read = dravnmsg_get_structure_data_item(msg, kObjLogicalDisk) == DRAVN_OK;
    // Name, device and media may come in any order; other items are skipped, and a failing skip
    // drops the request with a warning.
    for (dravn_tag_t tag = read ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagLogicalName) {
            name.reset(dravnmsg_get_string_data_item_default(msg, nullptr));
        } else if (tag == kTagDevice) {
            device.reset(dravnmsg_get_string_data_item_default(msg, nullptr));
        } else if (tag == kTagMedia) {
            media.reset(dravnmsg_get_string_data_item_default(msg, nullptr));
        } else if (dravnmsg_skip_data_item(msg) != DRAVN_OK) {
            read = false;
            break;
        }
    }
    if (!read) {
        DRAVN_LOG(kWarning, "%s: request ignored: unable to read dravn_logical_disk message.",
                  "dravn_process_logical_disk");
        return;
    }
    // A logical disk without a name is ignored.
    if (name.get() == nullptr) {
        return;
    }
    try {
        // Action 0 is a delete and 1 a create; any other value does nothing. A platform without
        // the store service only gets the debug line below.
        if (action == 0) {
            logicalDiskDeleted(HalSvcs::storesvc(), name.get(), device.get());
        } else if (action == 1) {
            logicalDiskCreated(HalSvcs::storesvc(), name.get(), media.get());
        }
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kDebug, "No SSD MWI update available on this platform");
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL exception processing logical disk object: %s", e.what());
    }
}

dravn_error_t dravn_update_ssd_wearout_info(int fd, const char* serial) {
    // A null or empty serial returns kCodeNoKey before the store service is touched.
    if (serial == nullptr || *serial == '\0') {
        return kCodeNoKey;
    }
    try {
        Hal::StoreSvc& store = HalSvcs::storesvc();
        Hal::DiskInfo::Shelf disk;
        // kCodeNotFound when the store has no shelf entry for the serial.
        if (!store.getDiskShelf(serial, disk)) {
            return kCodeNotFound;
        }
        DRAVN_LOG(kDebug,
                  "Updating SSD wear info of %s(bay=%d,shelf=%s,model=%s,serial=%s):power_on_hours(%lld),"
                  "wi.current(%d),wi.worst(%d),wi.threshold(%d),sa.current(%d),sa.worst(%d),sa.threshold(%d)",
                  disk.name.c_str(), static_cast<int>(disk.bay), disk.shelf.c_str(), disk.model.c_str(),
                  disk.serial.c_str(), static_cast<long long>(disk.power_on_hours),
                  disk.wear_indicator.current, disk.wear_indicator.worst, disk.wear_indicator.threshold,
                  disk.available_space.current, disk.available_space.worst, disk.available_space.threshold);
        // Estimated from the power-on hours and the current wear indicator value.
        uint64_t life = store.diskRemainingLife(disk.power_on_hours, disk.wear_indicator.current);
        if (life == kNoEstimate) {
            DRAVN_LOG(kDebug, "Updating: power_on_hours: %llu, remaining_life: no estimation",
                      static_cast<unsigned long long>(disk.power_on_hours));
        } else {
            DRAVN_LOG(kDebug, "Updating: power_on_hours: %llu, remaining_life: %llu",
                      static_cast<unsigned long long>(disk.power_on_hours),
                      static_cast<unsigned long long>(life));
        }
        dravn_error_t st = sendWearout(fd, disk, life);
        if (st == DRAVN_OK) {
            DRAVN_LOG(kDebug, "SSD wearout info for disk (s/n:%s) was updated.", disk.serial.c_str());
        } else {
            DRAVN_LOG(kErr, "Failed to update SSD wearout information (%x)", st);
        }
        return st;
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kDebug, "No SSD MWI update available on this platform");
        return kCodeNotImplemented;
    } catch (...) {
        DRAVN_LOG(kErr, "HAL exception publishing SSD wear-out info: %s", currentExceptionText());
        return kCodeServiceFailed;
    }
}
