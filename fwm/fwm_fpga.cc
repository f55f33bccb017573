// The FPGA check: the outcome of the last update judged first, then the
// newest image on disk against the two flash slots. A new image always goes
// into the slot the FPGA does not boot from, which is then made active; the
// running image is never overwritten, and a version that failed is
// deactivated and quarantined.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace {

// Five tries with one second after each failure, including the last, so a transport that never
// opens costs about five seconds.
const int kTransportTries = 5;
const auto kTransportPause = std::chrono::seconds(1);
const int kPathSize = 256;

// The four bytes of a build version, major first, for "%d.%d.%d.%d".
struct Quad {
    // Example: 0x01020304 splits into a=1, b=2, c=3, d=4 and prints as 1.2.3.4.
    explicit Quad(uint32_t v)
        : a(static_cast<int>(v >> 24)),
          b(static_cast<int>(v >> 16 & 0xFF)),
          c(static_cast<int>(v >> 8 & 0xFF)),
          d(static_cast<int>(v & 0xFF)) {}
    int a, b, c, d;
};

// The kinds that load a newly activated slot only at the next reboot.
bool loadsAtReboot(FWM_FPGA_T kind) {
    // TRQ is not in this list; it is loaded straight from its slot through load_trq_from_slot. Any
    // kind outside both cases gets no load step after activation.
    return kind == FWM_FPGA_QBRX || kind == FWM_FPGA_TRQ24 || kind == FWM_FPGA_QBRXE || kind == FWM_FPGA_QBRXE2;
}

void announceReboot(FWM_FPGA_T kind, int slot) {
    dbg_log(FWM_LOG_CRIT, "%s firmware update: the system will automatically reboot to activate slot %d.",
            fpga_to_str(kind), slot);
}

// Returns 1 on the first try that succeeds and 0 once all kTransportTries have failed; it never
// closes the transport itself.
int openTransport(FWM_TRANSPORT_T transport, PIC_LOCALE_T position, int node) {
    for (int attempt = 1; attempt <= kTransportTries; ++attempt) {
        if (init_transport(transport, position, node)) {
            return 1;
        }
        Hal::Time::sleepFor(kTransportPause);
    }
    return 0;
}

// The check between its banners; the transport is closed by the caller.
int checkFpga(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, uint32_t* reboot,
              FWM_TRANSPORT_T transport, const char* image_dir, FWM_ARM_BOARD_T board) {
    char const* fpga = fpga_to_str(kind);
    char const* where = pic_locale_to_str(position);
    if (flag_set("FPGA")) {
        return 0;
    }
    // Without a record an activated image is never judged, so a version
    // that does not come up would be neither deactivated nor quarantined:
    // nothing is written where no record can be kept.
    if (get_update_path(kind, position) == nullptr) {
        FWM_FAULT_AS(FWM_LOG_ERR, "fwm_check_fpga_ver", "No last-update record for %s on %s; update refused.", fpga,
                     where);
        return 0;
    }
    // A board of 0 means no ARM board; the transport then gets node -1.
    int node = -1;
    if (board != 0) {
        node = get_acm_device_node(board);
        if (node < 0) {
            dbg_log(FWM_LOG_ERR, "Can not find ACM device node for ARM board %d.", board);
            return 0;
        }
    }
    if (!openTransport(transport, position, node)) {
        dbg_log(FWM_LOG_INFO, "init_transport failed after %d retries.", kTransportTries);
        dbg_log(FWM_LOG_ERR, "%s - %s updater: could not determine version (check var/log/pexa for errors)", fpga,
                where);
        return 0;
    }
    // Only the PP transport depends on a minimum local PIC version.
    if (transport == FWM_TRANSPORT_PP && !check_min_lpic_ver(position)) {
        return 0;
    }
    if (!create_fwmgr_dir()) {
        int const err = errno;
        FWM_FAULT_AS(FWM_LOG_ERR, "fwm_check_fpga_ver", "Unable to create mgmt dir %s - %s", FWM_STATE_DIR,
                     std::strerror(err));
        return 0;
    }
    if (!check_last_update(kind, position, instance, transport)) {
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Looking for latest image in dir %s", image_dir != nullptr ? image_dir : "");
    char path[kPathSize] = {0};
    uint32_t const version = get_fpga_disk_ver(kind, path, sizeof path, image_dir);
    if (version == 0) {
        dbg_log(FWM_LOG_ERR, "No image found.");
        return 1;
    }
    Quad const v(version);
    dbg_log(FWM_LOG_INFO, "Found version %d.%d.%d.%d.", v.a, v.b, v.c, v.d);
    if (is_ver_quarantined(kind, version)) {
        dbg_log(FWM_LOG_CRIT,
                "%s - %s Version %d.%d.%d.%d is in quarantine. (Remove %s to retry QBRX bitstream update)", fpga,
                where, v.a, v.b, v.c, v.d, get_quarantine_path(kind));
        dbg_log(FWM_LOG_CRIT, "QBRX bitstream Update aborted.");
        return 1;
    }
    if (transport == FWM_TRANSPORT_SERIAL && !spi_identify_FPGALoader()) {
        dbg_log(FWM_LOG_ERR, "No FPGALoader identified on the box.");
        return 1;
    }
    uint32_t upToDate = 0;
    // activated only matters when upToDate is set. Otherwise the disk image is in neither slot and
    // goes to update_ver.
    int const activated = check_flash_ver(kind, position, version, &upToDate, reboot, transport);
    if (upToDate) {
        dbg_log(FWM_LOG_INFO, "FPGA firmware is up to date in one of the slots.\n");
        // The slot holding the disk version may just have been activated:
        // when its record or the TRQ's load failed, so did the check.
        return activated;
    }
    return update_ver(kind, position, version, path, reboot, transport);
}

}  // namespace

