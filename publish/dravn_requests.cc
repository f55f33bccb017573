// The dispatcher's own small handlers: the daemon's phase, the chassis
// primary slot, disk events, the status replies that are only logged, and
// the answer to what is not implemented.
#include <exception>

#include "client/HalSync.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/store/StoreSvc.h"

using namespace HalDravn;

namespace {

// Same tag value as the object dravn_query_dravn_phase asks about; dravn_stat_process reads this
// object.
const dravn_tag_t kObjStatus = 3095;
const dravn_tag_t kTagPhase = 3096;
const dravn_tag_t kObjChassis = 4597;
const dravn_tag_t kTagPrimarySlot = 4691;
const dravn_tag_t kObjDiskBay = 8151;
const dravn_tag_t kTagBaySerial = 8153;
const dravn_tag_t kTagBaySled = 10028;
const dravn_tag_t kObjPhysicalDisk = 8155;
const dravn_tag_t kTagDiskSerial = 8156;
const dravn_tag_t kTagDiskName = 8569;

// Reads a reply object's index, logs it and passes the rest.
void statusReply(dravnmsg_t* msg, dravn_tag_t object, dravn_tag_t indexTag, const char* fn) {
    // When the object cannot be entered it is still closed, and nothing is read or logged.
    if (dravnmsg_get_structure_data_item(msg, object) != DRAVN_OK) {
        dravnmsg_close_structure_item(msg, object);
        return;
    }
    // A missing index reads as 0; every item left afterwards is skipped so the object is consumed
    // before it is closed.
    unsigned index = dravnmsg_find_uword_item_default(msg, indexTag, 0);
    DRAVN_LOG(kDebug, "%s: read index=%u", fn, index);
    while (dravnmsg_next_tag(msg) != 0) {
        dravnmsg_skip_data_item(msg);
    }
    dravnmsg_close_structure_item(msg, object);
}

// The log site is static, built once per process; log_accept is asked first, so the sled number is
// formatted only when the warning will be emitted.
void diskRemoved(unsigned sled, const char* serial) {
    // clang-format off
    static struct log_site site = {LOG_MOD_TALVO_LIBHAL | 0x0011u, "Disk at $dsled (S/N:$sn) was removed!",
                                   "hal_dravnif", __PRETTY_FUNCTION__, __LINE__, 0, 0, 0, 0, 0, 0, 0};
    // clang-format on
    if (log_accept(kWarning, &site)) {
        log_dispatch(kWarning, &site, 0, "dsled", lfmt("%u", sled), "sn", serial, (const char*)0,
                     (const char*)0);
    }
}

}  // namespace

void dravn_stat_process(dravnmsg_t* msg) {
    // Nothing happens when the status object cannot be entered.
    if (dravnmsg_get_structure_data_item(msg, kObjStatus) != DRAVN_OK) {
        return;
    }
    for (dravn_tag_t tag = dravnmsg_next_tag(msg); tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag != kTagPhase) {
            dravnmsg_skip_data_item(msg);
            continue;
        }
        // Only the low 8 bits count: a value of 0x105 gives phase 5, which sets
        // kStateNotPhaseZero, while 0x100 gives phase 0 and clears it, so the bit follows the
        // latest reply both ways.
        unsigned phase = dravnmsg_get_ulong_data_item_default(msg, 0) & 0xffu;
        if (phase != 0) {
            HalState::stateflags_ |= kStateNotPhaseZero;
        } else {
            HalState::stateflags_ &= ~kStateNotPhaseZero;
        }
        // The Start or Skip notice is logged only for the first phase seen, since kStatePhaseSeen
        // is set right after and is not cleared in this file.
        if ((HalState::stateflags_ & kStatePhaseSeen) == 0) {
            DRAVN_LOG(kNotice, "%s platform publishing (dravn phase = %u)",
                      (HalState::stateflags_ & kStateNotPhaseZero) != 0 ? "Skip" : "Start", phase);
            HalState::stateflags_ |= kStatePhaseSeen;
        }
    }
    dravnmsg_close_structure_item(msg, kObjStatus);
}

// Always returns DRAVN_OK, even when the chassis object cannot be entered.
dravn_error_t dravn_chassis_process(dravnmsg_t* msg) {
    if (dravnmsg_get_structure_data_item(msg, kObjChassis) != DRAVN_OK) {
        return DRAVN_OK;
    }
    for (dravn_tag_t tag = dravnmsg_next_tag(msg); tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag != kTagPrimarySlot) {
            dravnmsg_skip_data_item(msg);
            continue;
        }
        unsigned primary = dravnmsg_get_uword_data_item_default(msg, 0);
        DRAVN_LOG(kDebug, "dravn_chassis got primary slot id = %u", primary);
        Hal::PlatformSvc& platform = HalSvcs::platformsvc();
        // This chassis is the controller only when the daemon's primary slot equals its own slot
        // id: primary 2 on slot 2 gives true, on slot 1 false. An unreadable primary reads as 0.
        platform.setChassisController(primary == platform.getChassisSlotId());
    }
    dravnmsg_close_structure_item(msg, kObjChassis);
    return DRAVN_OK;
}

