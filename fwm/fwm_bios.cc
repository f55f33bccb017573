// BIOS and management-processor firmware: both are written by outside
// programs; this decides when to run them and reports how they ended.
#include <cstdio>
#include <cstring>
#include <string>

#include "fwm/fwm_internal.h"

namespace {

// The installed text before the last dash is cut to this many characters.
const std::size_t kPrefixMax = 255;
// Six-digit versions are split as major, two-digit minor and three-digit build: 215040 shows as
// "2.15.040".
const uint32_t kShownMin = 100001;
const uint32_t kShownMax = 999999;

// Exit codes of the management processor's flash tool.
const int kPartCurrent = 0;
const int kPartOld = 1;
// An incomplete CPLD update is only logged; the kernel part still runs.
const int kCpldIncomplete = 206;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the start of `text`; 0 without a leading digit.
uint32_t leadingNumber(char const* text) {
    const uint64_t kCap = 0xFFFFFFFFu;
    uint64_t n = 0;
    for (; isDigit(*text); ++text) {
        // Once the value passes the cap it stops growing, so an overlong digit run saturates at
        // 4294967295 instead of wrapping; the 64-bit accumulator holds cap*10+9.
        n = n > kCap ? n : n * 10 + static_cast<uint64_t>(*text - '0');
    }
    return static_cast<uint32_t>(n > kCap ? kCap : n);
}

// "1.02.003" for 102003; numbers outside the usual range as the BIOS wrote
// them.
std::string shownVersion(uint32_t number, char const* text) {
    if (number < kShownMin || number > kShownMax) {
        return text;
    }
    // "9.99.999" is eight characters plus the terminator, the widest output the range allows.
    char shown[9];
    std::snprintf(shown, sizeof shown, "%d.%02d.%03d", static_cast<int>(number / 100000),
                  static_cast<int>((number % 100000) / 1000), static_cast<int>(number % 1000));
    return shown;
}

int checkBios(char const* installed, uint32_t* flashed, char const* layout) {
    // Example: "zembal-bios-2-102003" splits at the last dash into prefix "zembal-bios-2" and
    // number 102003.
    char const* dash = installed != nullptr ? std::strrchr(installed, '-') : nullptr;
    if (dash == nullptr) {
        dbg_log(FWM_LOG_INFO, "Currently installed BIOS version not available. Skipping update.");
        return 0;
    }
    std::string prefix(installed, dash);
    if (prefix.size() > kPrefixMax) {
        prefix.resize(kPrefixMax);
    }
    uint32_t const number = leadingNumber(dash + 1);
    std::string const shown = shownVersion(number, dash + 1);
    if (number >= kShownMin && number <= kShownMax) {
        dbg_log(FWM_LOG_DEBUG, "BIOS version: major:%d, minor:%d, build:%d",
                static_cast<int>(number / 100000), static_cast<int>((number % 100000) / 1000),
                static_cast<int>(number % 1000));
    }
    dbg_log(FWM_LOG_INFO, "Currently installed BIOS version: %s", shown.c_str());
    // Text without leading digits reads as 0: it is logged as installed, then skipped.
    if (number == 0) {
        dbg_log(FWM_LOG_INFO, "Currently installed BIOS version not available. Skipping update.");
        return 0;
    }
    // Every revision of the board's BIOS line: "zembal-bios-2" looks for
    // "zembal-bios*".
    std::string::size_type const own = prefix.rfind('-');
    // Only one trailing numeric suffix is removed, and only when a digit follows the dash.
    if (own != std::string::npos && own + 1 < prefix.size() && isDigit(prefix[own + 1])) {
        prefix.resize(own);
    }
    dbg_log(FWM_LOG_INFO, "Looking for latest BIOS image in dir %s", FWM_FIRMWARE_DIR);
    char path[256] = {0};
    uint32_t const disk = get_bios_disk_ver(path, sizeof path, prefix.c_str());
    if (disk == 0) {
        dbg_log(FWM_LOG_INFO, "No BIOS image found. Skipping update.");
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Found BIOS images %s.", path);
    // Strictly newer images only; an equal or older image returns 1, and the message shows the
    // installed version, not the image's.
    if (disk > number) {
        return update_bios(path, flashed, layout);
    }
    dbg_log(FWM_LOG_INFO, "Latest BIOS (ver %s) already installed", shown.c_str());
    return 1;
}

// Checks one part of the management processor and updates it when the tool
// calls it old; the part's last exit code.
int lumoPart(char const* option, char const* banner, char const* duration) {
    std::string const check = std::string(option) + " -checkonly";
    // An exit code other than 1 is returned as it is: 0 current, anything else an error of the
    // check.
    int rc = run_lumo_flash(check.c_str());
    if (rc != kPartOld) {
        return rc;
    }
    dbg_log(FWM_LOG_NOTICE, "%s", banner);
    dbg_log(FWM_LOG_NOTICE, "%s", duration);
    // The part's result is the update's own exit code, so an updated part counts as current when
    // the tool exits 0.
    return run_lumo_flash(option);
}

}  // namespace

extern "C" {

int update_bios(const char* image_path, uint32_t* flashed, const char* layout_file) {
    // Cleared first so that a failed or refused flash reports 0.
    if (flashed != nullptr) {
        *flashed = 0;
    }
    std::string const image = image_path != nullptr ? image_path : "";
    std::string const layout = layout_file != nullptr ? layout_file : "";
    dbg_log(FWM_LOG_NOTICE, "Updating BIOS to %s", image.c_str());
    if (!layout.empty()) {
        dbg_log(FWM_LOG_NOTICE, "Using layout file %s", layout.c_str());
    }
    dbg_log(FWM_LOG_ALERT, "Updating BIOS... DO NOT POWER DOWN");
    dbg_log(FWM_LOG_PROMPT, "Updating BIOS... DO NOT POWER DOWN OR INTERRUPT!");
    // Image names come from a directory listing: any that a shell would read
    // as more than a word goes quoted. An empty layout leaves the blank.
    std::string const command =
        FWM_BIOS_UPDATE_PATH " " + Hal::Fwm::commandWord(image) + " " + Hal::Fwm::commandWord(layout);
    int const rc = sys_exe_cmd(command.c_str(), FWM_LOG_INFO);
    // Clears the alert whether the update succeeded or not.
    dbg_log(FWM_LOG_ALERT, "%s", "");
    if (rc != 0) {
        dbg_log(FWM_LOG_CRIT, "BIOS update failed. Check /var/log/pexa for errors");
        return 0;
    }
    dbg_log(FWM_LOG_NOTICE, "BIOS flashed successfully.");
    dbg_log(FWM_LOG_NOTICE, "(the system will automatically reboot when all firmware checks complete)");
    if (flashed != nullptr) {
        *flashed = 1;
    }
    return 1;
}

int run_lumo_flash(const char* options) {
    std::string const opts = options != nullptr ? options : "";
    std::string const command = FWM_LUMO_FLASH_PATH " " + opts;
    int const rc = sys_exe_cmd(command.c_str(), FWM_LOG_INFO);
    // Every exit code is logged in hex at debug level, whatever the caller does with it.
    dbg_log(FWM_LOG_DEBUG, "[%s] returned 0x%x\n", opts.c_str(), static_cast<unsigned int>(rc));
    return rc;
}

int lumo_update(void) {
    // All three parts run in this order even when an earlier one fails.
    int const cfe =
        lumoPart("-cfe", "\nUpdating LUMO Bootloader - DO NOT POWER OFF", "(takes approx. 1 minute)\n");
    int const cpld =
        lumoPart("-cpld", "\nUpdating LUMO CPLD - DO NOT POWER OFF", "(takes approx. 1 minute)\n");
    if (cpld == kCpldIncomplete) {
        dbg_log(FWM_LOG_CRIT, "Firmware Update Failure: CPLD incomplete! check /var/log/pexa for errors");
    }
    int const kernel =
        lumoPart("-kernel", "\nUpdating LUMO Kernel - DO NOT POWER OFF", "(takes approx. 4 minutes)\n");
    // 1 only when each part ends at 0, whether it was already current or updated.
    return cfe == kPartCurrent && cpld == kPartCurrent && kernel == kPartCurrent ? 1 : 0;
}

int fwm_check_lumo(FWM_LOG_FUNC_T log) {
    fwm_install_log(log);
    dbg_log(FWM_LOG_INFO, ">>>********** LUMO **********>>>");
    if (flag_set("LUMO")) {
        return 0;
    }
    int const result = lumo_update();
    dbg_log(FWM_LOG_INFO, "<<<********** LUMO **********<<<\n");
    return result;
}

int fwm_check_bios_ver(FWM_LOG_FUNC_T log, const char* installed_version, uint32_t* flashed,
                       const char* layout_file) {
    fwm_install_log(log);
    // Cleared before the no-upgrade marker is checked, so a skipped check also reports 0.
    if (flashed != nullptr) {
        *flashed = 0;
    }
    dbg_log(FWM_LOG_INFO, ">>>********** BIOS **********>>>");
    int const result = flag_set("BIOS") ? 0 : checkBios(installed_version, flashed, layout_file);
    dbg_log(FWM_LOG_INFO, "<<<********** BIOS **********<<<\n");
    return result;
}

}  // extern "C"