extern "C" {

// Slot 1 is asked first, so it wins if both report active; 0 means neither slot is active.
int get_active_slot(FWM_FPGA_T kind, FWM_TRANSPORT_T transport) {
    if (get_slot_mode(kind, 1, transport) == FWM_SLOT_ACTIVE) {
        return 1;
    }
    if (get_slot_mode(kind, 2, transport) == FWM_SLOT_ACTIVE) {
        return 2;
    }
    return 0;
}

// Any result other than 1, including 0 for no active slot, gives slot 2 as inactive only when slot
// 1 is active; otherwise slot 1 is returned.
int get_inactive_slot(FWM_FPGA_T kind, FWM_TRANSPORT_T transport) {
    return get_active_slot(kind, transport) == 1 ? 2 : 1;
}

// Returns 1 when there is no record, or when the recorded version is in flash and the version
// register is readable and nonzero. On any other outcome it deactivates the recorded slot (when
// one is named), quarantines the version and returns 0.
int check_last_update(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_TRANSPORT_T transport) {
    char const* fpga = fpga_to_str(kind);
    dbg_log(FWM_LOG_INFO, "Checking last update...");
    uint32_t slot = 0;
    uint32_t const recorded = read_last_update(kind, position, &slot);
    if (recorded == 0) {
        dbg_log(FWM_LOG_INFO, "No recent update was detected.");
        return 1;
    }
    Quad const r(recorded);
    dbg_log(FWM_LOG_INFO, "Attempted update to version %d.%d.%d.%d was detected.", r.a, r.b, r.c, r.d);
    dbg_log(FWM_LOG_INFO, "Newly active slot: %d", static_cast<int>(slot));
    // Judged once: whatever follows, the record is used up.
    std::remove(Hal::Fwm::rooted(get_update_path(kind, position)).c_str());
    dbg_log(FWM_LOG_INFO, "Checking load status...");

    bool good = false;
    // A status of 0 fails at once. Status 1 logs a success line, and any other nonzero value still
    // goes on to the flash and register comparison.
    int const status = check_load_status(kind, static_cast<int>(slot), transport);
    if (status != 0) {
        if (status == 1) {
            dbg_log(FWM_LOG_INFO, "FPGA load succeeded.");
        }
        uint32_t const inFlash = get_flash_ver(kind, static_cast<int>(slot), transport);
        Quad const f(inFlash);
        dbg_log(FWM_LOG_INFO, "Version in newly active slot: %d.%d.%d.%d", f.a, f.b, f.c, f.d);
        if (inFlash != recorded) {
            FWM_FAULT(FWM_LOG_ERR, "Version in flash and updated version don't match.");
        } else {
            dbg_log(FWM_LOG_INFO, "Getting the version currently loaded on the device...");
            uint32_t const running = get_reg_ver(kind, position, instance);
            if (running == 0) {
                FWM_FAULT(FWM_LOG_ERR, "Unable to read version register.");
            } else {
                good = true;
                Quad const g(running);
                dbg_log(FWM_LOG_INFO, "Version register: %d.%d.%d.%d", g.a, g.b, g.c, g.d);
                // A register that differs from the record still counts as good: for the kinds that
                // load at reboot the new image is in flash but not yet running.
                if (running == recorded) {
                    dbg_log(FWM_LOG_NOTICE, "Successful update to %s v%d.%d.%d.%d", fpga, r.a, r.b, r.c, r.d);
                } else {
                    dbg_log(FWM_LOG_INFO, "Updated version is in flash, but FPGA is not updated yet.");
                }
            }
        }
    }
    if (good) {
        return 1;
    }
    dbg_log(FWM_LOG_ERR, "%s update attempt failed. Check /var/log/pexa for errors", fpga);
    // A slot of 0 names no slot, so only the quarantine step follows.
    if (slot != 0) {
        dbg_log(FWM_LOG_ERR, "Deactivating %s newly active slot...", fpga);
        if (set_slot_mode(kind, static_cast<int>(slot), FWM_SLOT_INACTIVE, transport) != FWM_SLOT_INACTIVE) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to switch active slot to inactive mode.");
        }
    }
    dbg_log(FWM_LOG_CRIT, "Putting %s version %d.%d.%d.%d in quarantine.", fpga, r.a, r.b, r.c, r.d);
    if (!quarantine_ver(kind, recorded)) {
        FWM_FAULT(FWM_LOG_ERR, "Addition to quarantine failed.");
    }
    return 0;
}

