// The loader PICs of the chassis blades, behind the parallel port: their
// firmware and boot-loader versions, and their reprogramming from a hex-32
// image through the boot loader.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace {

// Firmware commands.
const uint8_t kCmdFwVersion = 0x01;
const uint8_t kCmdSetBootLoaderMode = 0x0D;  // CMD_SET_BOOTLOADER_PROGRAMMING_MODE
// Boot-loader commands.
const uint8_t kReadVer = 0x00;  // COMMAND_READVER
const uint8_t kWritePm = 0x02;  // COMMAND_WRITEPM
const uint8_t kErasePm = 0x03;  // COMMAND_ERASEPM
const uint8_t kWriteEe = 0x05;  // COMMAND_WRITEEE
const uint8_t kReset = 0x08;    // COMMAND_RESET

// From this firmware on the version reply carries the boot loader's too.
const uint16_t kFirmwareWithBootLoaderVer = 0x0406;
const uint16_t kOldestFirmware = 0x0601;
const uint16_t kOldestBootLoader = 0x0302;

// 61 erase packets of 0x20 rows each, 0x800 bytes apart.
const uint32_t kEraseFirst = 0x1000;
const uint32_t kEraseLast = 0x1F000;
const uint32_t kEraseStep = 0x800;
const uint8_t kEraseRows = 0x20;

// The upper address bytes that select program memory and EEPROM.
const uint8_t kUpperProgram = 0x00;
const uint8_t kUpperEeprom = 0xF0;

const auto kModeWait = std::chrono::seconds(1);
const auto kResetWait = std::chrono::seconds(1);

bool sendBootPacket(std::vector<uint8_t> packet) {
    return send_packet(packet.data(), static_cast<int>(packet.size())) != 0;
}

// A boot-loader packet's data and checksum.
struct Packet {
    uint8_t bytes[FWM_PP_PACKET_DATA_MAX];
    int length = 0;

    bool read() { return get_packet(bytes, &length) != 0; }
    bool startsWith(uint8_t code) const { return length > 0 && bytes[0] == code; }
};

// Puts a PIC that runs its firmware into its boot loader; false when that
// could not be asked.
bool enterBootLoader() {
    int active = 0;
    if (!check_boot_loader_mode(&active)) {
        return false;
    }
    if (active != 0) {
        dbg_log(FWM_LOG_INFO, "Boot loader mode is already active.");
        return true;
    }
    uint8_t cmd[2] = {kCmdSetBootLoaderMode, 2};
    if (!write_pp(cmd, sizeof cmd, 1)) {
        FWM_FAULT_AS(FWM_LOG_ERR, "set_boot_loader_mode",
                     "Write failed: CMD_SET_BOOTLOADER_PROGRAMMING_MODE");
        return false;
    }
    uint8_t answer[3];
    if (!read_pp(answer, sizeof answer)) {
        FWM_FAULT_AS(FWM_LOG_ERR, "set_boot_loader_mode", "Read failed: CMD_SET_BOOTLOADER_PROGRAMMING_MODE");
        return false;
    }
    Hal::Time::sleepFor(kModeWait);
    return true;
}

// false when the erase failed or ended early: flash that was not erased
// does not take new bytes whole, so no image goes over it.
bool eraseLoaderPic() {
    dbg_log(FWM_LOG_INFO, "Erasing loader PIC...");
    for (uint32_t address = kEraseFirst; address <= kEraseLast; address += kEraseStep) {
        if (!sendBootPacket({kErasePm, kEraseRows, static_cast<uint8_t>(address),
                             static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16)})) {
            FWM_FAULT_AS(FWM_LOG_ERR, "erase_loader_pic", "Write failed: COMMAND_ERASEPM");
            return false;
        }
        Packet reply;
        if (!reply.read()) {
            FWM_FAULT_AS(FWM_LOG_ERR, "erase_loader_pic", "Received bad packet");
            return false;
        }
        if (!reply.startsWith(kErasePm)) {
            FWM_FAULT_AS(FWM_LOG_ERR, "erase_loader_pic", "Received bad packet");
            FWM_FAULT_AS(FWM_LOG_ERR, "erase_loader_pic", "Erase ended early at 0x%05X: image not written.",
                         static_cast<unsigned>(address));
            return false;
        }
    }
    return true;
}