void dravn_process_disk_bay(dravnmsg_t* msg) {
    Text serial;
    unsigned sled = 0;
    bool read = dravnmsg_get_structure_data_item(msg, kObjDiskBay) == DRAVN_OK;
    // Unknown items are skipped; a failing skip, like a failure to enter the object, ends reading
    // and drops the whole request with one warning.
    for (dravn_tag_t tag = read ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagBaySerial) {
            serial.reset(dravnmsg_get_string_data_item_default(msg, nullptr));
        } else if (tag == kTagBaySled) {
            sled = dravnmsg_get_uword_data_item_default(msg, 0);
        } else if (dravnmsg_skip_data_item(msg) != DRAVN_OK) {
            read = false;
            break;
        }
    }
    if (!read) {
        DRAVN_LOG(kWarning, "%s: request ignored: unable to read dravn_disk_bay message.",
                  "dravn_process_disk_bay");
        return;
    }
    // Acts only when a non-empty serial and a non-zero sled were both read; 0 is also what an
    // absent sled leaves.
    if (serial.get() == nullptr || serial.empty() || sled == 0) {
        return;
    }
    DRAVN_LOG(kDebug, "disk_bay delete received: s/n[%s] sled[%u]", serial.get(), sled);
    diskRemoved(sled, serial.get());
}

void dravn_process_physical_disk(dravnmsg_t* msg, int create) {
    Text serial;
    Text name;
    bool read = dravnmsg_get_structure_data_item(msg, kObjPhysicalDisk) == DRAVN_OK;
    for (dravn_tag_t tag = read ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagDiskSerial) {
            serial.reset(dravnmsg_get_string_data_item_default(msg, nullptr));
        } else if (tag == kTagDiskName) {
            name.reset(dravnmsg_get_string_data_item_default(msg, nullptr));
        } else if (dravnmsg_skip_data_item(msg) != DRAVN_OK) {
            read = false;
            break;
        }
    }
    if (!read) {
        DRAVN_LOG(kWarning, "%s: request ignored: unable to read dravn_physical_disk message.",
                  "dravn_process_physical_disk");
        return;
    }
    // Both serial and name must have been read; either one missing ends the handler without a log
    // line.
    if (serial.get() == nullptr || name.get() == nullptr) {
        return;
    }
    // A delete is only logged; the store service is not touched.
    if (create == 0) {
        DRAVN_LOG(kDebug, "physical_disk delete received: serial number[%s] name[%s]", serial.get(),
                  name.get());
        return;
    }
    DRAVN_LOG(kDebug, "physical_disk create received: serial number[%s] name[%s]", serial.get(), name.get());
    try {
        Hal::StoreSvc& store = HalSvcs::storesvc();
        // Disk info is refreshed before the new disk is added under its name and serial. A
        // platform without the store service only gets a debug line; other exceptions are logged
        // and not passed on.
        store.updateDiskInfo();
        store.addPhysicalDisk(name.get(), serial.get());
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kDebug, "No SSD MWI update available on this platform");
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL exception updating disk info: %s", e.what());
    }
}

// Each of these four handlers passes an object tag and its index tag; the pairs match the rows of
// the sensor queries, such as 2849 and 2850 for the cpu one.
void chassis_power_supply_status_reply(dravnmsg_t* msg) {
    statusReply(msg, 2859, 2860, "chassis_power_supply_status_reply");
}

void chassis_fan_status_reply(dravnmsg_t* msg) {
    statusReply(msg, 2856, 2857, "chassis_fan_status_reply");
}

void chassis_temperature_status_reply(dravnmsg_t* msg) {
    statusReply(msg, 2853, 2854, "chassis_temperature_status_reply");
}

void cpu_status_reply(dravnmsg_t* msg) {
    statusReply(msg, 2849, 2850, "cpu_status_reply");
}

dravn_error_t hal_dravn_send_op_not_implemented(dravn_tag_t tag, dravnmsg_t* request) {
    Record answer;
    // The status of answer() only gates the items below; recordEvent runs whether or not it
    // succeeded.
    dravn_error_t st = answer.answer(request);
    recordEvent(kCodeNotImplemented, "The requested operation is not implemented yet.");
    dravnmsg_t* m = answer.get();
    if (st == DRAVN_OK) {
        st = dravnmsg_set_structure_item(m, kTagResult);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_set_ulong_item(m, kTagResultCode, kCodeNotImplemented);
    }
    if (st == DRAVN_OK) {
        // The result text comes from get_norvstrerror, read after recordEvent has run.
        st = dravnmsg_set_string_item(m, kTagResultText, get_norvstrerror());
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_set_tag_item(m, kTagResultOp, tag);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_close_structure_item(m, kTagResult);
    }
    // A build failure is logged with its status in decimal and returned without sending.
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "hal_dravn_send_op_not_implemented: error status=%d", static_cast<int>(st));
        return st;
    }
    // The answer goes out on sockFd(), the live connection, whatever connection the request came
    // on.
    st = dravnmsg_send(m, sockFd());
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "error sending op_not_implemented status = %x", st);
    }
    return st;
}
