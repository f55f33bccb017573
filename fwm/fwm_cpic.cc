// PIC firmware through the CAN-bus daemon: the blades' host and SPR PICs and
// the chassis PICs of the fan trays and annunciator panels. Their versions,
// the check against the newest image on disk, the programming (the blade's
// own host PIC through the daemon's UART programming mode, every other PIC
// through its CAN boot loader) and the counters that stop a PIC from being
// programmed again and again.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/TimeSource.h"
#include "fwm/fwm_cpic_internal.h"
#include "fwm/fwm_internal.h"

using namespace Hal::Fwm::Can;

namespace {

// Where a locale's PIC sits on its bus: at the blade's PIC or SPR identifier,
// or at a fixed address.
enum class AddrFrom { HostPic, Spr, Fixed };

// One PIC reachable over CAN. The table sets its bus (1 or 2), how its address is found, the
// counter file for its failed updates and the oldest boot loader it may be updated through.
// Versions keep the major number in the high byte and the minor number in the low byte, so 0x0112
// is logged as 1.18.
struct CanPicRow {
    PIC_LOCALE_T locale;
    uint8_t bus;
    AddrFrom from;
    uint8_t address;  // AddrFrom::Fixed only
    // Passed to get_major_minor_disk_ver, which picks the newest image file for this PIC in the
    // firmware directory.
    char const* imagePrefix;
    char const* failPath;
    // checkCanPic refuses an update only when the PIC reports a nonzero boot-loader version below
    // this one.
    uint16_t oldestBootLoader;
};

// The PICs that share a counter file (the fan trays of both chassis sizes,
// the annunciators of one position) share the count.
const CanPicRow kCanPics[] = {
    {PIC_LOCALE_CAN1, 1, AddrFrom::HostPic, 0, "hostpic", "/var/run/fwmgr_hostpic1_fails", 0x0112},
    {PIC_LOCALE_CAN2, 2, AddrFrom::HostPic, 0, "hostpic", "/var/run/fwmgr_hostpic2_fails", 0x0112},
    {PIC_LOCALE_SPR, 1, AddrFrom::Spr, 0, "serial", "/var/run/fwmgr_serial_fails", 0x0114},
    {PIC_LOCALE_FANTRAY, 1, AddrFrom::Fixed, 0x40, "fanpic", "/var/run/fwmgr_fanpic_fails", 0x0114},
    {PIC_LOCALE_ANNUNCIATOR1, 1, AddrFrom::Fixed, 0x54, "annunpic", "/var/run/fwmgr_annun1_fails", 0x0114},
    {PIC_LOCALE_ANNUNCIATOR2, 2, AddrFrom::Fixed, 0x50, "annunpic", "/var/run/fwmgr_annun2_fails", 0x0114},
    {PIC_LOCALE_P8_FANTRAY1, 1, AddrFrom::Fixed, 0x40, "p8-fanpic", "/var/run/fwmgr_fanpic_fails", 0x0102},
    {PIC_LOCALE_P8_FANTRAY2, 1, AddrFrom::Fixed, 0x44, "p8-fanpic", "/var/run/fwmgr_fanpic_fails", 0x0102},
    {PIC_LOCALE_P8_ANNUNCIATOR1, 1, AddrFrom::Fixed, 0x54, "p8-annunpic", "/var/run/fwmgr_annun1_fails",
     0x0102},
    {PIC_LOCALE_P8_ANNUNCIATOR2, 2, AddrFrom::Fixed, 0x50, "p8-annunpic", "/var/run/fwmgr_annun2_fails",
     0x0102},
};

// Linear search of kCanPics that returns the first row with the locale, or nullptr. Every caller
// treats nullptr as an invalid locale.
CanPicRow const* canPic(PIC_LOCALE_T locale) {
    for (CanPicRow const& row : kCanPics) {
        if (row.locale == locale) {
            return &row;
        }
    }
    return nullptr;
}

// A chassis has at most 8 slots. Beyond them the blade formulas reach the
// identifiers of other PICs (slot 17 on bus 1 is the fan tray's 0x40), so a
// larger slot must never pick an address.
const uint32_t kMaxSlot = 8;

// Size of the daemon's packet header. A send result below this counts as a failed exchange, and
// reply payloads start at this offset.
const std::size_t kHdr = morid::MoridHdrSize;
// Daemon header and frame head: the least a CAN reply holds.
const std::size_t kFrameReply = kHdr + morid::CanUdp::kHeadSize;

// With the pauses below, contacting the UART boot loader gives up after about 11 seconds and
// entering boot-loader mode after about 22.
const int kBootLoaderModeAttempts = 11;
const int kContactAttempts = 11;
const int kConnectAttempts = 11;
const int kVersionPolls = 10;
// A PIC that failed this often in a row is not updated again.
const int kFailLimit = 2;

const int kModeReplyExtraWaitSec = 10;  // on top of the socket's own wait
// Waited before each boot-loader-mode request, and once more after one succeeds, before the caller
// sends its next command.
const auto kBootLoaderModeWait = std::chrono::seconds(2);
const auto kRetryPause = std::chrono::seconds(1);
const auto kUartPause = std::chrono::milliseconds(20);
const auto kRemoteWriteWait = std::chrono::seconds(2);
const auto kRemoteResetWait = std::chrono::milliseconds(250);
// Waited only after the bus has left UART programming mode, so the CAN bus can re-sync with the
// local PIC.
const auto kResyncWait = std::chrono::seconds(5);
const auto kVersionPollWait = std::chrono::seconds(2);

// The UART boot loader's erase blocks and its oldest usable version.
const uint32_t kEraseFirst = 0x1000;
// Stepping from kEraseFirst to kEraseLast inclusive by kEraseBlock gives 15 erase commands, at
// 0x1000, 0x2000, … 0xF000. Nothing below 0x1000 is erased.
const uint32_t kEraseLast = 0xF000;
const uint32_t kEraseBlock = 0x1000;
// Checked right after the UART boot loader answers: an older version stops programming before
// anything is erased. This check is separate from the table's oldestBootLoader, which checkCanPic
// applies.
const uint16_t kOldestUartBootLoader = 0x0112;

// Boot-loader commands relayed by the daemon.
const uint8_t kBootReadVersion = 0x00;
// The UART erase and write steps require the first payload byte of each reply to echo the command
// code that was sent.
const uint8_t kBootWriteProgram = 0x02;
const uint8_t kBootErase = 0x03;
const uint8_t kBootWriteEeprom = 0x05;
// The upper address bytes that select program memory and EEPROM.
const uint8_t kUpperProgram = 0x00;
// uart_write_program_space compares these with the low byte of the upper address only. An
// extended-address record of 0x0000 selects program memory, 0x00F0 selects EEPROM, and any other
// value ends the write.
const uint8_t kUpperEeprom = 0xF0;

// The most data bytes one CAN frame carries. frameOf cuts anything longer, so remote writes split
// each record into pieces of this size first.
const std::size_t kDataPiece = morid::CanUdp::kMaxData;

// Only CAN commands and the PIC-id request carry kPort. Every other daemon request goes out with
// port 0.
morid::MoridPktHdr header(uint8_t request, uint8_t bus) {
    bool const canPort = request == morid::MoridPktHdr::kCanCmd || request == morid::MoridPktHdr::kGetCanIds;
    return morid::MoridPktHdr(request, bus, canPort ? kPort : 0);
}

// Builds one CAN frame to dst. Data beyond kDataPiece bytes is dropped without notice, so a caller
// with more data must split it.
morid::CanUdp frameOf(uint8_t code, uint8_t dst, std::vector<uint8_t> const& data) {
    morid::CanUdp f;
    f.setCode(code);
    f.setDst(dst);
    std::size_t const n = data.size() < kDataPiece ? data.size() : kDataPiece;
    f.setDataLen(static_cast<uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        f.data[i] = data[i];
    }
    return f;
}

// One CAN command to the PIC; the reply's length.
unsigned canCommand(MoridClientSock& sock, PicIdentity const& id, uint8_t code,
                    std::vector<uint8_t> const& data, std::vector<unsigned char>& reply) {
    morid::MoridPktHdr hdr = header(morid::MoridPktHdr::kCanCmd, id.bus);
    return sock.sendcmd(hdr, frameOf(code, id.address, data), reply);
}

// One request carrying raw data (or none); the reply's length.
unsigned daemonRequest(MoridClientSock& sock, uint8_t request, uint8_t bus, std::vector<unsigned char> data,
                       std::vector<unsigned char>& reply) {
    morid::MoridPktHdr hdr = header(request, bus);
    return sock.sendcmd(hdr, data, reply);
}

// The frame of a CAN reply whose status was 0.
morid::CanUdp replyFrame(std::vector<unsigned char> const& reply) {
    // Two checks, each of which throws PktLenErr instead of returning: first that the frame head
    // arrived, then that the data length the head declares fits in what arrived. A head declaring
    // 4 data bytes needs at least kFrameReply + 4 reply bytes.
    if (reply.size() < kFrameReply) {
        throw PktLenErr("CAN packet frame error");
    }
    morid::CanUdp f;
    f.fill(reply.data() + kHdr, reply.size() - kHdr);
    if (reply.size() < kFrameReply + f.dataLen()) {
        throw PktLenErr("CAN packet length error");
    }
    return f;
}

// A boot-loader reply whose status was 0 carries a payload.
void requireBootPayload(std::vector<unsigned char> const& reply) {
    // Throwing on a header-only reply keeps each caller's later read of reply[kHdr] in range.
    if (reply.size() <= kHdr) {
        throw PktLenErr("CAN boot cmd length error");
    }
}

// Eight bytes: the 32-bit address low byte first, then flags, the special byte and two zero bytes.
// Address 0x00001234 gives 34 12 00 00, then the flags byte.
std::vector<uint8_t> controlPacket(uint32_t address, uint8_t flags, uint8_t special) {
    return {static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 24),
            flags,
            special,
            0,
            0};
}
// Connect and reset are both control packets at address 0 and differ only in their flags and
// special byte. kSetAddressFlags marks the per-record address packets of remote writes.
std::vector<uint8_t> const kConnectPacket = controlPacket(0, 0x10, 0x04);
std::vector<uint8_t> const kResetPacket = controlPacket(0, 0x11, 0x01);
const uint8_t kSetAddressFlags = 0x1D;

