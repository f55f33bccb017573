// The two flash slots of an FPGA over whichever transport reaches them (the
// loader PIC on the parallel port, the lights-out link, the ARM FPGA
// loader), the version register of the running FPGA, and whether it loaded
// after a reboot.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fwm/fwm_internal.h"

namespace {

// Loader status codes as this file reads them: 1 is success, 7 marks a slot with no image (its
// version read gives FWM_EMPTY_SLOT_VERSION), and 13 means a reason byte follows for print_reason.
// kLoadStatusLoaded (255) also counts as loaded in both load-status checks.
const int kResultSuccess = 1;
const int kResultNotLoaded = 7;
const int kResultFpgaReason = 13;
const int kLoadStatusLoaded = 255;
// Each SPI slot getter tries spi_cmd_get_bitstream_info this many times and returns 0 only after
// every try fails.
const int kSpiTries = 3;

// Command codes of the loader PIC on the parallel port, sent as the first byte of a frame.
enum : uint8_t {
    kPpCmdSlotVersion = 2,
    kPpCmdLoadFromSlot = 6,
    kPpCmdSlotMode = 16,
    kPpCmdSetSlotMode = 17,
    kPpCmdLoadStatus = 26
};
// The LOP's set-slot-state command. Its request is built in a kLopCommandBuffer-byte buffer, and
// the same buffer is reused for the reply.
const uint8_t kLopCmdSetSlotState = 0x11;
const uint32_t kLopCommandBuffer = 256;

// Where the version register of each FPGA kind with one is read.
struct RegRow {
    // get_reg_ver takes the first row whose kind matches. A kind with no row has no version
    // register, and its read gives 0.
    FWM_FPGA_T kind;
    uint16_t device;  // 0: the TRQ's own register on the parallel port
    uint32_t offset;
};
// PCI vendor id that get_pci_dev is asked for, together with a row's device id.
const uint16_t kFpgaVendor = 0xB7B7;
const RegRow kVersionRegs[] = {
    {FWM_FPGA_QBRX, 0x0001, 0x308},   {FWM_FPGA_TRQ, 0, 0},
    {FWM_FPGA_TRQ24, 0x0010, 0x8},    {FWM_FPGA_QBRXE, 0x0003, 0x308},
    {FWM_FPGA_QBRXE2, 0x0006, 0x308},
};
// The QBRXE's function answers under this id where no 0x0003 exists.
const uint16_t kQbrxeDevice = 0x0003;
// Tried only when the device id is 0x0003 and no function answers under it.
const uint16_t kQbrxeOtherDevice = 0x0004;

// Mappings of "/dev/mem" start and end on multiples of this size.
const uint32_t kPage = 4096;

// The TRQ's register read: one word from register 2.
const uint8_t kTrqReadFrame[] = {0x80, 0x01, 0x00, 0x00, 0x00, 0x02};
// The register address that the TRQ's answer must echo before its value is taken.
const uint32_t kTrqVersionReg = 2;

using Hal::Fwm::ppFpgaByte;

// Sends a PIC command frame of `n` bytes (code, length and parameters).
int ppSend(uint8_t* frame, uint8_t n) {
    // Callers leave byte 1 as 0; the frame's own size is stored there, so the length byte always
    // matches what is written.
    frame[1] = n;
    return write_pp(frame, n, 1);
}

// The pattern that hands the port back to the position's loader PIC.
int picPattern(PIC_LOCALE_T position) {
    // Any position other than the mezzanine selects the main PIC.
    return position == PIC_LOCALE_MEZZ ? FWM_PP_SELECT_MEZZ_PIC : FWM_PP_SELECT_MAIN_PIC;
}

// Two BCD digits to binary, for example 0x42 gives 4 * 10 + 2 = 42.
uint8_t bcdByte(uint32_t b) {
    return static_cast<uint8_t>((b >> 4 & 0xF) * 10 + (b & 0xF));
}

// A mapped window of "/dev/mem", released on every path.
class PhysWindow {
public:
    PhysWindow() = default;
    // Each resource is released only if it was obtained, so a failed open or map leaves nothing to
    // undo. Copying is deleted so that exactly one object unmaps and closes.
    ~PhysWindow() {
        if (m_p_map != MAP_FAILED) {
            ::munmap(m_p_map, m_length);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    PhysWindow(PhysWindow const&) = delete;
    PhysWindow& operator=(PhysWindow const&) = delete;

    bool open() {
        m_fd = ::open(Hal::Fwm::rooted("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        return m_fd >= 0;
    }
    // Only valid after open() succeeded. The mapping is read-only and its length is kept for
    // munmap.
    bool map(uint64_t start, size_t length) {
        m_length = length;
        m_p_map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_fd, static_cast<off_t>(start));
        return m_p_map != MAP_FAILED;
    }
    // A volatile 32-bit read at byte offset `at`. The caller must keep at + 4 within the mapped
    // length, as get_pci_reg_ver does.
    uint32_t word(size_t at) const {
        return *reinterpret_cast<uint32_t const volatile*>(static_cast<uint8_t const*>(m_p_map) + at);
    }

private:
    // -1 and MAP_FAILED mean "not opened" and "not mapped", so the destructor can skip them.
    int m_fd = -1;
    void* m_p_map = MAP_FAILED;
    size_t m_length = 0;
};

// Queries alive; see Query.
int g_queries = 0;

}  // namespace

namespace Hal {
namespace Fwm {

// Each Query alive raises the count and its destructor lowers it. querying() is true while at
// least one exists; during that time the serial exchange does not send to a loader that has
// already gone silent.
Query::Query() {
    ++g_queries;
}

Query::~Query() {
    --g_queries;
}

bool querying() {
    return g_queries > 0;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

// Opens the chosen transport. For serial, the node number is formatted into FWM_ACM_DEVICE and
// opened at 19200 baud; a negative node returns 0 without opening anything. Unknown transports
// also give 0.
int init_transport(FWM_TRANSPORT_T transport, PIC_LOCALE_T position, int acm_node) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            return init_pp(position);
        case FWM_TRANSPORT_LOP:
            return init_lop();
        case FWM_TRANSPORT_SERIAL: {
            if (acm_node < 0) {
                return 0;
            }
            char device[64];
            std::snprintf(device, sizeof device, FWM_ACM_DEVICE, acm_node);
            return init_serial(device, 19200);
        }
        default:
            return 0;
    }
}

// Returns 1 and copies a description, truncated to `size`, when the parallel-port device file is
// absent or no ACM node is found for the board. The LOP transport is never reported as missing
// here.
int fwm_transport_missing(FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, char* what, size_t size) {
    std::string missing;
    if (transport == FWM_TRANSPORT_PP && !Hal::Fwm::existsRooted(FWM_PP_DEVICE)) {
        missing = "no parallel port (" FWM_PP_DEVICE ")";
    } else if (transport == FWM_TRANSPORT_SERIAL && find_acm_device_node(board) < 0) {
        missing = std::string("no ARM FPGA loader node (/dev/ttyACM*) for ") +
                  (valid_arm_board(board) ? arm_board_to_str(board) : "a board of no known kind");
    }
    if (missing.empty()) {
        return 0;
    }
    if (what != nullptr && size > 0) {
        std::snprintf(what, size, "%s", missing.c_str());
    }
    return 1;
}

void deinit_transport(FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            deinit_pp();
            break;
        case FWM_TRANSPORT_SERIAL:
            close_serial();
            break;
        case FWM_TRANSPORT_LOP:
            deinit_lop();
            break;
        default:
            break;
    }
}

// For the parallel port, this counts silent selections: pp_silent(0), pp_silent(1), ... are asked
// until one returns 0. For example, nonzero answers for 0 and 1 and zero for 2 give 2. Serial and
// LOP return their own silent flag.
int transport_silent(FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP: {
            int n = 0;
            while (pp_silent(n) != 0) {
                ++n;
            }
            return n;
        }
        case FWM_TRANSPORT_SERIAL:
            return serial_silent();
        case FWM_TRANSPORT_LOP:
            return lop_silent();
        default:
            return 0;
    }
}

// Describes the `nth` silent device and returns 1, or returns 0 when there is none. Serial and LOP
// have at most one silent device, so they answer only for nth 0. A parallel-port selection maps
// either to the TRQ FPGA or to the main or mezzanine PIC.
int fwm_silent_device(FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, int nth, char* what, size_t size) {
    std::string device;
    if (transport == FWM_TRANSPORT_PP) {
        int const selection = pp_silent(nth);
        if (selection == FWM_PP_SELECT_FPGA) {
            device = std::string("the ") + fpga_to_str(FWM_FPGA_TRQ) + " FPGA";
        } else if (selection != 0) {
            PIC_LOCALE_T const position =
                selection == FWM_PP_SELECT_MEZZ_PIC ? PIC_LOCALE_MEZZ : PIC_LOCALE_MAIN;
            device = std::string("the ") + pic_locale_to_str(position) + " " + fpga_to_str(FWM_FPGA_PIC);
        }
        if (!device.empty()) {
            device += " (parallel port " FWM_PP_DEVICE ")";
        }
    } else if (nth == 0 && transport == FWM_TRANSPORT_SERIAL && serial_silent() != 0) {
        device = "the ARM FPGA loader";
        if (valid_arm_board(board)) {
            device += std::string(" of ") + arm_board_to_str(board);
        }
        // Kept as the wildcard pattern when no node is found for the board.
        char path[64] = "/dev/ttyACM*";
        int const node = find_acm_device_node(board);
        if (node >= 0) {
            std::snprintf(path, sizeof path, FWM_ACM_DEVICE, node);
        }
        device += std::string(" (") + path + ")";
    } else if (nth == 0 && transport == FWM_TRANSPORT_LOP && lop_silent() != 0) {
        device =
            "the lights-out processor (TCP " FWM_LOP_ADDRESS " port " + std::to_string(FWM_LOP_PORT) + ")";
    }
    if (device.empty()) {
        return 0;
    }
    if (what != nullptr && size > 0) {
        std::snprintf(what, size, "%s", device.c_str());
    }
    return 1;
}

// ---- slot modes ----

FWM_SLOT_MODE_T get_slot_mode_pp(FWM_FPGA_T kind, int slot) {
    // Frame layout: command, a length that ppSend fills in, the FPGA byte and the slot as given.
    // The reply is a header followed by one mode byte. Every failure returns 0, which is not a
    // mode.
    uint8_t frame[4] = {kPpCmdSlotMode, 0, ppFpgaByte(kind), static_cast<uint8_t>(slot)};
    if (!ppSend(frame, sizeof frame)) {
        return 0;
    }
    uint8_t length = 0;
    int const r = read_header(kPpCmdSlotMode, &length);
    if (r != kResultSuccess) {
        print_error(r);
        return 0;
    }
    uint8_t mode = 0;
    if (!read_pp(&mode, 1)) {
        return 0;
    }
    return mode;
}

// The mode comes from the slot's bitstream information; a failed read logs, prints the error and
// gives 0.
FWM_SLOT_MODE_T get_slot_mode_lop(FWM_FPGA_T kind, int slot) {
    FWM_BITSTREAM_INFO_T info;
    int const r = get_bitstream_info_lop(kind, static_cast<uint8_t>(slot), &info);
    if (r != kResultSuccess) {
        FWM_FAULT(FWM_LOG_ERR, "get_bitstream_info_lop failure status=0x%x.", r);
        print_error(r);
        return 0;
    }
    return info.slot_mode;
}

FWM_SLOT_MODE_T get_slot_mode_spi(FWM_FPGA_T kind, int slot) {
    for (int attempt = 0; attempt < kSpiTries; ++attempt) {
        uint8_t mode = 0;
        if (spi_cmd_get_bitstream_info(kind, slot, nullptr, nullptr, nullptr, &mode, nullptr, nullptr) ==
            kResultSuccess) {
            return mode;
        }
    }
    return 0;
}

FWM_SLOT_MODE_T get_slot_mode(FWM_FPGA_T kind, int slot, FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            return get_slot_mode_pp(kind, slot);
        case FWM_TRANSPORT_LOP:
            return get_slot_mode_lop(kind, slot);
        case FWM_TRANSPORT_SERIAL:
            return get_slot_mode_spi(kind, slot);
        default:
            return 0;
    }
}

FWM_SLOT_MODE_T set_slot_mode_pp(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode) {
    // A zero slot, mode or kind is rejected before anything is sent.
    if (slot == 0 || mode == 0 || kind == 0) {
        print_error(0);
        return 0;
    }
    uint8_t frame[5] = {kPpCmdSetSlotMode, 0, ppFpgaByte(kind), static_cast<uint8_t>(slot),
                        static_cast<uint8_t>(mode)};
    ppSend(frame, sizeof frame);
    // The PIC does not answer this command; what it reports afterwards is
    // what it did. A PIC that ignored it would otherwise pass for one that
    // switched, and every check would activate, record and reboot again.
    return get_slot_mode_pp(kind, slot);
}

// The request is command, a length of 3, a 0 byte, the slot counted from 0 (slot 1 gives 0) and
// the mode. It is handed to write_lop as 7 bytes, the last two still zero from calloc. On success
// the requested mode is returned, not a mode read back.
FWM_SLOT_MODE_T set_slot_mode_lop(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode) {
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(kLopCommandBuffer, 1));
    if (buf == nullptr) {
        dbg_log(FWM_LOG_ERR, "%s:%d out of memory", __func__, __LINE__);
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "%s: slot=%d, mode=%d", __func__, slot, mode);
    FWM_SLOT_MODE_T result = 0;
    if (slot != 0 && mode != 0 && kind != 0) {
        buf[0] = kLopCmdSetSlotState;
        buf[1] = 3;
        buf[2] = 0;
        buf[3] = static_cast<uint8_t>(slot - 1);
        buf[4] = static_cast<uint8_t>(mode);
        if (write_lop(buf, 7, 1)) {
            // The request bytes are cleared so they cannot be mistaken for reply bytes.
            std::memset(buf, 0, 7);
            uint8_t length = 0;
            int const r =
                read_response_lop(kLopCmdSetSlotState, buf, &length, kLopCommandBuffer, "set_slot_state");
            if (r == kResultSuccess) {
                result = mode;
            } else {
                dbg_log(FWM_LOG_ERR, "%s:%d error response: 0x%x", __func__, __LINE__, r);
                print_error(r);
            }
        } else {
            print_error(0);
        }
    } else {
        print_error(0);
    }
    std::free(buf);
    return result;
}