// Null outputs are redirected to local sinks, so callers may pass nullptr. Returns 1 both when the
// active slot already holds the disk version and when neither slot does; up_to_date tells those
// cases apart. It returns 0 when a slot cannot be made active.
int check_flash_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t disk_version, uint32_t* up_to_date,
                    uint32_t* reboot, FWM_TRANSPORT_T transport) {
    uint32_t upSink = 0;
    uint32_t rebootSink = 0;
    up_to_date = up_to_date != nullptr ? up_to_date : &upSink;
    reboot = reboot != nullptr ? reboot : &rebootSink;
    *up_to_date = 0;
    *reboot = 0;
    dbg_log(FWM_LOG_INFO, "Determining active slot...");
    int active = get_active_slot(kind, transport);
    // With no active slot, slot 1 is forced active and a reboot is requested even before any
    // version has been compared.
    if (active == 0) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to determine active slot.");
        dbg_log(FWM_LOG_ERR, "Forcing slot 1 to active mode.");
        *reboot = 1;
        if (set_slot_mode(kind, 1, FWM_SLOT_ACTIVE, transport) != FWM_SLOT_ACTIVE) {
            dbg_log(FWM_LOG_ERR, "Unable to set slot 1 to active mode");
            return 0;
        }
        active = 1;
    }
    dbg_log(FWM_LOG_INFO, "Active slot: %d", active);
    dbg_log(FWM_LOG_INFO, "Reading version from active slot...");
    uint32_t const inActive = get_flash_ver(kind, active, transport);
    Quad const a(inActive);
    dbg_log(FWM_LOG_INFO, "Version in active slot: %d.%d.%d.%d", a.a, a.b, a.c, a.d);
    if (inActive == disk_version) {
        dbg_log(FWM_LOG_INFO, "Firmware is up to date in active slot.");
        *up_to_date = 1;
        return 1;
    }
    dbg_log(FWM_LOG_INFO, "Determining inactive slot...");
    int const inactive = get_inactive_slot(kind, transport);
    dbg_log(FWM_LOG_INFO, "Inactive slot: %d", inactive);
    dbg_log(FWM_LOG_INFO, "Reading version from inactive slot...");
    uint32_t const inInactive = get_flash_ver(kind, inactive, transport);
    Quad const i(inInactive);
    dbg_log(FWM_LOG_INFO, "Version in inactive slot: %d.%d.%d.%d", i.a, i.b, i.c, i.d);
    if (inInactive != disk_version) {
        dbg_log(FWM_LOG_INFO, "Disk image is not present on either slot.");
        return 1;
    }
    dbg_log(FWM_LOG_INFO, "Firmware is up to date on inactive slot.");
    dbg_log(FWM_LOG_INFO, "Setting slot %d to active mode...", inactive);
    if (set_slot_mode(kind, inactive, FWM_SLOT_ACTIVE, transport) != FWM_SLOT_ACTIVE) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to set slot %d to active mode.", inactive);
        return 0;
    }
    *up_to_date = 1;
    // The inactive slot has been switched to active, so the reboot kinds must leave a record for
    // check_last_update on the next run. The return value is whether that record was written.
    if (loadsAtReboot(kind)) {
        *reboot = 1;
        int const recorded =
            write_last_update(kind, position, disk_version, static_cast<uint32_t>(inactive));
        if (recorded) {
            announceReboot(kind, inactive);
        }
        return recorded;
    }
    if (kind == FWM_FPGA_TRQ) {
        return load_trq_from_slot(inactive);
    }
    // A kind outside the reboot list and TRQ gets its slot switched but returns 0.
    return 0;
}