// Slot 0 stands for the blade this runs on everywhere in this file.
std::string bladeLabel(uint32_t slot) {
    return slot == 0 ? std::string("local blade") : "blade " + std::to_string(slot);
}

// The record's 16-bit address is big-endian: addr {0x12, 0x34} gives 0x1234.
uint16_t recordAddress(FWM_HEX32_RECORD_T const& r) {
    return static_cast<uint16_t>(r.addr[0] << 8 | r.addr[1]);
}

// "PIC write FAILED at addr:..." and false.
bool writeFailedAt(uint16_t upper, FWM_HEX32_RECORD_T const& r) {
    // Prints the upper address and then the record address, so upper 0x0000 with addr 12 34 reads
    // 0x00001234.
    dbg_log(FWM_LOG_ERR, "PIC write FAILED at addr:0x%02X%02X%02X%02X", upper >> 8, upper & 0xFF, r.addr[0],
            r.addr[1]);
    return false;
}

void logBlock(PicIdentity const& id, unsigned written, uint16_t upper, FWM_HEX32_RECORD_T const& r) {
    // Logs only every 256th counted record (the 0th, 256th, 512th, …), so a long image does not
    // flood the log.
    if (written % 256 == 0) {
        dbg_log(FWM_LOG_INFO, "%s: Write Program Block:0x%02X%02X%02X%02X", pic_locale_to_str(id.locale),
                upper >> 8, upper & 0xFF, r.addr[0], r.addr[1]);
    }
}