// Returns the requested mode once the loader reports success; nothing is read back.
FWM_SLOT_MODE_T set_slot_mode_spi(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode) {
    dbg_log(FWM_LOG_INFO, "Setting %s slot %d mode to %s.", fpga_to_str(kind), slot, mode_to_str(mode));
    int const r = spi_cmd_set_bitstream_state(kind, slot, mode);
    if (r != kResultSuccess) {
        print_error(r);
        return 0;
    }
    return mode;
}

FWM_SLOT_MODE_T set_slot_mode(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode, FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            return set_slot_mode_pp(kind, slot, mode);
        case FWM_TRANSPORT_LOP:
            return set_slot_mode_lop(kind, slot, mode);
        case FWM_TRANSPORT_SERIAL:
            return set_slot_mode_spi(kind, slot, mode);
        default:
            return 0;
    }
}

// ---- versions stored in the slots ----

uint32_t get_flash_ver_pp(FWM_FPGA_T kind, int slot) {
    uint8_t frame[4] = {kPpCmdSlotVersion, 0, ppFpgaByte(kind), static_cast<uint8_t>(slot)};
    if (!ppSend(frame, sizeof frame)) {
        return 0;
    }
    uint8_t length = 0;
    int const r = read_header(kPpCmdSlotVersion, &length);
    // An empty slot is not an error: it gets the distinct empty-slot version, with no error
    // printed.
    if (r == kResultNotLoaded) {
        return FWM_EMPTY_SLOT_VERSION;
    }
    if (r != kResultSuccess) {
        print_error(r);
        return 0;
    }
    // Four bytes; then, when they are 0, 0, 0, n, the n bytes of the slot's
    // image header.
    uint8_t reply[4 + 255 + 1] = {0};
    if (!read_pp(reply, 4)) {
        return 0;
    }
    // Any nonzero byte among the first three means the four bytes are the version itself,
    // deserialized into one word.
    if (reply[0] != 0 || reply[1] != 0 || reply[2] != 0) {
        dbg_log(FWM_LOG_DEBUG, "%s - version:  %x.%x.%x.%x", __func__, reply[0], reply[1], reply[2],
                reply[3]);
        uint32_t version = 0;
        deserialize(reply, &version, 1);
        return version;
    }
    // Otherwise reply[3] is the header length. For example, 0, 0, 0, 12 reads 12 bytes into
    // reply[4..15] and terminates them at reply[16]. The buffer leaves room for 255 bytes plus the
    // terminator.
    uint8_t const textLength = reply[3];
    if (textLength > 0 && !read_pp(reply + 4, textLength)) {
        return 0;
    }
    reply[4 + textLength] = '\0';
    char const* text = reinterpret_cast<char const*>(reply + 4);
    dbg_log(FWM_LOG_DEBUG, "%s - version: %s", __func__, text);
    return extract_fpga_build_ver(kind, text, get_fpga_ver_delimiter(kind));
}

