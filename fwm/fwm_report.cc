// The firmware state report: what one FPGA's flash slots, an FPGA PIC or an
// ARM FPGA loader hold beside the newest image on disk, printed on standard
// output. It changes nothing on the devices.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace {

const int kPathSize = 256;
const auto kBridgeAttachWait = std::chrono::seconds(5);

// While the report runs only errors of the routines it calls reach standard
// output (when no log function is installed); the level is put back on every
// way out.
class QuietLog {
public:
    QuietLog() : m_saved(lib_log_level) { lib_log_level = FWM_LOG_ERR; }
    ~QuietLog() { lib_log_level = m_saved; }
    QuietLog(QuietLog const&) = delete;
    QuietLog& operator=(QuietLog const&) = delete;

private:
    FWM_LOG_T const m_saved;
};

// The lines that the steps opening a transport log, held back until it is
// known whether it opened. They name the manager's functions and lines:
// when the transport does not open, the report's reader gets "Unable to
// access transport" instead, and they go on at the debug level, to a log
// function that takes such lines; when it opens they go on as they came.
class HeldLog {
public:
    HeldLog() : m_saved(lib_ext_log) {
        lines().clear();
        lib_ext_log = &hold;
    }
    // Puts the log function back unless the lines were passed on (after
    // which the report may change it).
    ~HeldLog() {
        if (lib_ext_log == &hold) {
            lib_ext_log = m_saved;
        }
    }
    HeldLog(HeldLog const&) = delete;
    HeldLog& operator=(HeldLog const&) = delete;

    void passOn(bool asDebug) {
        lib_ext_log = m_saved;
        for (auto const& l : lines()) {
            dbg_log(asDebug ? FWM_LOG_DEBUG : l.first, "%s", l.second.c_str());
        }
        lines().clear();
    }

private:
    static std::vector<std::pair<FWM_LOG_T, std::string>>& lines() {
        static std::vector<std::pair<FWM_LOG_T, std::string>> held;
        return held;
    }
    static void hold(FWM_LOG_T level, const char* text) { lines().emplace_back(level, text); }

    FWM_LOG_FUNC_T const m_saved;
};