// Logs the four bytes it is given. UART writes pass the command bytes after the code; remote
// writes pass the address control packet.
void logRecord(char const* kind, uint16_t upper, FWM_HEX32_RECORD_T const& r, uint8_t const* bytes,
               std::string const& line) {
    dbg_log(FWM_LOG_DEBUG, "Write %s :0x%02X%02X%02X%02X = %02x %02x %02x %02x (len:%d)", kind, upper >> 8,
            upper & 0xFF, r.addr[0], r.addr[1], bytes[0], bytes[1], bytes[2], bytes[3], r.count);
    dbg_log(FWM_LOG_DEBUG, "  rec %s\n", line.c_str());
}

// The boot loader's version over the UART: up to 11 attempts a second
// apart; false when it never answered.
bool contactUartBootLoader(MoridClientSock& sock, PicIdentity const& id, uint16_t& version) {
    // Every failure (short send, daemon status, bad reply) is logged and followed by a one-second
    // pause, the last attempt included.
    for (int attempt = 0; attempt < kContactAttempts; ++attempt) {
        std::vector<unsigned char> reply;
        unsigned const n =
            daemonRequest(sock, morid::MoridPktHdr::kBootCmd, id.bus, {kBootReadVersion, 0x02}, reply);
        if (n < kHdr) {
            dbg_log(FWM_LOG_ERR, "read boot ver failed: send len=%d", static_cast<int>(n));
        } else if (check_daemon_status(MoridClientSock::gethdr(reply), "read boot ver")) {
            requireBootPayload(reply);
            // The reply must echo the read-version code and hold at least five payload bytes. The
            // version is little-endian at payload offsets 2 and 3, so bytes 0x14 and 0x01 there
            // give 0x0114.
            if (reply.size() < kHdr + 5 || reply[kHdr] != kBootReadVersion) {
                dump_can_packet(reply.data(), reply.data() + reply.size(), "read boot ver invalid");
            } else {
                version = static_cast<uint16_t>(reply[kHdr + 3] << 8 | reply[kHdr + 2]);
                dbg_log(FWM_LOG_INFO, "Bootloader is active (ver %d.%02d)", version >> 8, version & 0xFF);
                dump_can_packet(reply.data() + kHdr, reply.data() + reply.size(), "boot reply");
                return true;
            }
        }
        Hal::Time::sleepFor(kRetryPause);
    }
    return false;
}

// Restarts the blade's own host PIC and gives the bus back to normal CAN
// traffic: while the bus stays in programming mode the daemon refuses every
// CAN request on it.
void finishLocal(MoridClientSock& sock, PicIdentity const& id) {
    dbg_log(FWM_LOG_INFO, "Resetting PIC");
    std::vector<unsigned char> reply;
    // A failed reset is only logged, because leaving programming mode below must run either way.
    unsigned const n = daemonRequest(sock, morid::MoridPktHdr::kBootReset, id.bus, {0x00, 0x00}, reply);
    if (n < kHdr) {
        dbg_log(FWM_LOG_ERR, "boot reset PIC cmd failed: len=%d", static_cast<int>(n));
    } else {
        check_daemon_status(MoridClientSock::gethdr(reply), "Reset PIC");
    }
    // The five-second wait follows only a successful exit. The caller receives no result from this
    // function.
    if (set_uart_program_mode(sock, id.bus, false)) {
        dbg_log(FWM_LOG_INFO, "Waiting for CAN bus to re-sync with local PIC");
        Hal::Time::sleepFor(kResyncWait);
    }
}

// Asks the PIC to start its boot loader, up to 11 times two seconds apart.
bool enterBootLoader(MoridClientSock& sock, PicIdentity const& id) {
    // The two-second wait also comes before the first attempt. Eleven refusals therefore cost
    // about 22 seconds before false is returned.
    for (int attempt = 0; attempt < kBootLoaderModeAttempts; ++attempt) {
        Hal::Time::sleepFor(kBootLoaderModeWait);
        if (set_boot_loader_mode(sock, id)) {
            Hal::Time::sleepFor(kBootLoaderModeWait);
            return true;
        }
    }
    return false;
}

// Connects to the remote PIC's boot loader, up to 11 attempts a second
// apart.
bool connectRemoteBootLoader(MoridClientSock& sock, PicIdentity const& id) {
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        dbg_log(FWM_LOG_INFO, "Connecting to bootloader...");
        dbg_log(FWM_LOG_DEBUG, "send PRG_PUT_CONTROL");
        std::vector<unsigned char> reply;
        // Success needs daemon status 0 and a reply frame with no error. A remote error is retried
        // like a failed send, while a malformed frame throws out of the loop from replyFrame.
        unsigned const n = canCommand(sock, id, kCmdControl, kConnectPacket, reply);
        bool connected = false;
        if (n < kHdr) {
            dbg_log(FWM_LOG_ERR, "Connect to bootloader cmd failed. len:%d", static_cast<int>(n));
        } else if (check_daemon_status(MoridClientSock::gethdr(reply), "bootloader connect")) {
            if (replyFrame(reply).err() != 0) {
                dbg_log(FWM_LOG_DEBUG, "PIC (addr:0x%02x) remote error", id.address);
            } else {
                connected = true;
            }
        }
        dbg_log(FWM_LOG_DEBUG, "Connected to remote bootloader %s", connected ? "ok" : "failed");
        if (connected) {
            return true;
        }
        Hal::Time::sleepFor(kRetryPause);
    }
    return false;
}