uint32_t get_flash_ver_lop(FWM_FPGA_T kind, int slot) {
    FWM_BITSTREAM_INFO_T info;
    int const r = get_bitstream_info_lop(kind, static_cast<uint8_t>(slot), &info);
    if (r != kResultSuccess) {
        FWM_FAULT(FWM_LOG_ERR, "get_bitstream_info_lop failure status=0x%x", r);
        print_error(r);
        return 0;
    }
    dbg_log(FWM_LOG_DEBUG, "%s - version: 0x%x", __func__, info.version);
    return info.version;
}

// Each try starts from a fresh, emptied text. The build version is parsed from the first text that
// is read successfully.
uint32_t get_flash_ver_spi(FWM_FPGA_T kind, int slot) {
    for (int attempt = 0; attempt < kSpiTries; ++attempt) {
        char text[FWM_SPI_TEXT_MAX] = {0};
        if (spi_cmd_get_bitstream_info(kind, slot, nullptr, nullptr, nullptr, nullptr, nullptr, text) ==
            kResultSuccess) {
            return extract_fpga_build_ver(kind, text, get_fpga_ver_delimiter(kind));
        }
    }
    return 0;
}

uint32_t get_flash_ver(FWM_FPGA_T kind, int slot, FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            return get_flash_ver_pp(kind, slot);
        case FWM_TRANSPORT_LOP:
            return get_flash_ver_lop(kind, slot);
        case FWM_TRANSPORT_SERIAL:
            return get_flash_ver_spi(kind, slot);
        default:
            return 0;
    }
}