bool programLoaderPic(char const* path) {
    dbg_log(FWM_LOG_INFO, "Programming loader PIC...");
    Hal::Fwm::HexImage image(path);
    if (!image.isOpen()) {
        FWM_FAULT_AS(FWM_LOG_ERR, "program_loader_pic", "Unable to open hex32file %s", path);
        return false;
    }
    uint16_t upper = 0;
    FWM_HEX32_RECORD_T r;
    std::string line;
    while (image.next(r, line)) {
        if (r.type == 4) {
            upper = static_cast<uint16_t>(r.data[0] << 8 | r.data[1]);
            continue;
        }
        if (r.type != 0) {
            continue;
        }
        uint8_t command = 0;
        if ((upper & 0xFF) == kUpperProgram) {
            command = kWritePm;
        } else if ((upper & 0xFF) == kUpperEeprom) {
            command = kWriteEe;
        } else {
            FWM_FAULT_AS(FWM_LOG_ERR, "program_loader_pic", "Invalid upper address value 0x%02X%02X",
                         upper >> 8, upper & 0xFF);
            return false;
        }
        std::vector<uint8_t> packet = {command, r.count, r.addr[1], r.addr[0], 0x00};
        packet.insert(packet.end(), r.data, r.data + r.count);
        if (!sendBootPacket(packet)) {
            FWM_FAULT_AS(FWM_LOG_ERR, "program_loader_pic", "Write failed: %s",
                         command == kWritePm ? "COMMAND_WRITEPM" : "COMMAND_WRITEEE");
            return false;
        }
        Packet reply;
        if (!reply.read() || !reply.startsWith(command)) {
            FWM_FAULT_AS(FWM_LOG_ERR, "program_loader_pic", "Received bad packet.");
            return false;
        }
    }
    return true;
}

// Restarts the PIC into its firmware; a failure leaves the result as it was.
void resetBootLoader() {
    dbg_log(FWM_LOG_INFO, "Resetting loader PIC...");
    if (sendBootPacket({kReset, 0x02})) {
        Hal::Time::sleepFor(kResetWait);
    } else {
        FWM_FAULT_AS(FWM_LOG_ERR, "reset_boot_loader", "Write failed: COMMAND_RESET");
    }
}

// The update of check_lpic_ver on the claimed port, from the boot-loader
// mode step on: whatever happens after that step, the PIC is reset, so that
// a failed update never leaves it in its boot loader.
int updateLoaderPic(char const* path, uint16_t disk) {
    dbg_log(FWM_LOG_INFO, "Setting boot loader mode...");
    int result = 0;
    if (!enterBootLoader()) {
        FWM_FAULT_AS(FWM_LOG_ERR, "program_loader_pic", "Error setting bootloader mode...");
    } else if (eraseLoaderPic()) {
        result = programLoaderPic(path) ? 1 : 0;
    }
    resetBootLoader();
    if (result == 1) {
        dbg_log(FWM_LOG_INFO, "Version %d.%02d was successfully loaded.", disk >> 8, disk & 0xFF);
    }
    return result;
}

// check_lpic_ver from the boot-loader test on; the caller closes the port.
int checkLoaderPic(PIC_LOCALE_T locale, uint16_t fw, uint16_t bl) {
    if (bl < kOldestBootLoader) {
        dbg_log(FWM_LOG_ERR, "Boot loader is not supported.");
        dbg_log(FWM_LOG_ERR, "Upgrade to version %d.%02d or later.", kOldestBootLoader >> 8,
                kOldestBootLoader & 0xFF);
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Looking for latest bitstream in dir %s", FWM_FIRMWARE_DIR);
    char path[256] = {0};
    uint16_t const disk = get_major_minor_disk_ver(path, sizeof path, "FPGAProgrammer", "_", "%hhd_%hhd");
    if (disk == 0) {
        dbg_log(FWM_LOG_ERR, "No image found.");
        return 1;
    }
    dbg_log(FWM_LOG_INFO, "Found version %d.%02d", disk >> 8, disk & 0xFF);
    if (fw >= disk) {
        dbg_log(FWM_LOG_INFO, "Loader PIC Firmware version is current. No upgrade is needed.");
        return 1;
    }
    if (!verify_hex_file(path) || !init_pp(locale)) {
        return 0;
    }
    return updateLoaderPic(path, disk);
}

}  // namespace

