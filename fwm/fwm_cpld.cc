// CPLD firmware: the version read through the LOP daemon, the decision to
// update, and the outside update program, after which the system restarts.
#include <cstdio>
#include <exception>
#include <string>

#include "fwm/fwm_internal.h"
#include "fwm/fwm_rp_internal.h"

using namespace Hal::Fwm::Rp;

namespace {

// From this many consecutive failures on, no update is tried.
const int kFailLimit = 2;

}  // namespace

namespace Hal {
namespace Fwm {

// Logs the warnings before the outside program starts, then runs it through sys_exe_cmd; only an
// exit code of 0 counts as success, and no step here restarts the system itself. An empty gpio
// still becomes its own argument word after commandWord.
bool run_cpld_update(std::string const& image, std::string const& gpio) {
    dbg_log(FWM_LOG_NOTICE, "Updating CPLD to %s with GPIO %s", image.c_str(), gpio.c_str());
    dbg_log(FWM_LOG_ALERT, "Updating CPLD ... DO NOT POWER DOWN");
    dbg_log(FWM_LOG_PROMPT, "Updating CPLD ... DO NOT POWER DOWN OR INTERRUPT!");
    // The names come from a directory listing: any that a shell would read
    // as more than a word goes quoted.
    std::string const command = FWM_CPLD_UPDATE_PATH " " + commandWord(image) + " " + commandWord(gpio);
    int const rc = sys_exe_cmd(command.c_str(), FWM_LOG_INFO);
    dbg_log(FWM_LOG_ALERT, "%s", "");
    dbg_log(FWM_LOG_DEBUG, "Full command[%s]", command.c_str());
    dbg_log(FWM_LOG_NOTICE, "%s returns %d", FWM_CPLD_UPDATE_PATH, rc);
    if (rc != 0) {
        dbg_log(FWM_LOG_CRIT, "CPLD update failed. Check /var/log/pexa for errors");
        return false;
    }
    dbg_log(FWM_LOG_NOTICE, "CPLD updated successfully");
    dbg_log(FWM_LOG_NOTICE, "(the system will automatically reboot)");
    return true;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

// Zeroes the output before anything else, so every failure path leaves 0 behind. It sends one read
// request for the CPLD object on this node to the LOP daemon socket and returns 1 only when the
// daemon status is 0. Socket and other std exceptions are caught, logged and turned into 0.
int get_cpld_ver(uint16_t* version) {
    if (version != nullptr) {
        *version = 0;
    }
    try {
        TrelldClientSock sock(kCpldSock);
        if (sock.getSockFd() < 0) {
            throw TrelldClientSockErr("socket unavailable");
        }
        std::vector<unsigned char> reply;
        exchange(sock, request(kRead, kObjCpld, kOwnNode), reply, "cpld blade register reply:");
        uint8_t const status = daemonStatus(reply);
        if (status != 0) {
            dbg_log(FWM_LOG_ERR, "Unable to get CPLD firmware versions (status: %d)", status);
            return 0;
        }
        // The version is the first payload byte of reply command 1, so it fits in 0x00 to 0xFF
        // even though the output is 16 bits wide.
        uint8_t const value = replyCommand(reply, 1).payload[0];
        dbg_log(FWM_LOG_INFO, "Current version is 0x%x", value);
        if (version != nullptr) {
            *version = value;
        }
        return 1;
    } catch (TrelldClientSockErr const& e) {
        dbg_log(FWM_LOG_ERR, "Unable to connect to LOP:%s.", e.what());
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
    }
    return 0;
}

// Returns 1 when nothing is left to do or the update ran, and 0 when the check was skipped or
// failed. A missing image counts as nothing to do and returns 1. The gates run in a fixed order:
// running version, disk version, auto-update floor, marker, version compare, failure count.
int check_cpld_ver(const char* prefix, uint16_t lowest_auto, const char* gpio_image) {
    if (prefix == nullptr) {
        dbg_log(FWM_LOG_ERR, "Invalid CPLD prefix.  Skip update ...");
        return 0;
    }
    uint16_t running = 0;
    if (!get_cpld_ver(&running)) {
        dbg_log(FWM_LOG_ERR, "Unable to determine version. Skip update ...");
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Looking for latest bitstream in dir %s", FWM_FIRMWARE_DIR);
    char path[256] = {0};
    uint32_t const disk = get_cpld_disk_ver(path, sizeof path, prefix);
    if (disk == 0) {
        dbg_log(FWM_LOG_ERR, "No image found.");
        return 1;
    }
    dbg_log(FWM_LOG_INFO, "Found disk version 0x%02x", disk);
    // Example: disk 0x05 with lowest_auto 0x08 skips the update without looking at the marker or
    // the failure count.
    if (disk < lowest_auto) {
        dbg_log(FWM_LOG_NOTICE,
                "The disk version (0x%02x) does not support auto update. Version 0x%02x or higher is "
                "required. Skip "
                "update ...",
                disk, lowest_auto);
        return 0;
    }
    bool const marker = Hal::Fwm::existsRooted(FWM_CPLD_MARKER_PATH);
    if (marker) {
        dbg_log(FWM_LOG_INFO, "%s found", FWM_CPLD_MARKER_PATH);
    }
    // Comparisons are numeric: disk 0x10 against running 0x10 needs no update. A marker left over
    // from an earlier attempt is then removed, because the running version has caught up.
    if (disk <= running) {
        dbg_log(FWM_LOG_INFO, "CPLD update not required.");
        if (marker) {
            if (std::remove(Hal::Fwm::rooted(FWM_CPLD_MARKER_PATH).c_str()) == 0) {
                dbg_log(FWM_LOG_INFO, "Previous CPLD update attempt flag cleared (%s)", FWM_CPLD_MARKER_PATH);
            } else {
                dbg_log(FWM_LOG_ERR, "Failed to remove %s", FWM_CPLD_MARKER_PATH);
            }
        }
        return 1;
    }
    // Updated before the last power cycle and still old: trying again would
    // only restart the system again.
    if (marker) {
        dbg_log(FWM_LOG_ERR, "CPLD not updated after previous power cycle. Skip update ...");
        return 0;
    }
    // With kFailLimit 2, stored counts of 0, 1 and 2 still try the update; a count of 3 or more
    // stops here until the counter file is removed.
    int const fails = read_rp_fails(FWM_FAILS_CPLD);
    if (fails > kFailLimit) {
        dbg_log(FWM_LOG_ERR,
                "too many consecutive firmware update failures (%d). Reboot or remove %s to retry.", fails,
                get_rp_fails_path(FWM_FAILS_CPLD));
        return 0;
    }
    // A null gpio_image is passed as an empty string. Success resets the failure counter; failure
    // stores the count read above plus one.
    if (Hal::Fwm::run_cpld_update(path, gpio_image != nullptr ? gpio_image : "")) {
        clear_rp_fails(FWM_FAILS_CPLD);
        return 1;
    }
    dbg_log(FWM_LOG_ERR, "Update to version 0x%02x failed.", disk);
    write_rp_fails(fails + 1, FWM_FAILS_CPLD);
    return 0;
}

// Clears the output before installing the logger, then leaves the whole read to get_cpld_ver, so
// the result is 1 or 0 as there.
int fwm_get_cpld_info(FWM_LOG_FUNC_T log, uint16_t* version) {
    if (version != nullptr) {
        *version = 0;
    }
    fwm_install_log(log);
    return get_cpld_ver(version);
}

int fwm_check_cpld_ver(const char* prefix, uint16_t lowest_auto, FWM_LOG_FUNC_T log, const char* gpio_image) {
    fwm_install_log(log);
    dbg_log(FWM_LOG_INFO, ">>>********** CPLD **********>>>\n");
    // When the CPLD flag is set the check returns 0 before running, and the closing banner is not
    // logged.
    if (flag_set("CPLD")) {
        return 0;
    }
    int const result = check_cpld_ver(prefix, lowest_auto, gpio_image);
    dbg_log(FWM_LOG_INFO, "<<<********** CPLD **********<<<\n");
    return result;
}

}  // extern "C"
