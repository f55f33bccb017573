// Remote-processor firmware: the check of a lights-out processor or the
// chassis controller against its image, the update through the LOP daemon
// or the serial line, the wait for the processor to come back, and the
// counters that stop a processor from being flashed again and again.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"
#include "fwm/fwm_rp_internal.h"

using namespace Hal::Fwm::Rp;

namespace {

// Decides whether a remote processor needs new firmware and drives the update. check_rp_ver reads
// the running version through get_rp_info and compares it with the newest image on disk. The own
// LOP is then programmed over the serial line. Other processors are put in their boot loader and
// fed the image through the daemon socket. Each kind of processor keeps a consecutive-failure
// counter in a file under /var/run: success clears it, and a run that fails once programming has
// begun stores one more. After programming, awaitRestart polls until the processor answers with
// the image's version.
const int kMaxAttempts = 6;
const int kRetryDelaySec = 10;
const int kPolls = 10;
const auto kPollWait = std::chrono::seconds(3);
const auto kVersionRetryWait = std::chrono::seconds(1);
const int kVersionAttempts = 3;
// From this many consecutive failures on, no update is tried.
const int kFailLimit = 2;

// Maps a failure-counter kind to the file that holds its count; get_rp_fails_path looks rows up by
// kind.
struct FailsRow {
    int kind;
    char const* path;
};
// The CPLD's counter has a file too: without one its limit could never
// stop a CPLD that keeps failing its update.
const FailsRow kFailsFiles[] = {
    {FWM_FAILS_LOP, "/var/run/fwmgr_lop_fails"},
    {FWM_FAILS_ZRQ, "/var/run/fwmgr_zrq_fails"},
    {FWM_FAILS_CPLD, "/var/run/fwmgr_cpld_fails"},
};

// Locales 1 to 16 are the blades' LOPs; check_rp_ver gives these a single programming attempt,
// while ZRQ and the own LOP are retried.
bool isBladeLop(RP_LOCALE_T rp) {
    return rp >= 1 && rp <= 16;
}

// Versions pack the major number in the high byte and the minor in the low byte, so 0x0305 prints
// as 3.05.
void logVersionLine(FWM_LOG_T level, uint16_t fw, uint16_t bl) {
    dbg_log(level, "Current version is %d.%02d (bootloader:%d.%02d)", fw >> 8, fw & 0xFF, bl >> 8, bl & 0xFF);
}

// The client socket of one step; throws when it cannot be used.
void requireUsable(TrelldClientSock const& sock) {
    if (sock.getSockFd() < 0) {
        throw TrelldClientSockErr("socket unavailable");
    }
}

// Whether a processor other than the own LOP waits in its boot loader (an
// update that broke off leaves it there): then it is updated whatever its
// version says.
bool probeBootLoader(RP_LOCALE_T rp) {
    try {
        TrelldClientSock sock(kUpdateSock);
        requireUsable(sock);
        int const ownSlot = get_blade_slot_id(sock);
        // quiet=true keeps a refused connect out of the error log, since a processor outside its
        // boot loader is the usual case here; connect_bootloader first waits the own slot number
        // in seconds.
        return connect_bootloader(sock, rp, ownSlot, true);
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_DEBUG, "Unable to determine bootloader status: %s.", e.what());
        return false;
    }
}

bool programOwnLop(std::string const& image) {
    // Putting the own LOP in boot-loader mode through the daemon is best effort: a missing socket
    // is skipped, a throw is logged, and the serial download runs anyway.
    try {
        TrelldClientSock sock(kUpdateSock);
        if (sock.getSockFd() >= 0) {
            set_bootloader_mode(sock, RP_LOCALE_LOP);
        }
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Trelld socket unavailable or failed (continuing): %s.", e.what());
    }
    dbg_log(FWM_LOG_INFO, "Updating local LOP firmware to %s", image.c_str());
    return uart_program_rp(image);
}