// ---- the running FPGA's version register ----

uint32_t get_pci_reg_ver(PCI_LOCALE_T instance, uint16_t device, uint32_t offset) {
    FWM_PCI_DEV_T dev;
    // The device is looked up first under its own id, and for 0x0003 also under 0x0004. If neither
    // answers, the result is 0.
    if (!get_pci_dev(instance, kFpgaVendor, device, &dev) &&
        !(device == kQbrxeDevice && get_pci_dev(instance, kFpgaVendor, kQbrxeOtherDevice, &dev))) {
        dbg_log(FWM_LOG_INFO, "fwmgr get pci dev failed.");
        return 0;
    }
    PhysWindow window;
    if (!window.open()) {
        dbg_log(FWM_LOG_INFO, "fwmgr open /dev/mem failed.");
        return 0;
    }
    // Region 0 in whole pages; the flag bits of the base are no address.
    uint64_t const base = dev.base[0] & ~uint64_t{0xF};
    uint64_t const start = base & ~uint64_t{kPage - 1};
    uint64_t const end = (base + dev.size[0] + kPage - 1) & ~uint64_t{kPage - 1};
    size_t const length = end > start ? static_cast<size_t>(end - start) : 0;
    if (length == 0 || !window.map(start, length)) {
        dbg_log(FWM_LOG_INFO, "fwmgr mmap pci space failed.");
        return 0;
    }
    // The register's offset counts from the region's base, which is where
    // the mapping starts for every region of a page or more.
    uint64_t const at = base - start + offset;
    // A register that lies past the mapped pages is refused rather than read.
    if (at + 4 > length) {
        dbg_log(FWM_LOG_INFO, "fwmgr register 0x%x outside pci space.", offset);
        return 0;
    }
    uint32_t const word = window.word(static_cast<size_t>(at));
    uint32_t version = 0;
    // Each byte of the register is BCD and is converted on its own: 0x12345678 becomes 12, 34, 56,
    // 78, which is 0x0C22384E.
    for (int shift = 24; shift >= 0; shift -= 8) {
        version |= static_cast<uint32_t>(bcdByte(word >> shift & 0xFF)) << shift;
    }
    return version;
}