// Sends the reset control packet; true when the daemon reported success.
bool resetRemote(MoridClientSock& sock, PicIdentity const& id) {
    dbg_log(FWM_LOG_INFO, "Resetting PIC");
    std::vector<unsigned char> reply;
    unsigned const n = canCommand(sock, id, kCmdControl, kResetPacket, reply);
    bool reset = false;
    if (n < kHdr) {
        dbg_log(FWM_LOG_ERR, "Reset PIC failed. len:%d", static_cast<int>(n));
    } else {
        reset = check_daemon_status(MoridClientSock::gethdr(reply), "Reset cmd");
    }
    // The 250 ms wait happens even when the reset failed.
    Hal::Time::sleepFor(kRemoteResetWait);
    return reset;
}

// The check of check_cpic_ver within its banners.
int checkCanPic(CanPicRow const& row, uint32_t slot) {
    // Returns 1 when nothing needs doing (no image, image not newer, boot loader too old) or when
    // the update is confirmed, and 0 on any failure. If the query fails, fw stays 0, because
    // get_cpic_info zeroes it, so any image on disk counts as newer. bl also stays 0, which skips
    // the boot-loader check.
    char const* name = pic_locale_to_str(row.locale);
    uint16_t fw = 0;
    uint16_t bl = 0;
    if (!get_cpic_info(row.locale, slot, &fw, &bl)) {
        dbg_log(FWM_LOG_ERR, "Unable to determine version. Continuing...");
    }
    dbg_log(FWM_LOG_INFO, "Looking for latest bitstream in dir %s", FWM_FIRMWARE_DIR);
    char path[256] = {0};
    // The newest image's version comes back in the same major-high, minor-low form as fw, and path
    // receives its file name. A result of 0 means no image was found.
    uint16_t const disk = get_major_minor_disk_ver(path, sizeof path, row.imagePrefix, "-", "%hhd.%hhd");
    if (disk == 0) {
        dbg_log(FWM_LOG_ERR, "No image found.");
        return 1;
    }
    dbg_log(FWM_LOG_INFO, "Found disk version %d.%02d", disk >> 8, disk & 0xFF);
    // Whole 16-bit versions are compared: fw 0x0105 against disk 0x0107 goes on to update, while
    // an equal or newer fw ends here with 1.
    if (fw >= disk) {
        dbg_log(FWM_LOG_NOTICE, "CAN PIC version update not required.");
        return 1;
    }
    if (bl != 0 && bl < row.oldestBootLoader) {
        dbg_log(FWM_LOG_NOTICE, "%s boot loader (v%d.%02d) is not supported.", name, bl >> 8, bl & 0xFF);
        dbg_log(FWM_LOG_NOTICE,
                "%s boot loader version %d.%02d or later is required to upgrade the firmware to v%d.%02d.",
                name, row.oldestBootLoader >> 8, row.oldestBootLoader & 0xFF, disk >> 8, disk & 0xFF);
        return 1;
    }
    // The count is read before programming and written back plus one on any failure below. Rows
    // that share a failPath therefore add to one count. An update is refused once the count
    // exceeds kFailLimit, that is, after three failures in a row.
    int const fails = read_fail_count(row.locale);
    if (fails > kFailLimit) {
        dbg_log(FWM_LOG_ERR,
                "too many consecutive firmware update failures (%d). Reboot or remove %s to retry.", fails,
                row.failPath);
        return 0;
    }
    // The image is checked before anything is sent. A bad image returns 0 without raising the
    // count.
    if (!verify_hex_file(path)) {
        return 0;
    }
    bool answered = false;
    if (program_pic(row.locale, slot, path)) {
        dbg_log(FWM_LOG_NOTICE, "Version %d.%02d was loaded. Contacting %s...", disk >> 8, disk & 0xFF, name);
        // Up to ten polls, two seconds before each, give the PIC about 20 seconds to answer after
        // programming.
        for (int poll = 0; poll < kVersionPolls && !answered; ++poll) {
            Hal::Time::sleepFor(kVersionPollWait);
            answered = get_cpic_info(row.locale, slot, &fw, &bl) != 0;
        }
    }
    if (!answered) {
        dbg_log(FWM_LOG_ERR, "PIC is DOWN. Unable to contact after programming.");
    } else {
        dbg_log(FWM_LOG_NOTICE, "%s is UP", name);
        // A PIC whose boot loader kept (or brought back) other firmware
        // answers as well; only the image's version shows the update took.
        if (fw == disk) {
            Hal::Fwm::clearCounter(row.failPath);
            return 1;
        }
        dbg_log(FWM_LOG_ERR, "Update to version %d.%02d failed: %s runs version %d.%02d.", disk >> 8,
                disk & 0xFF, name, fw >> 8, fw & 0xFF);
    }
    // Reached when programming failed, the PIC stayed silent, or it answered with a version other
    // than the image's.
    Hal::Fwm::writeCounter(row.failPath, fails + 1);
    return 0;
}

}  // namespace