extern "C" {

int get_lpic_info(PIC_LOCALE_T locale, uint16_t* firmware, uint16_t* boot_loader) {
    uint16_t fw = 0;
    uint16_t bl = 0;
    if (firmware != nullptr) {
        *firmware = 0;
    }
    if (boot_loader != nullptr) {
        *boot_loader = 0;
    }
    auto done = [&] {
        if (firmware != nullptr) {
            *firmware = fw;
        }
        if (boot_loader != nullptr) {
            *boot_loader = bl;
        }
        return 1;
    };
    dbg_log(FWM_LOG_INFO, "Checking %s PIC's boot loader mode...", pic_locale_to_str(locale));
    int active = 0;
    if (check_boot_loader_mode(&active)) {
        dbg_log(FWM_LOG_INFO, "Boot loader mode is%s active.", active != 0 ? "" : " not");
        if (active != 0) {
            if (!sendBootPacket({kReadVer, 0x02})) {
                FWM_FAULT_AS(FWM_LOG_ERR, "get_boot_loader_ver", "Write failed: COMMAND_READVER");
            } else {
                Packet reply;
                bool const read = reply.read();
                // Data 0 to 3 and the checksum.
                if (read && reply.startsWith(kReadVer) && reply.length >= 5) {
                    bl = static_cast<uint16_t>(reply.bytes[2] << 8 | reply.bytes[3]);
                    dbg_log(FWM_LOG_INFO, "Boot loader version: %d.%02d", bl >> 8, bl & 0xFF);
                    return done();
                }
                FWM_FAULT_AS(FWM_LOG_ERR, "get_boot_loader_ver", "Received bad packet");
                // The boot loader answered: it runs, of a version not read.
                // Both stay 0 and the read counts as failed, so that a
                // caller that keeps versions asks again rather than keep
                // the 0.00.
                if (read) {
                    return 0;
                }
            }
        } else {
            dbg_log(FWM_LOG_INFO, "Reading PIC fw version...");
            uint8_t cmd[2] = {kCmdFwVersion, 2};
            uint8_t length = 0;
            uint8_t data[256];
            int const r = write_pp(cmd, sizeof cmd, 1) ? read_header(kCmdFwVersion, &length) : 0;
            if (r != 1) {
                print_error(r);
            } else if (length >= 2 && read_pp(data, length)) {
                fw = static_cast<uint16_t>(data[0] << 8 | data[1]);
                dbg_log(FWM_LOG_INFO, "PIC firmware version: %d.%02d", fw >> 8, fw & 0xFF);
                if (fw >= kFirmwareWithBootLoaderVer && length >= 4) {
                    bl = static_cast<uint16_t>(data[2] << 8 | data[3]);
                }
                dbg_log(FWM_LOG_INFO, "Boot loader version: %d.%02d", bl >> 8, bl & 0xFF);
                return done();
            }
        }
    }
    FWM_FAULT(FWM_LOG_ERR, "Unable to read PIC's firmware version.");
    return 0;
}

int check_min_lpic_ver(PIC_LOCALE_T locale) {
    uint16_t fw = 0;
    uint16_t bl = 0;
    get_lpic_info(locale, &fw, &bl);
    dbg_log(FWM_LOG_INFO, "Checking compatibility with PIC's firmware...");
    if (fw >= kOldestFirmware) {
        dbg_log(FWM_LOG_INFO, "PIC firmware is supported");
        return 1;
    }
    dbg_log(FWM_LOG_ERR, "PIC firmware is not supported.");
    dbg_log(FWM_LOG_ERR, "Upgrade to version %d.%02d or later.", kOldestFirmware >> 8,
            kOldestFirmware & 0xFF);
    return 0;
}

int check_lpic_ver(PIC_LOCALE_T locale, FWM_LOG_FUNC_T log) {
    char const* name = pic_locale_to_str(locale);
    dbg_log(FWM_LOG_INFO, ">>>********** Loader PIC - %s **********>>>", name);
    uint16_t fw = 0;
    uint16_t bl = 0;
    fwm_get_pic_info(locale, 0, log, &fw, &bl);
    int const result = checkLoaderPic(locale, fw, bl);
    deinit_pp();
    dbg_log(FWM_LOG_INFO, "<<<********** Loader PIC - %s **********<<<", name);
    return result;
}

}  // extern "C"