bool programRemote(RP_LOCALE_T rp, std::string const& image) {
    // The host keeps the alert line on display until it is cleared, so an
    // attempt that breaks off clears it too.
    bool alerted = false;
    try {
        TrelldClientSock sock(kUpdateSock);
        requireUsable(sock);
        // The own slot goes into the connect request and must match the slot the boot loader
        // reports as connected.
        int const ownSlot = get_blade_slot_id(sock);
        set_bootloader_mode(sock, rp);
        if (rp == RP_LOCALE_ZRQ) {
            dbg_log(FWM_LOG_INFO, "Updating ZRQ firmware to %s", image.c_str());
            dbg_log(FWM_LOG_ALERT, "Updating ZRQ firmware ... DO NOT POWER DOWN");
            dbg_log(FWM_LOG_PROMPT, "Updating ZRQ firmware ... DO NOT POWER DOWN OR INTERRUPT");
        } else {
            dbg_log(FWM_LOG_NOTICE, "Updating LOP firmware on blade %d to %s", rp, image.c_str());
            dbg_log(FWM_LOG_ALERT, "Updating LOP firmware on blade %d... DO NOT INTERRUPT", rp);
            dbg_log(FWM_LOG_PROMPT, "Updating LOP firmware on blade %d... DO NOT POWER DOWN OR INTERRUPT",
                    rp);
        }
        alerted = true;
        // quiet=false, because here a refused connect is a real failure of the update and is
        // logged.
        bool const connected = connect_bootloader(sock, rp, ownSlot, false);
        dbg_log(FWM_LOG_NOTICE, "Connect to remote bootloader %s", connected ? "succeeded" : "failed");
        // Whether the new firmware runs shows once the processor restarts.
        if (connected && !remote_write_program_space(sock, rp, image)) {
            dbg_log(FWM_LOG_ERR, "Programming failed on remote slot %d", rp);
        }
        // An empty alert line clears the warning shown above.
        dbg_log(FWM_LOG_ALERT, "%s", "");
        return connected;
    } catch (TrelldClientSockErr const& e) {
        dbg_log(FWM_LOG_ERR, "Not connected to LOP: %s.", e.what());
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
    }
    // Reached only after a throw; the alert is cleared only if it had been shown.
    if (alerted) {
        dbg_log(FWM_LOG_ALERT, "%s", "");
    }
    return false;
}

// Polls the restarted processor; true when it runs the image's version.
bool awaitRestart(RP_LOCALE_T rp, char const* name, uint16_t disk) {
    dbg_log(FWM_LOG_INFO, "Version %d.%02d was loaded. Contacting %s...", disk >> 8, disk & 0xFF, name);
    dbg_log(FWM_LOG_ALERT, "\nVersion %d.%02d was loaded. Contacting %s.", disk >> 8, disk & 0xFF, name);
    dbg_log(FWM_LOG_PROMPT, "\nVersion %d.%02d was loaded. Contacting %s.", disk >> 8, disk & 0xFF, name);
    dbg_log(FWM_LOG_ALERT, "%s", "");
    // Up to ten polls three seconds apart, and each get_rp_info call may itself try three times
    // with one-second waits. The first answer decides: the image's version gives true, any other
    // version false at once; only a missing answer moves on to the next poll.
    for (int poll = 0; poll < kPolls; ++poll) {
        Hal::Time::sleepFor(kPollWait);
        uint16_t fw = 0;
        uint16_t bl = 0;
        if (!get_rp_info(rp, &fw, &bl)) {
            continue;
        }
        dbg_log(FWM_LOG_NOTICE, "%s is UP, firmware:%d.%02d, bootloader: %d.%02d", name, fw >> 8, fw & 0xFF,
                bl >> 8, bl & 0xFF);
        if (fw == disk) {
            dbg_log(FWM_LOG_INFO, "%s firmware was successfully updated to version %d.%02d", name, disk >> 8,
                    disk & 0xFF);
            return true;
        }
        dbg_log(FWM_LOG_ERR, "Update to version %d.%02d failed.", disk >> 8, disk & 0xFF);
        return false;
    }
    dbg_log(FWM_LOG_ERR, "RP is DOWN. Unable to contact after programming.");
    return false;
}

}  // namespace