// Claims the port for the FPGA and sends the read frame. The 10-byte answer holds a big-endian
// count followed by two words, the address and its value. The value is taken only when the count
// is 1 and the address is register 2; otherwise the result is 0.
uint32_t get_trq_reg_ver(PIC_LOCALE_T position) {
    uint32_t version = 0;
    if (!claim_pp(FWM_PP_SELECT_FPGA)) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to claim parallel port.");
    } else {
        uint8_t frame[sizeof kTrqReadFrame];
        std::memcpy(frame, kTrqReadFrame, sizeof frame);
        uint8_t answer[10] = {0};
        if (!write_pp(frame, sizeof frame, 0)) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to send command.");
        } else if (!read_pp(answer, sizeof answer)) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to read response.");
        } else {
            uint32_t words[2];
            deserialize(answer + 2, words, 2);
            unsigned const count = static_cast<unsigned>(answer[0] << 8 | answer[1]);
            if (count != 1) {
                FWM_FAULT(FWM_LOG_ERR, "Short read.");
            } else if (words[0] != kTrqVersionReg) {
                FWM_FAULT(FWM_LOG_ERR, "Incorrect address read.");
            } else {
                version = words[1];
            }
        }
    }
    // Done on every path, including a failed claim, so that the next PIC command reaches the
    // position's loader PIC.
    claim_pp(picPattern(position));
    dbg_log(FWM_LOG_DEBUG, "%s - Version: %x (%d.%d.%d.%d)", __func__, version, version >> 24,
            version >> 16 & 0xFF, version >> 8 & 0xFF, version & 0xFF);
    return version;
}