namespace Hal {
namespace Fwm {
namespace Can {

// Status 0 is success. Any other status is logged with the label, its number and the daemon's
// text, and false tells the caller the exchange failed.
bool check_daemon_status(morid::MoridPktHdr const& hdr, std::string const& label) {
    if (hdr.status == 0) {
        return true;
    }
    std::string const line = label + " failed.  Morid status(" + std::to_string(hdr.status) + ")  " +
                             morid::statusText(hdr.status) + "\n";
    dbg_log(FWM_LOG_ERR, "%s", line.c_str());
    return false;
}

// Bytes are printed in hex without zero padding, each followed by a space. hex has room for two
// digits, the space and the terminator, which is enough for one byte.
void dump_can_packet(unsigned char const* begin, unsigned char const* end, std::string const& label) {
    std::string line = label + " (len:" + std::to_string(end - begin) + ") : ";
    char hex[4];
    for (unsigned char const* p = begin; p < end; ++p) {
        std::snprintf(hex, sizeof hex, "%x ", *p);
        line += hex;
    }
    dbg_log(FWM_LOG_DEBUG, "%s", line.c_str());
}

// Builds an identity without the daemon's ids, for when the id request failed. Fixed-address rows
// get their table address, and the local host PIC at slot 0 gets the UART flag. SPR rows and other
// blades' host PICs return false, because their addresses need the ids.
bool identity_without_ids(PIC_LOCALE_T locale, uint32_t slot, PicIdentity& id) {
    CanPicRow const* row = canPic(locale);
    if (row == nullptr) {
        return false;
    }
    id.bus = row->bus;
    id.locale = static_cast<uint32_t>(locale);
    id.slot = slot;
    id.local = 0;
    if (row->from == AddrFrom::Fixed) {
        id.address = row->address;
        return true;
    }
    // The own host PIC is reached through the UART, which needs no address;
    // any other blade PIC's address depends on the own slot.
    if (row->from == AddrFrom::HostPic && slot == 0) {
        id.local = 1;
        return true;
    }
    return false;
}

bool get_can_info(PIC_LOCALE_T locale, uint32_t slot, MoridClientSock& sock, PicIdentity& id) {
    CanPicRow const* row = canPic(locale);
    // id is reset and given bus, local, locale and slot before any check. Fields set later stay
    // zero when false is returned.
    id = PicIdentity();
    id.bus = can_bus_of_locale(locale);
    id.local = row != nullptr && row->from == AddrFrom::HostPic ? 1 : 0;
    id.locale = static_cast<uint32_t>(locale);
    id.slot = slot;
    if (row == nullptr) {
        FWM_FAULT(FWM_LOG_ERR, "invalid locale:%d", locale);
        return false;
    }
    // Fixed-address rows accept any slot, because their address does not depend on it.
    if (row->from != AddrFrom::Fixed && slot > kMaxSlot) {
        FWM_FAULT(FWM_LOG_ERR, "invalid slot:%u", slot);
        return false;
    }
    std::vector<unsigned char> reply;
    unsigned const n = daemonRequest(sock, morid::MoridPktHdr::kGetCanIds, id.bus, {}, reply);
    if (n < kHdr) {
        dbg_log(FWM_LOG_ERR, "Unable to get ids");
        return false;
    }
    if (!check_daemon_status(MoridClientSock::gethdr(reply), "get pic ids")) {
        return false;
    }
    // The payload's first three bytes are the own host id, the PIC id and the SPR id, in that
    // order.
    if (reply.size() < kHdr + 3) {
        FWM_FAULT(FWM_LOG_ERR, "ids reply too short: len=%d", static_cast<int>(reply.size()));
        return false;
    }
    uint8_t const host = reply[kHdr];
    uint8_t picId = reply[kHdr + 1];
    uint8_t sprId = reply[kHdr + 2];
    // The own slot follows from the host id: host 4 gives 4/4 + 1 = slot 2. For slot 0 or the own
    // slot, the daemon's ids are used as given.
    uint32_t const ownSlot = host / 4u + 1;
    char const* picLabel = id.local != 0 ? "host pic" : "remote pic";
    if (slot != 0 && slot != ownSlot) {
        id.local = 0;
        // For another blade's slot, on bus 1 slot 3 gives PIC 12 + 3 - 7 = 8 and SPR 12 - 3 = 9,
        // and on bus 2 the PIC is 11. local is cleared so that PIC goes through its CAN boot
        // loader.
        picId = static_cast<uint8_t>(4 * slot + 3 * id.bus - 7);
        sprId = static_cast<uint8_t>(4 * slot - 3);
        picLabel = "remote pic";
    }
    dbg_log(FWM_LOG_INFO, "ids: PIC=%d, SPR=%d (%s %s)", picId, sprId, bladeLabel(slot).c_str(), picLabel);
    switch (row->from) {
        case AddrFrom::HostPic:
            id.address = picId;
            break;
        case AddrFrom::Spr:
            id.address = sprId;
            break;
        case AddrFrom::Fixed:
            id.address = row->address;
            break;
    }
    return true;
}

bool set_boot_loader_mode(MoridClientSock& sock, PicIdentity const& id) {
    dbg_log(FWM_LOG_INFO, "Setting boot loader mode...(can id:0x%x)", id.address);
    std::vector<unsigned char> reply;
    // The local host PIC is told to run its boot loader on the UART; every other PIC is told to
    // run it on CAN.
    uint8_t const where = id.local != 0 ? kBootLoaderUart : kBootLoaderCan;
    unsigned const n = canCommand(sock, id, kCmdBootLoader, {where}, reply);
    if (n < kHdr) {
        FWM_FAULT(FWM_LOG_ERR, "command failed: reply len:%d", static_cast<int>(n));
        return false;
    }
    return check_daemon_status(MoridClientSock::gethdr(reply), "PIC bootloader mode");
}

bool set_uart_program_mode(MoridClientSock& sock, uint8_t bus, bool enter) {
    char const* label = enter ? "Enter UART programming mode" : "Exit UART programming mode";
    dbg_log(FWM_LOG_DEBUG, "%s", label);
    std::vector<unsigned char> reply;
    uint8_t const request = enter ? morid::MoridPktHdr::kEnterUartMode : morid::MoridPktHdr::kLeaveUartMode;
    // The send result is ignored and only the reply size decides. If no full header came back, one
    // more receive waits kModeReplyExtraWaitSec seconds.
    daemonRequest(sock, request, bus, {}, reply);
    if (reply.size() < kHdr) {
        // The daemon takes longer to switch a bus over.
        sock.sockrecv(reply, kModeReplyExtraWaitSec, 0);
    }
    if (reply.size() < kHdr) {
        dbg_log(FWM_LOG_ERR, "%s timed out  (len:%d)", label, static_cast<int>(reply.size()));
        return false;
    }
    return check_daemon_status(MoridClientSock::gethdr(reply), label);
}

bool uart_erase_program_space(MoridClientSock& sock, PicIdentity const& id) {
    // Each erase command carries the block address low byte first: the block at 0x1000 sends 03 40
    // 00 10 00. The first failed or unechoed block ends the erase with false, and blocks are 20 ms
    // apart.
    for (uint32_t address = kEraseFirst; address <= kEraseLast; address += kEraseBlock) {
        std::vector<unsigned char> const cmd = {kBootErase, 0x40, static_cast<uint8_t>(address),
                                                static_cast<uint8_t>(address >> 8), 0x00};
        dbg_log(FWM_LOG_DEBUG, "ERASE Program Block:0x%02X%02X%02X - 0x%06X\n", cmd[4], cmd[3], cmd[2],
                address + kEraseBlock - 1);
        std::vector<unsigned char> reply;
        unsigned const n = daemonRequest(sock, morid::MoridPktHdr::kBootCmd, id.bus, cmd, reply);
        if (n < kHdr) {
            dbg_log(FWM_LOG_ERR, "PIC erase failed: send len=%d", static_cast<int>(n));
            return false;
        }
        if (!check_daemon_status(MoridClientSock::gethdr(reply), "erase command")) {
            return false;
        }
        requireBootPayload(reply);
        if (reply[kHdr] != kBootErase) {
            dump_can_packet(reply.data(), reply.data() + reply.size(), "received bad erase response");
            return false;
        }
        Hal::Time::sleepFor(kUartPause);
    }
    return true;
}

// Reads the image record by record. A type-4 record sets the upper address, a type-0 record is
// written, and other types are skipped. The 20 ms pause comes before every record after the first,
// skipped ones included.
bool uart_write_program_space(MoridClientSock& sock, PicIdentity const& id, char const* path) {
    dbg_log(FWM_LOG_NOTICE, "Programming %s ...", pic_locale_to_str(id.locale));
    HexImage image(path);
    if (!image.isOpen()) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to open hex32file %s", path != nullptr ? path : "");
        return false;
    }
    uint16_t upper = 0;
    unsigned written = 0;
    bool first = true;
    FWM_HEX32_RECORD_T r;
    std::string line;
    while (image.next(r, line)) {
        if (!first) {
            Hal::Time::sleepFor(kUartPause);
        }
        first = false;
        if (r.type == 4) {
            upper = static_cast<uint16_t>(r.data[0] << 8 | r.data[1]);
            continue;
        }
        if (r.type != 0) {
            continue;
        }
        logBlock(id, written, upper, r);
        uint8_t command = 0;
        if ((upper & 0xFF) == kUpperProgram) {
            command = kBootWriteProgram;
        } else if ((upper & 0xFF) == kUpperEeprom) {
            command = kBootWriteEeprom;
        } else {
            FWM_FAULT(FWM_LOG_ERR, "Invalid upper address value 0x%02X%02X", upper >> 8, upper & 0xFF);
            return writeFailedAt(upper, r);
        }
        // Write command layout: code, byte count, record address low byte first, zero, then the
        // data. Record 0x1234 with four bytes sends 02 04 34 12 00 followed by those four bytes.
        std::vector<unsigned char> cmd = {command, r.count, r.addr[1], r.addr[0], 0x00};
        cmd.insert(cmd.end(), r.data, r.data + r.count);
        logRecord(command == kBootWriteEeprom ? "EE " : "APP", upper, r, &cmd[1], line);
        std::vector<unsigned char> reply;
        unsigned const n = daemonRequest(sock, morid::MoridPktHdr::kBootCmd, id.bus, cmd, reply);
        if (n < kHdr) {
            dbg_log(FWM_LOG_ERR, "Write cmd failed. len:%d", static_cast<int>(n));
            return writeFailedAt(upper, r);
        }
        if (!check_daemon_status(MoridClientSock::gethdr(reply), "Write cmd")) {
            return writeFailedAt(upper, r);
        }
        requireBootPayload(reply);
        // A reply that does not echo the command ends the write at this record; later records are
        // not sent.
        if (reply[kHdr] != command) {
            dump_can_packet(reply.data(), reply.data() + reply.size(), "received bad response");
            return writeFailedAt(upper, r);
        }
        ++written;
    }
    dbg_log(FWM_LOG_INFO, "%s: Write OK", pic_locale_to_str(id.locale));
    return true;
}

// Enters UART mode, reads the boot-loader version, then erases and writes. finishLocal resets the
// PIC and leaves UART mode on every path after entering, including socket exceptions, which are
// rethrown afterwards. If entering fails, the PIC is not touched.
bool uart_program_local_pic(MoridClientSock& sock, PicIdentity const& id, char const* path) {
    if (!set_uart_program_mode(sock, id.bus, true)) {
        return false;
    }
    bool programmed = false;
    try {
        uint16_t version = 0;
        if (!contactUartBootLoader(sock, id, version)) {
            dbg_log(FWM_LOG_ERR, "Failed to contact boot loader");
        } else if (version < kOldestUartBootLoader) {
            dbg_log(FWM_LOG_ERR, "Boot loader Ver %d.%d is not supported.", version >> 8, version & 0xFF);
            dbg_log(FWM_LOG_ERR, "Upgrade to version %d.%d or later.", kOldestUartBootLoader >> 8,
                    kOldestUartBootLoader & 0xFF);
        } else {
            // A failed erase skips the write.
            programmed = uart_erase_program_space(sock, id) && uart_write_program_space(sock, id, path);
        }
    } catch (MoridClientSockErr const&) {
        // The bus must not stay in programming mode; the caller reports.
        try {
            finishLocal(sock, id);
        } catch (MoridClientSockErr const&) {
        }
        throw;
    }
    finishLocal(sock, id);
    return programmed;
}

// For every record, type-4 and other non-data records included, an address control packet goes out
// first with (upper << 16) | record address. Upper 0x0000 and address 0x1234 send 34 12 00 00 1D
// 00 00 00. Only type-0 records then send data frames.
bool remote_write_program_space(MoridClientSock& sock, PicIdentity const& id, char const* path) {
    dbg_log(FWM_LOG_NOTICE, "Programming %s ...", pic_locale_to_str(id.locale));
    HexImage image(path);
    if (!image.isOpen()) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to open hex32file %s", path != nullptr ? path : "");
        return false;
    }
    uint16_t upper = 0;
    unsigned written = 0;
    FWM_HEX32_RECORD_T r;
    std::string line;
    while (image.next(r, line)) {
        // An odd count goes with the byte after the data: the PIC takes whole
        // words.
        std::size_t const count = r.count + (r.count % 2);
        if (r.type == 4) {
            upper = static_cast<uint16_t>(r.data[0] << 8 | r.data[1]);
        }
        std::vector<uint8_t> const address =
            controlPacket(static_cast<uint32_t>(upper) << 16 | recordAddress(r), kSetAddressFlags, 0);
        std::vector<unsigned char> reply;
        unsigned n = canCommand(sock, id, kCmdControl, address, reply);
        if (n < kHdr) {
            dbg_log(FWM_LOG_ERR, "Write control command failed. len:%d", static_cast<int>(n));
            return writeFailedAt(upper, r);
        }
        if (!check_daemon_status(MoridClientSock::gethdr(reply), "Write control command")) {
            return writeFailedAt(upper, r);
        }
        if (r.type != 0) {
            continue;
        }
        logBlock(id, written, upper, r);
        logRecord("APP", upper, r, address.data(), line);
        // The rounded count goes out in order, in frames of at most kDataPiece bytes. A daemon
        // failure on any piece ends the whole write with false.
        for (std::size_t at = 0; at < count; at += kDataPiece) {
            std::size_t const piece = count - at < kDataPiece ? count - at : kDataPiece;
            n = canCommand(sock, id, kCmdData, std::vector<uint8_t>(r.data + at, r.data + at + piece), reply);
            if (n < kHdr) {
                dbg_log(FWM_LOG_ERR, "Write cmd failed. len:%d", static_cast<int>(n));
                return writeFailedAt(upper, r);
            }
            if (!check_daemon_status(MoridClientSock::gethdr(reply), "Write cmd")) {
                return writeFailedAt(upper, r);
            }
        }
        ++written;
    }
    dbg_log(FWM_LOG_INFO, "Write OK");
    // Waits two seconds after the last record before the caller resets the PIC.
    Hal::Time::sleepFor(kRemoteWriteWait);
    return true;
}

}  // namespace Can
}  // namespace Fwm
}  // namespace Hal