extern "C" {

// Asks the daemon for the firmware and boot loader versions; 1 with both filled in, 0 on failure.
// Outputs are zeroed first, so a caller that ignores the return value sees 0 after a failure.
int get_rp_info(RP_LOCALE_T rp, uint16_t* firmware, uint16_t* bootloader) {
    uint16_t fw = 0;
    uint16_t bl = 0;
    if (firmware != nullptr) {
        *firmware = 0;
    }
    if (bootloader != nullptr) {
        *bootloader = 0;
    }
    // One socket serves all attempts; failing to create it ends the call at once with no retry.
    std::unique_ptr<TrelldClientSock> sock;
    try {
        sock.reset(new TrelldClientSock(kVersionSock));
    } catch (TrelldClientSockErr const& e) {
        dbg_log(FWM_LOG_ERR, "Not connected to LOP: %s.", e.what());
        return 0;
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
        return 0;
    }
    if (sock->getSockFd() < 0) {
        dbg_log(FWM_LOG_ERR, "Unable to open a socket to trelld%d", rp);
        return 0;
    }
    // Up to three tries. A non-zero daemon status or a std::exception from the exchange is logged
    // and retried after a one-second wait, which also follows the last try.
    for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
        try {
            dbg_log(FWM_LOG_DEBUG, "Getting RP fw version (blade:0x%02x)", rp);
            std::vector<unsigned char> reply;
            exchange(*sock, request(kRead, kObjVersions, slotByte(rp)), reply, "fw version reply:");
            uint8_t const status = daemonStatus(reply);
            if (status != 0) {
                if (rp == RP_LOCALE_LOP) {
                    dbg_log(FWM_LOG_ERR, "Unable to get firmware versions on local blade (status: %d)",
                            status);
                } else {
                    dbg_log(FWM_LOG_ERR, "Unable to get firmware versions on blade %d (status: %d)", rp,
                            status);
                }
            } else {
                // The first four payload bytes are big-endian versions, and replyCommand throws if
                // fewer arrive. Payload 03 12 01 05 gives firmware 0x0312 (3.18) and boot loader
                // 0x0105 (1.05).
                std::vector<uint8_t> const p = replyCommand(reply, 4).payload;
                fw = static_cast<uint16_t>(p[0] << 8 | p[1]);
                bl = static_cast<uint16_t>(p[2] << 8 | p[3]);
                if (firmware != nullptr) {
                    *firmware = fw;
                }
                if (bootloader != nullptr) {
                    *bootloader = bl;
                }
                return 1;
            }
        } catch (TrelldClientSockErr const& e) {
            dbg_log(FWM_LOG_ERR, "Unable to connect to LOP:%s.", e.what());
        } catch (std::exception const& e) {
            dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
        }
        Hal::Time::sleepFor(kVersionRetryWait);
    }
    dbg_log(FWM_LOG_ERR, "Unable to get the firmware info on slot %d", rp);
    return 0;
}

// Linear search of kFailsFiles; an unknown kind gives nullptr.
const char* get_rp_fails_path(int kind) {
    for (FailsRow const& row : kFailsFiles) {
        if (row.kind == kind) {
            return row.path;
        }
    }
    return nullptr;
}

int read_rp_fails(int kind) {
    return Hal::Fwm::readCounter(get_rp_fails_path(kind));
}

bool clear_rp_fails(int kind) {
    return Hal::Fwm::clearCounter(get_rp_fails_path(kind));
}

bool write_rp_fails(int count, int kind) {
    return Hal::Fwm::writeCounter(get_rp_fails_path(kind), count);
}

