// The ARM boards' FPGA loader: where its two USB ports appear (sysfs), the
// reset line of its USB-serial bridge, and the check of its own firmware,
// which the programming tool writes through the bridge.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/HwBackend.h"
#include "base/SbGpio.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"
#include "fwm/fwm_serial_internal.h"

namespace {

// Where a board's loader ports sit: the depth of the USB host controller's
// PCI function in a tty's "device" link, and for each port the controller
// and the port of the hub it hangs on. A row without a controller (port -1)
// never matches.
struct AcmNodeRow {
    // Key that acmRow and the extern lookups search for; the extern lookups only ever ask for 1 to
    // 9, the range valid_arm_board admits.
    FWM_ARM_BOARD_T board;
    // One-based index of the link component that must start with the controller; a value below 1
    // makes ttyLinkMatch skip every tty, as in the rows for boards 0 and 10.
    int depth;
    // Controller of the ttyACM port, the one the loader answers identify and version requests on.
    char const* acmController;
    // Compared with the number after the dash, two components past the controller; -1 can never
    // equal it.
    int acmPort;
    // Controller of the ttyUSB port, the one the programming tool writes the image through.
    char const* usbController;
    int usbPort;
};
// Boards 0 and 10 are listed but unreachable through get_acm_device_node and its siblings, which
// refuse anything outside 1 to 9.
const AcmNodeRow kAcmNodes[] = {
    {0, 0, "", -1, "", -1},
    {1, 7, "0000:02:0d.0", 1, "0000:02:0d.0", 2},
    {2, 7, "0000:02:0d.1", 2, "0000:02:0d.1", 1},
    {3, 6, "0000:00:1d.3", 2, "0000:00:1d.3", 1},
    {4, 7, "0000:02:0d.0", 1, "0000:02:0d.0", 2},
    {5, 7, "0000:02:0d.1", 2, "0000:02:0d.1", 1},
    {6, 7, "0000:02:0e.1", 1, "0000:02:0e.0", 2},
    {7, 7, "ulvareth_brd", -1, "ulvareth_brd", -1},
    {8, 6, "0000:00:1a.1", 1, "0000:00:1a.0", 2},
    {9, 6, "0000:00:1a.0", 1, "0000:00:1a.0", 2},
    {10, 0, "", -1, "", -1},
};

// Linear scan returning the first row with this board, or null; the callers dereference the result
// without a check because every board from 1 to 9 has a row.
AcmNodeRow const* acmRow(FWM_ARM_BOARD_T board) {
    for (AcmNodeRow const& row : kAcmNodes) {
        if (row.board == board) {
            return &row;
        }
    }
    return nullptr;
}

// The reset line of the board's USB-serial bridge. Boards with a GPIO level
// register name a bit of it; the others a line of the south bridge's
// power-management outputs.
struct ResetLineRow {
    FWM_ARM_BOARD_T board;
    unsigned int levelPort;  // 0: a power-management output
    unsigned int line;       // bit of the register, or output number
};
// Boards 1 to 8 have a line; board 9 is a valid board without one, so tiusb_reset reports -1 for
// it.
const ResetLineRow kResetLines[] = {
    {1, 0, 6}, {2, 0, 4}, {3, 0x48C, 7}, {4, 0, 6}, {5, 0, 5}, {6, 0, 4}, {7, 0, 0}, {8, 0x50C, 20},
};

ResetLineRow const* resetLine(FWM_ARM_BOARD_T board) {
    for (ResetLineRow const& row : kResetLines) {
        if (row.board == board) {
            return &row;
        }
    }
    return nullptr;
}

// Boards whose bridge has no reset line the host drives.
bool bridgeWithoutReset(FWM_ARM_BOARD_T board) {
    return board == 2 || board == 5 || board == 6;
}

// readlink does not terminate its output, so findNode passes the returned length on; a longer link
// target is cut to this many bytes.
const size_t kLinkMax = 128;
// Used both to open the ACM port and as the programming tool's baud argument.
const int kLoaderBaud = 19200;

// The newest loader image: its name and the text its version follows.
struct LoaderImage {
    char const* prefix;
    char const* delimiter;
};
LoaderImage loaderImage(FWM_ARM_BOARD_T board) {
    // Board 8 names its images differently; get_major_minor_disk_ver reads the version after the
    // delimiter with "%hhd.%hhd".
    return board == 8 ? LoaderImage{"mibrel-fpga-loader", "-"} : LoaderImage{"arm-fpga-loader", "_v"};
}

// Splits exactly `length` bytes on '/', dropping empty pieces: "a//b/" gives {"a","b"}, so doubled
// or trailing slashes do not shift the depth.
std::vector<std::string> linkComponents(char const* target, size_t length) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < length; ++i) {
        if (target[i] == '/') {
            if (!part.empty()) {
                parts.push_back(part);
                part.clear();
            }
        } else {
            part += target[i];
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

// The number of the first tty named `ttyName`<n> whose link matches the
// row's controller and port, walking the names from the last; -1 when none.
// An unreadable tty class is logged under `routine`, unless it is null.
int findNode(char const* routine, char const* ttyName, int depth, char const* controller, int port) {
    Hal::Fwm::NameList names(FWM_TTY_CLASS_DIR);
    if (!names.ok()) {
        if (routine != nullptr) {
            FWM_FAULT_AS(FWM_LOG_ERR, routine, "scanddir error: %s", names.error());
        }
        return -1;
    }
    size_t const prefixLength = std::strlen(ttyName);
    // The first match found from the end of the listing wins; a later name is never compared with
    // an earlier one.
    for (int i = names.count() - 1; i >= 0; --i) {
        char const* name = names.name(i);
        if (std::strncmp(name, ttyName, prefixLength) != 0) {
            continue;
        }
        std::string const link =
            Hal::Fwm::rooted((std::string(FWM_TTY_CLASS_DIR "/") + name + "/device").c_str());
        char target[kLinkMax];
        // A tty without a readable "device" link is passed over rather than ending the search.
        ssize_t const n = ::readlink(link.c_str(), target, sizeof target);
        if (n <= 0) {
            continue;
        }
        Hal::Fwm::TtyLink const seen =
            Hal::Fwm::ttyLinkMatch(target, static_cast<size_t>(n), depth, controller, port);
        // The link stopped at or just before the controller's depth: no later name is tried.
        if (seen == Hal::Fwm::TtyLink::EndSearch) {
            return -1;
        }
        if (seen != Hal::Fwm::TtyLink::Match) {
            continue;
        }
        int node = -1;
        std::string const format = std::string(ttyName) + "%d";
        // "ttyACM12" read with "ttyACM%d" gives 12; a name that only shares the prefix ends the
        // search with -1.
        if (std::sscanf(name, format.c_str(), &node) == 1) {
            return node;
        }
        return -1;
    }
    return -1;
}

// Recovery ends here when the disk version was quarantined before.
bool quarantined(uint16_t disk) {
    // Only the recovery path asks this, so a version that failed before is still tried again while
    // the loader answers.
    if (!is_ver_quarantined(FWM_FPGA_ARM, disk)) {
        return false;
    }
    dbg_log(FWM_LOG_CRIT,
            "FPGA Loader Version %d.%02d is in quarantine. (Remove %s to retry FPGA Loader update)",
            disk >> 8, disk & 0xFF, get_quarantine_path(FWM_FPGA_ARM));
    dbg_log(FWM_LOG_CRIT, "FPGA Loader Update aborted.");
    return true;
}

// Writes the disk image through the bridge; 1 when the programming tool
// succeeded, 0 when it failed or never ran.
int programLoader(FWM_ARM_BOARD_T board, char const* image, uint16_t disk, bool recovery, uint32_t* reboot) {
    char const* name = arm_board_to_str(board);
    dbg_log(FWM_LOG_CRIT, "ARM FPGA Loader Firmware Upgrade needed on %s. DO NOT POWER DOWN", name);
    dbg_log(FWM_LOG_ALERT, "Updating FPGA loader firmware on %s... DO NOT INTERRUPT", name);
    dbg_log(FWM_LOG_PROMPT, "Updating FPGA loader firmware on %s... DO NOT INTERRUPT", name);
    // Boards 2, 5 and 6 run the tool without touching the reset line or waiting for the driver.
    bool const drivesReset = !bridgeWithoutReset(board);
    if (drivesReset) {
        dbg_log(FWM_LOG_INFO, "Releasing TI TUSB3410 from reset.");
        tiusb_reset(board, 1);
        dbg_log(FWM_LOG_INFO, "Wait 5 seconds for TI TUSB3410 driver to attach.");
        Hal::Time::sleepFor(std::chrono::seconds(5));
    }
    // The ttyUSB node is looked up only after the bridge was released, since its driver may not
    // have attached before.
    int const node = get_arm_fpga_device_node(board);
    if (node < 0) {
        dbg_log(FWM_LOG_ERR, "ARM FPGA Loader USB instance not found.");
        return 0;
    }
    char device[64];
    std::snprintf(device, sizeof device, FWM_USB_SERIAL_DEVICE, node);
    // The image's name comes from a directory listing: one that a shell
    // would read as more than a word goes quoted.
    std::string const command = "lpc21isp -control -boost " + Hal::Fwm::commandWord(image) + " " + device +
                                " " + std::to_string(kLoaderBaud) + " 1200";
    // The bridge goes back into reset whatever the tool returned; the two-second pause follows in
    // both cases.
    int const status = sys_exe_cmd(command.c_str(), FWM_LOG_INFO);
    if (drivesReset) {
        dbg_log(FWM_LOG_INFO, "Placing TI TUSB3410 into reset.");
        tiusb_reset(board, 0);
    }
    Hal::Time::sleepFor(std::chrono::seconds(2));
    if (status != 0) {
        dbg_log(FWM_LOG_CRIT, "FPGA Loader upgrade failed. check /var/log/pexa for errors");
        dbg_log(FWM_LOG_CRIT, "Putting Loader version %d.%02d in quarantine.", disk >> 8, disk & 0xFF);
        // Quarantining makes a later recovery attempt stop at quarantined() instead of running the
        // tool again.
        if (!quarantine_ver(FWM_FPGA_ARM, disk)) {
            dbg_log(FWM_LOG_ERR, "Addition to quarantine failed.");
        }
        return 0;
    }
    dbg_log(FWM_LOG_NOTICE, "FPGA Loader upgrade successful to v%d.%02d", disk >> 8, disk & 0xFF);
    // Only a loader that did not answer before forces the FPGA to load again; a normal upgrade
    // leaves `reboot` at 0.
    if (recovery) {
        dbg_log(FWM_LOG_NOTICE, "Rebooting to reload QBRX");
        *reboot = 1;
    }
    return 1;
}

// The check without its banners: see fwm_check_arm_fpga_loader_ver.
int checkLoader(FWM_ARM_BOARD_T board, uint32_t* reboot) {
    if (!create_fwmgr_dir()) {
        // errno is saved at once, before any logging call could change it.
        int const err = errno;
        FWM_FAULT_AS(FWM_LOG_ERR, "fwm_check_arm_fpga_loader_ver", "Unable to create mgmt dir %s - %s",
                     FWM_STATE_DIR, std::strerror(err));
        return 0;
    }
    if (flag_set("FPGA Loader")) {
        return 0;
    }
    LoaderImage const image = loaderImage(board);
    char path[256] = {0};
    uint16_t const disk =
        get_major_minor_disk_ver(path, sizeof path, image.prefix, image.delimiter, "%hhd.%hhd");
    if (disk == 0) {
        dbg_log(FWM_LOG_ERR, "No ARM FPGA Loader image found.");
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Disk ARM FPGA Loader Firmware:\npath %s version: %d.%02d", path, disk >> 8,
            disk & 0xFF);

    int result = 0;
    // Stays true unless the loader identified itself; the node not found, the port not opening and
    // an unidentified loader all lead to recovery.
    bool recovery = true;
    uint16_t current = 0;
    int const node = get_acm_device_node(board);
    if (node < 0) {
        dbg_log(FWM_LOG_ERR, "Can not find ACM device node for ARM board %d.", board);
    } else {
        char device[64];
        std::snprintf(device, sizeof device, FWM_ACM_DEVICE, node);
        // Kept as the result so that a quarantined recovery returns 1 when the port opened and 0
        // when it did not.
        result = init_serial(device, kLoaderBaud);
        if (!result) {
            dbg_log(FWM_LOG_ERR, "Can not open %s to check ARM FPGA Loader version.", device);
        } else if (!spi_identify_FPGALoader()) {
            dbg_log(FWM_LOG_ERR, "No ARM FPGA Loader identified on the box.");
            close_serial();
        } else {
            uint8_t major = 0;
            uint8_t minor = 0;
            // A failed read leaves current at 0 while recovery is false, so the image is written
            // without asking for a reboot.
            if (spi_cmd_get_fw_version(&major, &minor) == 1) {
                current = static_cast<uint16_t>(major << 8 | minor);
                dbg_log(FWM_LOG_INFO, "Current ARM FPGA Loader Firmware version: %d.%02d", major, minor);
            }
            close_serial();
            recovery = false;
        }
    }
    if (recovery) {
        dbg_log(FWM_LOG_ERR, "Attempting recovery to disk version.");
        if (quarantined(disk)) {
            return result;
        }
        // Forces the comparison below to program whatever the loader might report.
        current = 0;
    }
    // Example: a loader at 1.04 (260) against an image of 1.05 (261) is programmed; 1.05 or newer
    // returns 1.
    if (current >= disk) {
        dbg_log(FWM_LOG_INFO, "ARM FPGA Loader Firmware version is current. No upgrade is needed.");
        return 1;
    }
    // A failed run quarantined the version: the loader was not updated.
    return programLoader(board, path, disk, recovery, reboot);
}

}  // namespace

namespace Hal {
namespace Fwm {

TtyLink ttyLinkMatch(char const* target, std::size_t length, int depth, char const* controller, int port) {
    // Null inputs or a depth below 1 never match and never end the search.
    if (target == nullptr || controller == nullptr || depth < 1) {
        return TtyLink::Skip;
    }
    std::vector<std::string> const parts = linkComponents(target, length);
    // With depth 3 and target "x/y/0000:00:1d.3/usb/3-2.1/z", parts[2] must start with the
    // controller and parts[4] gives hub port 2.
    size_t const at = static_cast<size_t>(depth) - 1;
    if (parts.size() < at) {
        return TtyLink::Skip;
    }
    // A prefix comparison: any component that begins with the controller's text passes.
    if (parts.size() > at && parts[at].compare(0, std::strlen(controller), controller) != 0) {
        return TtyLink::Skip;
    }
    // A link with exactly depth-1 components, or with depth components whose last starts with the
    // controller, yields EndSearch.
    if (parts.size() <= at + 1) {
        return TtyLink::EndSearch;
    }
    if (parts.size() <= at + 2) {
        return TtyLink::Skip;
    }
    int bus = 0;
    int hubPort = 0;
    // The bus number is read but ignored; sscanf stops at the first character after the second
    // number, so "3-2.1" still gives 2.
    if (std::sscanf(parts[at + 2].c_str(), "%d-%d", &bus, &hubPort) != 2 || port < 0 || hubPort != port) {
        return TtyLink::Skip;
    }
    return TtyLink::Match;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

int valid_arm_board(FWM_ARM_BOARD_T board) {
    // Board numbers 1 to 9 are accepted; every extern lookup below checks this first.
    return board >= 1 && board <= 9 ? 1 : 0;
}

int get_acm_device_node(FWM_ARM_BOARD_T board) {
    if (!valid_arm_board(board)) {
        dbg_log(FWM_LOG_ERR, "get_acm_device_node: invalid board %d\n", board);
        return -1;
    }
    AcmNodeRow const* row = acmRow(board);
    int const node = findNode(__func__, "ttyACM", row->depth, row->acmController, row->acmPort);
    if (node >= 0) {
        dbg_log(FWM_LOG_INFO, "Found ACM node %d for ARM board %d (%s).", node, board,
                arm_board_to_str(board));
        // Besides the log, a found node is printed on standard output.
        std::printf("Found ACM node %d for ARM board %d (%s).\n", node, board, arm_board_to_str(board));
    }
    return node;
}

// The same search as get_acm_device_node but silent: no routine for an unreadable class directory
// and no message either way.
int find_acm_device_node(FWM_ARM_BOARD_T board) {
    if (!valid_arm_board(board)) {
        return -1;
    }
    AcmNodeRow const* row = acmRow(board);
    return findNode(nullptr, "ttyACM", row->depth, row->acmController, row->acmPort);
}

int get_arm_fpga_device_node(FWM_ARM_BOARD_T board) {
    if (!valid_arm_board(board)) {
        dbg_log(FWM_LOG_ERR, "get_arm_fpga_device_node: invalid board %d\n", board);
        return -1;
    }
    AcmNodeRow const* row = acmRow(board);
    // Searches ttyUSB names against the row's usb controller and port, not the ACM ones.
    int const node = findNode(__func__, "ttyUSB", row->depth, row->usbController, row->usbPort);
    if (node >= 0) {
        dbg_log(FWM_LOG_INFO, "Found FPGA device node %d for ARM board %d (%s)", node, board,
                arm_board_to_str(board));
    } else {
        dbg_log(FWM_LOG_ERR, "No instance match FPGA device %s for board %d (%s)\n", row->usbController,
                board, arm_board_to_str(board));
    }
    return node;
}

int tiusb_reset(FWM_ARM_BOARD_T board, int state) {
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    // The I/O privilege is raised before the arguments are checked, so even a rejected call needs
    // it.
    if (hw.iopl(3) != 0) {
        dbg_log(FWM_LOG_ERR, "Could not set I/O privilege level to 3\n");
        return -1;
    }
    // 1 releases the bridge from reset and 0 holds it there, as programLoader's messages show.
    if (state != 0 && state != 1) {
        dbg_log(FWM_LOG_ERR, "invalid state for tiusb_reset: %d.\n", state);
        return -1;
    }
    if (!valid_arm_board(board)) {
        // An invalid board does nothing yet reports 0, the same as success.
        return 0;
    }
    ResetLineRow const* line = resetLine(board);
    if (line == nullptr) {
        // A valid board kind whose bridge line nobody has named: driving a
        // guessed line could reset something else.
        dbg_log(FWM_LOG_ERR, "No TI TUSB3410 reset line known for board %d.\n", board);
        return -1;
    }
    // Boards 3 and 8 change a bit of their level register; the others set a power-management
    // output by number.
    int const err = line->levelPort != 0
                        ? Hal::Hw::sbGpioChangeBit(hw, line->levelPort, line->line, state == 1)
                        : Hal::Hw::sbPmGpioSet(hw, line->line, state == 1);
    if (err != 0) {
        dbg_log(FWM_LOG_ERR, "TI TUSB3410 reset line not set: %s.\n", std::strerror(err));
        return -1;
    }
    return 0;
}

int fwm_get_arm_fpga_loader_info(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint16_t* version) {
    fwm_install_log(log);
    if (version != nullptr) {
        *version = 0;
    }
    // Also prints "Found ACM node ..." on standard output when the node exists.
    int const node = get_acm_device_node(board);
    if (node < 0) {
        dbg_log(FWM_LOG_ERR, "Can not find ACM device node for ARM board %d.", board);
        return 0;
    }
    char device[64];
    std::snprintf(device, sizeof device, FWM_ACM_DEVICE, node);
    if (!init_serial(device, kLoaderBaud)) {
        return 0;
    }
    int result = 0;
    // An unidentified loader leaves the result 0 and the version 0, but the port is still closed
    // below.
    if (spi_identify_FPGALoader()) {
        uint8_t major = 0;
        uint8_t minor = 0;
        result = spi_cmd_get_fw_version(&major, &minor) == 1 ? 1 : 0;
        if (result && version != nullptr) {
            *version = static_cast<uint16_t>(major << 8 | minor);
        }
    }
    close_serial();
    return result;
}

int fwm_check_arm_fpga_loader_ver(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint32_t* reboot) {
    fwm_install_log(log);
    uint32_t sink = 0;
    // Callers may pass null; the internal steps then write into a local instead.
    reboot = reboot != nullptr ? reboot : &sink;
    *reboot = 0;
    dbg_log(FWM_LOG_INFO, ">>>********** FPGA Loader %s **********>>>", arm_board_to_str(board));
    int const result = checkLoader(board, reboot);
    // Clears the alert that programLoader sets, on every path.
    dbg_log(FWM_LOG_ALERT, "%s", "");
    dbg_log(FWM_LOG_INFO, "<<<********** FPGA Loader %s **********<<<\n", arm_board_to_str(board));
    return result;
}

}  // extern "C"