uint32_t get_reg_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance) {
    for (RegRow const& row : kVersionRegs) {
        if (row.kind != kind) {
            continue;
        }
        // A device of 0 selects the TRQ's parallel-port read. Every other row is read through PCI
        // at its offset.
        return row.device == 0 ? get_trq_reg_ver(position)
                               : get_pci_reg_ver(instance, row.device, row.offset);
    }
    return 0;
}

// ---- load status after a reboot ----

int check_load_status_pp(FWM_FPGA_T kind) {
    uint8_t frame[3] = {kPpCmdLoadStatus, 0, ppFpgaByte(kind)};
    if (!ppSend(frame, sizeof frame)) {
        return 0;
    }
    uint8_t length = 0;
    int const r = read_header(kPpCmdLoadStatus, &length);
    // An error or a zero-length reply counts as not loaded. The length fits in one byte, so the
    // 256-byte reply buffer always has room.
    if (r != kResultSuccess || length == 0) {
        return 0;
    }
    uint8_t reply[256] = {0};
    if (!read_pp(reply, length)) {
        return 0;
    }
    // The first reply byte is the status. When it is 13, the second byte is the reason that gets
    // printed.
    if (reply[0] == kResultSuccess || reply[0] == kLoadStatusLoaded) {
        return 1;
    }
    if (reply[0] == kResultFpgaReason) {
        print_reason(reply[1]);
    } else {
        print_error(reply[0]);
    }
    return 0;
}

// Both success and 255 count as loaded. Status 13 prints the reason carried in the bitstream
// information.
int check_load_status_lop(FWM_FPGA_T kind, int slot) {
    FWM_BITSTREAM_INFO_T info;
    int const r = get_bitstream_info_lop(kind, static_cast<uint8_t>(slot), &info);
    if (r == kResultSuccess) {
        return 1;
    }
    FWM_FAULT(FWM_LOG_ERR, "get_bitstream_info_lop failure status=0x%x", r);
    if (r == kLoadStatusLoaded) {
        return 1;
    }
    if (r == kResultFpgaReason) {
        print_reason(info.reason);
    } else {
        print_error(r);
    }
    return 0;
}

// Serial has no load-status query here: it and any unknown transport give FWM_NO_LOAD_STATUS
// instead of a check's result.
int check_load_status(FWM_FPGA_T kind, int slot, FWM_TRANSPORT_T transport) {
    switch (transport) {
        case FWM_TRANSPORT_PP:
            return check_load_status_pp(kind);
        case FWM_TRANSPORT_LOP:
            return check_load_status_lop(kind, slot);
        default:
            return FWM_NO_LOAD_STATUS;
    }
}

int configure_trq_from_slot_pp(int slot) {
    // Only the command is sent; no reply is read, so the result is just whether the frame was
    // written.
    uint8_t frame[4] = {kPpCmdLoadFromSlot, 0, FWM_FPGA_TRQ, static_cast<uint8_t>(slot)};
    return ppSend(frame, sizeof frame);
}

}  // extern "C"