// Returns 1 when the processor is current, when no image is found, or after a verified update.
// Returns 0 for an unknown processor, a reached failure limit, an invalid image or a failed
// update.
int check_rp_ver(RP_LOCALE_T rp) {
    char const* name = rp_to_str(rp);
    if (!isBladeLop(rp) && rp != RP_LOCALE_ZRQ && rp != RP_LOCALE_LOP) {
        FWM_FAULT(FWM_LOG_ERR, "Unknown remote processor %d", rp);
        return 0;
    }
    // Every blade LOP and the own LOP share the LOP counter; only ZRQ has its own.
    int const kind = rp == RP_LOCALE_ZRQ ? FWM_FAILS_ZRQ : FWM_FAILS_LOP;
    uint16_t fw = 0;
    uint16_t bl = 0;
    // On failure fw stays 0 because get_rp_info zeroes it, so any image found makes the update go
    // ahead.
    if (!get_rp_info(rp, &fw, &bl)) {
        dbg_log(FWM_LOG_ERR, "Unable to determine version. Continuing...");
    } else {
        logVersionLine(FWM_LOG_INFO, fw, bl);
    }
    dbg_log(FWM_LOG_INFO, "Looking for latest bitstream in dir %s", FWM_FIRMWARE_DIR);
    char path[256] = {0};
    uint16_t const disk =
        get_major_minor_disk_ver(path, sizeof path, rp == RP_LOCALE_ZRQ ? "zrq" : "lop", "-", "%hhd.%hhd");
    // 0 means no image was found; that counts as nothing to do rather than as a failure.
    if (disk == 0) {
        dbg_log(FWM_LOG_ERR, "No image found.");
        return 1;
    }
    dbg_log(FWM_LOG_INFO, "Found disk version %d.%02d", disk >> 8, disk & 0xFF);

    bool forced = false;
    // The own LOP is never probed; for it only the version decides.
    if (rp != RP_LOCALE_LOP && probeBootLoader(rp)) {
        dbg_log(FWM_LOG_INFO, "%s in bootloader mode, forced update to recover", name);
        forced = true;
    }
    // Compares the packed values, so the major number dominates: 2.10 (0x020A) is below 3.00
    // (0x0300) and gets updated.
    if (!forced && fw >= disk) {
        dbg_log(FWM_LOG_INFO, "%s version update not required.", name);
        return 1;
    }

    dbg_log(FWM_LOG_ALERT, "\nLop Firmware Update In Progress, may take up to 2 Minutes");
    logVersionLine(FWM_LOG_ALERT, fw, bl);
    dbg_log(FWM_LOG_PROMPT, "\nLop Firmware Update In Progress, may take up to 2 Minutes");
    logVersionLine(FWM_LOG_PROMPT, fw, bl);
    dbg_log(FWM_LOG_ALERT, "Updating to disk version %d.%02d", disk >> 8, disk & 0xFF);
    dbg_log(FWM_LOG_PROMPT, "Updating to disk version %d.%02d", disk >> 8, disk & 0xFF);
    dbg_log(FWM_LOG_ALERT, "%s", "");

    // The counter and image checks come before any programming, so these two early returns leave
    // the counter unchanged.
    int const fails = read_rp_fails(kind);
    if (fails > kFailLimit) {
        dbg_log(FWM_LOG_ERR,
                "too many consecutive firmware update failures (%d). Reboot or remove %s to retry.", fails,
                get_rp_fails_path(kind));
        return 0;
    }
    if (!verify_hex_file(path)) {
        dbg_log(FWM_LOG_ERR, "Bitstream file (%s) invalid.  Skip update.", path);
        return 0;
    }

    bool programmed = false;
    // For ZRQ and the own LOP there are at most six programming calls, each failure followed by a
    // ten-second wait and a fresh version read; a blade LOP stops after one failure.
    for (int attempt = 1;; ++attempt) {
        programmed = rp == RP_LOCALE_LOP ? programOwnLop(path) : programRemote(rp, path);
        if (programmed) {
            break;
        }
        dbg_log(FWM_LOG_ERR, "Fatal error: Unable to program %s", name);
        if (isBladeLop(rp)) {
            break;
        }
        dbg_log(FWM_LOG_NOTICE, "Delaying for %d seconds", kRetryDelaySec);
        Hal::Time::sleepFor(std::chrono::seconds(kRetryDelaySec));
        // The return value is ignored: on failure fw is zeroed and the loop goes on. If the
        // processor already runs the image, the loop ends as if programmed and awaitRestart
        // confirms it.
        get_rp_info(rp, &fw, &bl);
        if (fw >= disk) {
            dbg_log(FWM_LOG_INFO, "%s version update no longer required.", name);
            programmed = true;
            break;
        }
        // The last failure is numbered too, although no attempt follows.
        dbg_log(FWM_LOG_NOTICE, "Retrying update (#%d)", attempt);
        if (attempt == kMaxAttempts) {
            break;
        }
    }
    // Success needs a programming call that reports true and a restarted processor answering with
    // the disk version; otherwise the count read before programming is stored plus one.
    if (programmed && awaitRestart(rp, name, disk)) {
        clear_rp_fails(kind);
        return 1;
    }
    write_rp_fails(fails + 1, kind);
    return 0;
}

// Zeroes the outputs and hands log to fwm_install_log before the query runs.
int fwm_get_rp_info(RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* firmware, uint16_t* bootloader) {
    if (firmware != nullptr) {
        *firmware = 0;
    }
    if (bootloader != nullptr) {
        *bootloader = 0;
    }
    fwm_install_log(log);
    return get_rp_info(rp, firmware, bootloader);
}

// Frames the check with marker lines in the log. When flag_set reports true for the processor's
// name, 0 is returned with no check and no closing marker.
int fwm_check_rp_ver(RP_LOCALE_T rp, FWM_LOG_FUNC_T log) {
    fwm_install_log(log);
    char const* name = rp_to_str(rp);
    dbg_log(FWM_LOG_INFO, ">>>********** %s **********>>>\n", name);
    if (flag_set(name)) {
        return 0;
    }
    int const result = check_rp_ver(rp);
    dbg_log(FWM_LOG_INFO, "<<<********** %s **********<<<\n", name);
    return result;
}

}  // extern "C"