extern "C" {

// Returns 0 for a locale missing from the table, after logging a fault.
uint16_t min_bl_ver_supported(PIC_LOCALE_T locale) {
    CanPicRow const* row = canPic(locale);
    if (row == nullptr) {
        FWM_FAULT(FWM_LOG_ERR, "invalid locale:%d", locale);
        return 0;
    }
    return row->oldestBootLoader;
}

// Returns bus 0 for a locale missing from the table.
uint8_t can_bus_of_locale(PIC_LOCALE_T locale) {
    CanPicRow const* row = canPic(locale);
    return row != nullptr ? row->bus : 0;
}

// Returns nullptr for a locale missing from the table. Several locales return the same path and so
// share one count.
const char* fail_count_path(PIC_LOCALE_T locale) {
    CanPicRow const* row = canPic(locale);
    return row != nullptr ? row->failPath : nullptr;
}

int read_fail_count(PIC_LOCALE_T locale) {
    return Hal::Fwm::readCounter(fail_count_path(locale));
}

// Returns 1 with both versions filled in, or 0. The outputs are zeroed first, so after a 0 they
// read 0, which checkCanPic relies on. Each call opens its own FWM_CAN_VER_SOCK socket, and socket
// errors end in 0.
int get_cpic_info(PIC_LOCALE_T locale, uint32_t slot, uint16_t* firmware, uint16_t* boot_loader) {
    if (firmware != nullptr) {
        *firmware = 0;
    }
    if (boot_loader != nullptr) {
        *boot_loader = 0;
    }
    try {
        MoridClientSock sock(FWM_CAN_VER_SOCK);
        PicIdentity id;
        if (!get_can_info(locale, slot, sock, id)) {
            return 0;
        }
        dbg_log(FWM_LOG_DEBUG, "Getting PIC fw version (addr:0x%02x)", id.address);
        std::vector<unsigned char> reply;
        unsigned const n = canCommand(sock, id, kCmdVersion, {0, 0, 0, 0}, reply);
        if (n < kHdr) {
            dbg_log(FWM_LOG_ERR, "get PIC version failed: send len=%d", static_cast<int>(n));
            return 0;
        }
        if (!check_daemon_status(MoridClientSock::gethdr(reply), "get PIC version")) {
            return 0;
        }
        morid::CanUdp const f = replyFrame(reply);
        // A nonzero frame error means the PIC did not answer on the bus.
        if (f.err() != 0) {
            dbg_log(FWM_LOG_DEBUG, "PIC (addr:0x%02x) unreachable : remote timeout", id.address);
            return 0;
        }
        // Exactly four data bytes: firmware low and high, then boot loader low and high. The bytes
        // 07 01 14 01 give firmware 0x0107, logged as 1.07, and boot loader 0x0114, logged as
        // 1.20.
        if (f.dataLen() != 4) {
            dbg_log(FWM_LOG_ERR, "PIC version reply failed: len=%d", f.dataLen());
            return 0;
        }
        uint16_t const fw = static_cast<uint16_t>(f.data[1] << 8 | f.data[0]);
        uint16_t const bl = static_cast<uint16_t>(f.data[3] << 8 | f.data[2]);
        if (firmware != nullptr) {
            *firmware = fw;
        }
        if (boot_loader != nullptr) {
            *boot_loader = bl;
        }
        dbg_log(FWM_LOG_INFO, "PIC version is %d.%02d (bootloader:%d.%02d)", fw >> 8, fw & 0xFF, bl >> 8,
                bl & 0xFF);
        return 1;
    } catch (MoridClientSockErr const&) {
        dbg_log(FWM_LOG_ERR, "Unable to connect to CAN.");
    }
    return 0;
}

bool program_pic(PIC_LOCALE_T locale, uint32_t slot, const char* image_path) {
    bool result = false;
    try {
        MoridClientSock sock(FWM_CAN_SOCK);
        PicIdentity id;
        // Leaving programming mode first frees a bus that a broken-off run
        // left in it. The identity is asked for either way: without it a
        // blade PIC's address is unknown.
        bool const left = set_uart_program_mode(sock, can_bus_of_locale(locale), false);
        bool const known = get_can_info(locale, slot, sock, id);
        // If the bus left programming mode and the ids are known, boot-loader mode is requested.
        // If the ids are unknown, the fallback identity is used. If the exit failed but the ids
        // are known, programming goes on without requesting boot-loader mode.
        if (left && known) {
            if (!enterBootLoader(sock, id)) {
                FWM_FAULT(FWM_LOG_ERR, "Error setting bootloader mode...");
                return false;
            }
        } else if (!known && !identity_without_ids(locale, slot, id)) {
            // The PIC may already run its boot loader, but programming a
            // guessed address could reach another blade's PIC.
            FWM_FAULT(FWM_LOG_ERR, "CAN address of %s unknown: not programmed.", pic_locale_to_str(locale));
            dbg_log(FWM_LOG_ERR, "fatal error: Unable to program %s", pic_locale_to_str(locale));
            return false;
        }
        dbg_log(FWM_LOG_INFO, "Testing if PIC already in bootloader mode...");
        // The local host PIC goes the UART way, which switches modes itself. Every other PIC goes
        // through its CAN boot loader.
        if (id.local != 0) {
            result = uart_program_local_pic(sock, id, image_path);
        } else {
            bool written = false;
            // The daemon refuses CAN requests on a bus in programming mode, so the bus is taken
            // out of it before connecting. If that fails, nothing is written, but the reset below
            // still goes out.
            if (set_uart_program_mode(sock, id.bus, false)) {
                if (connectRemoteBootLoader(sock, id)) {
                    written = remote_write_program_space(sock, id, image_path);
                } else {
                    dbg_log(FWM_LOG_ERR, "Unable to connect to remote bootloader.");
                }
            }
            // The reset goes out whatever happened, so that the PIC leaves
            // its boot loader; only an image taken whole counts.
            bool const reset = resetRemote(sock, id);
            result = written && reset;
        }
    } catch (MoridClientSockErr const&) {
        dbg_log(FWM_LOG_ERR, "Unable to connect to CAN.");
    }
    if (!result) {
        dbg_log(FWM_LOG_ERR, "fatal error: Unable to program %s", pic_locale_to_str(locale));
    }
    return result;
}

// Wraps checkCanPic in banner lines. A locale missing from the table logs a fault and returns 0.
int check_cpic_ver(PIC_LOCALE_T locale, uint32_t slot, uint32_t* reboot) {
    if (reboot != nullptr) {
        *reboot = 0;
    }
    char const* name = pic_locale_to_str(locale);
    dbg_log(FWM_LOG_NOTICE, ">>>**********CAN PIC - %s **********>>>", name);
    int result = 0;
    if (CanPicRow const* row = canPic(locale)) {
        result = checkCanPic(*row, slot);
    } else {
        FWM_FAULT(FWM_LOG_ERR, "invalid locale:%d", locale);
    }
    dbg_log(FWM_LOG_NOTICE, "<<<********** PIC - %s **********<<<", name);
    return result;
}

}  // extern "C"