void say(char const* format, ...) __attribute__((format(printf, 1, 2)));
void say(char const* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void sayBuild(char const* format, uint32_t v) {
    say(format, static_cast<int>(v >> 24), static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
        static_cast<int>(v & 0xFF));
}

void sayMajorMinor(char const* format, uint16_t v) {
    say(format, v >> 8, v & 0xFF);
}

void reportFpgaPic(PIC_LOCALE_T position, FWM_TRANSPORT_T transport) {
    uint16_t firmware = 0;
    uint16_t bootLoader = 0;
    // Passing no log function leaves none installed.
    fwm_get_pic_info(position, 0, nullptr, &firmware, &bootLoader);
    // A PIC that did not answer told no versions: none is shown as read.
    if (transport_silent(transport) == 0) {
        sayMajorMinor("   Firmware version: %d.%02d\n", firmware);
        sayMajorMinor("   Boot loader version: %d.%02d\n", bootLoader);
    }
    char path[kPathSize] = {0};
    uint16_t const disk = get_major_minor_disk_ver(path, sizeof path, "FPGAProgrammer", "_", "%hhd_%hhd");
    say("   Disk\n");
    say("      Path: %s\n", path);
    sayMajorMinor("      Version: %d.%02d\n", disk);
}

void reportArmLoader(FWM_ARM_BOARD_T board) {
    uint8_t major = 0;
    uint8_t minor = 0;
    if (board == 7 || board == 9) {
        // These boards reach their loader through the lights-out processor.
        if (lop_cmd_get_fw_version(&major, &minor) == 1) {
            say("   ARM FPGA Loader Firmware version: %d.%02d\n", major, minor);
        }
        return;
    }
    if (board == 2 || board == 5 || board == 6) {
        say("ARM FPGA device node is /dev/ttyUSB%d.\n", get_arm_fpga_device_node(board));
    } else {
        // The programming port appears only while the bridge is out of reset.
        tiusb_reset(board, 1);
        Hal::Time::sleepFor(kBridgeAttachWait);
        say("ARM FPGA device node is /dev/ttyUSB%d.\n", get_arm_fpga_device_node(board));
        tiusb_reset(board, 0);
    }
    say("identify FPGA Loader on the board...\n");
    if (!spi_identify_FPGALoader()) {
        say("No FPGALoader identified on the box.\n");
        return;
    }
    if (spi_cmd_get_fw_version(&major, &minor) == 1) {
        say("   ARM FPGA Loader Firmware version: %d.%02d\n", major, minor);
    }
    bool const mibrel = board == 8;
    char path[kPathSize] = {0};
    uint16_t const disk = get_major_minor_disk_ver(path, sizeof path, mibrel ? "mibrel-fpga-loader" : "arm-fpga-loader",
                                                   mibrel ? "-" : "_v", "%hhd.%hhd");
    say("   Disk\n");
    say("      Path: %s\n", path);
    say("      Version: %d.%02d(0x%x)\n", disk >> 8, disk & 0xFF, disk);
}

void reportFpga(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_TRANSPORT_T transport,
                const char* image_dir, FWM_ARM_BOARD_T board) {
    if (board != 0 && transport == FWM_TRANSPORT_SERIAL) {
        // Wakes the loader; what it answers does not matter here.
        spi_identify_FPGALoader();
    }
    // What a device that did not answer holds is not known: from then on
    // no line of its shows a value as read. The disk and a version register
    // read elsewhere (over PCI) are still shown.
    for (int slot = 1; slot <= 2; ++slot) {
        uint32_t const version = get_flash_ver(kind, slot, transport);
        if (transport_silent(transport) != 0) {
            break;
        }
        say("   Slot %d\n", slot);
        FWM_SLOT_MODE_T const mode = get_slot_mode(kind, slot, transport);
        if (transport_silent(transport) != 0) {
            break;
        }
        say("      Mode: %s\n", mode_to_str(mode));
        sayBuild("      Version: %d.%d.%d.%d\n", version);
    }
    char path[kPathSize] = {0};
    uint32_t const disk = get_fpga_disk_ver(kind, path, sizeof path, image_dir);
    say("   Disk\n");
    say("      Path: %s\n", path);
    sayBuild("      Version: %d.%d.%d.%d\n", disk);
    // The TRQ's register is read on the port's FPGA selection, a device of
    // its own beside the loader PIC.
    int const silentBefore = transport_silent(transport);
    uint32_t const reg = get_reg_ver(kind, position, instance);
    if (transport_silent(transport) == silentBefore) {
        sayBuild("   Version register: %d.%d.%d.%d\n", reg);
    }
}

}  // namespace

extern "C" {

int fwm_print_state(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_TRANSPORT_T transport,
                    const char* image_dir, FWM_ARM_BOARD_T board) {
    QuietLog const quiet;
    // A report only reads: a device that does not answer once is not asked
    // again.
    Hal::Fwm::Query const query;
    int state = FWM_STATE_UNREACHED;
    try {
        HeldLog held;
        int const node = board != 0 ? get_acm_device_node(board) : -1;
        bool const opened = init_transport(transport, position, node) != 0;
        held.passOn(!opened);
        if (!opened) {
            say("Unable to access transport %d.\n", transport);
        } else {
            state = FWM_STATE_SHOWN;
            say("%s (%s):\n", fpga_to_str(kind), pic_locale_to_str(position));
            if (kind == FWM_FPGA_PIC) {
                reportFpgaPic(position, transport);
            } else if (kind == FWM_FPGA_ARM) {
                reportArmLoader(board);
            } else {
                reportFpga(kind, position, instance, transport, image_dir, board);
            }
        }
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
    }
    if (state == FWM_STATE_SHOWN && transport_silent(transport) != 0) {
        state = FWM_STATE_SILENT;
    }
    deinit_transport(transport);
    std::fflush(stdout);
    return state;
}

}  // extern "C"