// Writes the image into the slot not currently active, so the running slot stays untouched. The
// result is 1 only for the reboot kinds once the slot is active and the record is written, or the
// TRQ load result for TRQ; every failure leaves it 0.
int update_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t disk_version, const char* image_path,
               uint32_t* reboot, FWM_TRANSPORT_T transport) {
    uint32_t rebootSink = 0;
    reboot = reboot != nullptr ? reboot : &rebootSink;
    char const* fpga = fpga_to_str(kind);
    char const* where = pic_locale_to_str(position);
    int const slot = get_inactive_slot(kind, transport);
    *reboot = 0;
    Quad const v(disk_version);
    dbg_log(FWM_LOG_NOTICE, "Updating %s on %s to version %d.%d.%d.%d... DO NOT INTERRUPT", fpga, where, v.a, v.b,
            v.c, v.d);
    dbg_log(FWM_LOG_PROMPT, "Updating %s firmware on %s ... DO NOT INTERRUPT", fpga, where);
    dbg_log(FWM_LOG_INFO, "Loading new image onto slot %d...", slot);
    int result = 0;
    // A failed load also quarantines the version, so later runs skip this image until the
    // quarantine file is removed.
    if (!load_image(kind, slot, image_path, transport, disk_version)) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to load image into flash.");
        // The erase left the slot loading; it must not pass for one to boot.
        dbg_log(FWM_LOG_INFO, "Setting slot %d to inactive mode...", slot);
        if (set_slot_mode(kind, slot, FWM_SLOT_INACTIVE, transport) != FWM_SLOT_INACTIVE) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to set slot %d to inactive mode.", slot);
        }
        if (!quarantine_ver(kind, disk_version)) {
            FWM_FAULT(FWM_LOG_ERR, "Addition to quarantine failed.");
        }
    } else {
        dbg_log(FWM_LOG_INFO, "Changing slot mode to active...");
        if (set_slot_mode(kind, slot, FWM_SLOT_ACTIVE, transport) != FWM_SLOT_ACTIVE) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to set slot %d to active mode.", slot);
        } else if (!write_last_update(kind, position, disk_version, static_cast<uint32_t>(slot))) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to indicate that an update has occurred.");
        } else if (loadsAtReboot(kind)) {
            announceReboot(kind, slot);
            *reboot = 1;
            result = 1;
        } else if (kind == FWM_FPGA_TRQ) {
            result = load_trq_from_slot(slot);
        }
    }
    dbg_log(FWM_LOG_ALERT, "%s", "");
    return result;
}

// Returns 0 when the slot reads as version 0 or as the empty-slot version. Otherwise it configures
// the TRQ over PP, records the slot under the MEZZ locale and judges it at once with instance 0.
// That check removes the record again, and on failure deactivates the slot and quarantines the
// version.
int load_trq_from_slot(int slot) {
    uint32_t const version = get_flash_ver(FWM_FPGA_TRQ, slot, FWM_TRANSPORT_PP);
    dbg_log(FWM_LOG_INFO, "Loading TRQ bitstream from slot %d...", slot);
    if (version == 0 || version == FWM_EMPTY_SLOT_VERSION) {
        return 0;
    }
    if (!configure_trq_from_slot_pp(slot) ||
        !write_last_update(FWM_FPGA_TRQ, PIC_LOCALE_MEZZ, version, static_cast<uint32_t>(slot))) {
        return 0;
    }
    // Judged at once: the TRQ runs the slot already.
    return check_last_update(FWM_FPGA_TRQ, PIC_LOCALE_MEZZ, 0, FWM_TRANSPORT_PP);
}

// reboot is zeroed before anything runs and may be nullptr. deinit_transport is called on every
// path, including those where checkFpga returned before the transport was opened or threw.
int fwm_check_fpga_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_LOG_FUNC_T log,
                       uint32_t* reboot, FWM_TRANSPORT_T transport, const char* image_dir, FWM_ARM_BOARD_T board) {
    uint32_t sink = 0;
    reboot = reboot != nullptr ? reboot : &sink;
    *reboot = 0;
    fwm_install_log(log);
    char const* fpga = fpga_to_str(kind);
    char const* where = pic_locale_to_str(position);
    dbg_log(FWM_LOG_INFO, ">>>********** %s - %s **********>>>", fpga, where);
    int result = 0;
    try {
        result = checkFpga(kind, position, instance, reboot, transport, image_dir, board);
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
        result = 0;
    }
    deinit_transport(transport);
    dbg_log(FWM_LOG_INFO, "<<<********** %s - %s **********<<<\n", fpga, where);
    return result;
}

}  // extern "C"
