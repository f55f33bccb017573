// The serial line to the ARM FPGA loader: the line itself (raw settings,
// reads counted in 1-ms polls, writes, flush), the loader's CRC-protected
// frames, its commands and the identity check.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/FdWait.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"
#include "fwm/fwm_serial_internal.h"

extern "C" {

const char cARMFPGALoaderIdentity[] = "ARM-FPGA-LOADER";
const char cUFLFPGALoaderIdentity[] = "UFL-FPGA-LOADER";

}  // extern "C"

namespace {

// Module state: the line's descriptor (0: not open) and the settings found
// when it was opened, which close_serial puts back.
int g_serialFd = 0;
Hal::Hw::Backend::TermAttrs g_savedAttrs;
std::atomic<unsigned long> g_bytesIn{0};
// Commands in a row, since the line was opened, whose reply brought not a
// byte. One is a loader still waking, which the identity is asked twice
// for; two in a row are a loader that takes the line and does not answer.
int g_unanswered = 0;
const int kSilentAfter = 2;

using Ms = std::chrono::milliseconds;

const Ms kPoll{1};
const Ms kReplyPause{100};
const Ms kFlushPause{500};
// A write that fails for another reason than a full line is tried this many
// times in a row: a USB tty that went away answers EIO for ever.
const int kWriteTries = 3;

const int kResultSuccess = 1;
const int kRestPolls = 250;

enum : uint8_t {
    kCmdIdentify = 0,
    kCmdVersions = 1,
    kCmdBitstreamInfo = 2,
    kCmdVerify = 5,
    kCmdSetState = 17,
    kCmdStartUpload = 18,
    kCmdUploadData = 19,
    kCmdFinishUpload = 20
};

// Reply budgets, in polls.
const int kIdentifyPolls = 1000;
const int kCommandPolls = 2000;
const int kBlockPolls = 30000;
const int kErasePolls = 300000;

// Bytes of the bitstream information reply.
const int kInfoModeAt = 24;
const int kInfoByte25At = 25;
const int kInfoTextLenAt = 26;

struct SpeedRow {
    int baud;
    speed_t code;
};
const SpeedRow kSpeeds[] = {{1200, B1200},   {1800, B1800},   {2400, B2400},
                            {4800, B4800},   {9600, B9600},   {19200, B19200},
                            {38400, B38400}, {57600, B57600}, {115200, B115200}};

bool speedOf(int baud, speed_t& code) {
    for (SpeedRow const& row : kSpeeds) {
        if (row.baud == baud) {
            code = row.code;
            return true;
        }
    }
    return false;
}

// The loader's raw line, from the settings found: no input or output
// processing, 8 bits, no parity, no flow control, receiver on, modem lines
// ignored; the stop bits, the control characters and any input flag above
// those named (IUTF8 ...) stay as they were.
void makeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    t.c_iflag |= IGNPAR;
    t.c_oflag &= ~static_cast<tcflag_t>(0xFFFF);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSIZE | PARENB | PARODD | HUPCL);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | FLUSHO | IEXTEN);
    t.c_lflag |= NOFLSH;
}

// Closes a line that init_serial could not set up; the settings it found
// were never changed.
void abandonLine() {
    ::close(g_serialFd);
    g_serialFd = 0;
}

long wholeMsSince(Hal::Time::Duration from) {
    auto const spent = std::chrono::ceil<Ms>(Hal::Time::now() - from).count();
    return spent > 0 ? static_cast<long>(spent) : 0;
}

// The loader addresses the QBRXE designs as the first device, like the QBRX.
uint8_t deviceByte(FWM_FPGA_T fpga) {
    if (fpga == FWM_FPGA_QBRXE || fpga == FWM_FPGA_QBRXE2) {
        return 0;
    }
    return static_cast<uint8_t>(fpga - 1);
}

uint8_t slotByte(int slot) {
    return static_cast<uint8_t>(slot - 1);
}

void putBe16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void putBe32(uint8_t* at, uint32_t v) {
    serialize(&v, at, 1);
}

// A failing reply check leaves a quiet line for the next command.
void settleLine() {
    Hal::Time::sleepFor(kReplyPause);
    flush_serial();
}

// Sends a command and reads its reply into `data`.
int exchange(uint8_t command, uint8_t* data, uint8_t length, int polls, FWM_SPI_CMD_T* out = nullptr) {
    FWM_SPI_CMD_T record = {command, length, data, 0};
    if (Hal::Fwm::querying() && serial_silent()) {
        FWM_FAULT_AS(FWM_LOG_DEBUG, "spi_cmd_send", "not sent: the loader did not answer before.");
        return FWM_SPI_NO_REPLY;
    }
    spi_cmd_send(&record);
    int const r = spi_cmd_receive(&record, polls);
    if (out != nullptr) {
        *out = record;
    }
    return r;
}

}  // namespace

namespace Hal {
namespace Fwm {

int serialDescriptor() {
    return g_serialFd;
}

int serialAdopt(int fd) {
    int const old = g_serialFd;
    g_serialFd = fd;
    return old;
}

unsigned long serialBytesIn() {
    return g_bytesIn.load();
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

int init_serial(const char* path, int baud) {
    if (path == nullptr) {
        return 0;
    }
    int fd = ::open(Hal::Fwm::rooted(path).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == 0) {
        // 0 marks the line as closed: keep the line on another number.
        int const moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        fd = moved;
    }
    if (fd <= 0) {
        dbg_log(FWM_LOG_INFO, "Open device %s failed err=%s.", path, std::strerror(errno));
        return 0;
    }
    g_serialFd = fd;
    g_unanswered = 0;
    speed_t speed = B0;
    if (!speedOf(baud, speed)) {
        dbg_log(FWM_LOG_ERR, "Invalid baud rate: %d.", baud);
        abandonLine();
        return 0;
    }
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    ::tcflush(fd, TCIOFLUSH);
    if (hw.tcGetAttr(fd, g_savedAttrs) != 0) {
        dbg_log(FWM_LOG_ERR, "tcgetattr failed.");
        abandonLine();
        return 0;
    }
    Hal::Hw::Backend::TermAttrs raw = g_savedAttrs;
    makeRaw(raw.tio);
    raw.inSpeed = speed;
    raw.outSpeed = speed;
    if (hw.tcSetAttr(fd, TCSANOW, raw) != 0) {
        dbg_log(FWM_LOG_ERR, "tcsetattr failed.");
        abandonLine();
        return 0;
    }
    return 1;
}

void close_serial(void) {
    if (g_serialFd <= 0) {
        return;
    }
    ::tcflush(g_serialFd, TCIOFLUSH);
    Hal::Hw::backend().tcSetAttr(g_serialFd, TCSANOW, g_savedAttrs);
    ::close(g_serialFd);
    g_serialFd = 0;
}

int read_serial(uint8_t* buffer, int wanted, int* received, int polls) {
    int sink = 0;
    received = received != nullptr ? received : &sink;
    *received = 0;
    if (g_serialFd <= 0 || (buffer == nullptr && wanted > 0)) {
        return 0;
    }
    // A poll is one empty read and a wait of up to 1 ms for bytes. The waits
    // are taken together: whatever time passed without a byte costs its
    // polls, so the budget is the time the line may stay silent, and the
    // first byte ends the wait at once.
    bool readyWithoutBytes = false;
    while (*received < wanted) {
        ssize_t const n = ::read(g_serialFd, buffer + *received, static_cast<size_t>(wanted - *received));
        if (n > 0) {
            *received += static_cast<int>(n);
            g_bytesIn += static_cast<unsigned long>(n);
            readyWithoutBytes = false;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (polls <= 0) {
            break;
        }
        if (readyWithoutBytes) {
            // The line says it has something and gives nothing (it hung up
            // or fails): a plain poll.
            Hal::Time::sleepFor(kPoll);
            --polls;
            readyWithoutBytes = false;
            continue;
        }
        Hal::Time::Duration const from = Hal::Time::now();
        int const ready = Hal::Time::waitReadyUntil(g_serialFd, POLLIN, from + Ms(polls));
        long const spent = wholeMsSince(from);
        polls = spent >= polls ? 0 : polls - static_cast<int>(spent > 0 ? spent : 1);
        if (ready < 0) {
            Hal::Time::sleepFor(kPoll);
        }
        readyWithoutBytes = ready > 0;
    }
    return *received;
}

void write_serial(const uint8_t* buffer, int count) {
    if (count <= 0 || buffer == nullptr || g_serialFd <= 0) {
        return;
    }
    int written = 0;
    int failures = 0;
    // While the line takes nothing: until when it may, and whether a wait
    // already said it would take bytes again.
    bool stalled = false;
    bool waited = false;
    Hal::Time::Duration stallEnd{0};
    while (written < count) {
        ssize_t const n = ::write(g_serialFd, buffer + written, static_cast<size_t>(count - written));
        if (n >= 0) {
            written += static_cast<int>(n);
            failures = 0;
            stalled = false;
            waited = false;
            continue;
        }
        int const err = errno;
        if (err == EINTR) {
            continue;
        }
        if (err != EAGAIN) {
            dbg_log(FWM_LOG_ERR, "write_serial() error: %d.", err);
            if (++failures >= kWriteTries) {
                return;
            }
            continue;
        }
        // The line is full: wait until it takes bytes again, but not for a
        // device that stopped taking them.
        if (!stalled) {
            stalled = true;
            stallEnd = Hal::Time::now() + std::chrono::seconds(FWM_SERIAL_STALL_S);
        }
        if (waited) {
            Hal::Time::sleepFor(kPoll);
        }
        int const ready = Hal::Time::waitReadyUntil(g_serialFd, POLLOUT, stallEnd);
        waited = ready > 0;
        if (ready < 0) {
            Hal::Time::sleepFor(kPoll);
        }
        if (ready == 0 || Hal::Time::now() >= stallEnd) {
            dbg_log(FWM_LOG_ERR, "write_serial() error: %d.", err);
            return;
        }
    }
}

void flush_serial(void) {
    if (g_serialFd <= 0) {
        return;
    }
    uint8_t const zero = 0;
    write_serial(&zero, 1);
    Hal::Time::sleepFor(kFlushPause);
    ::tcflush(g_serialFd, TCIOFLUSH);
}

int response_receive_bytes(uint8_t* buffer, int maximum, int polls) {
    if (buffer == nullptr || maximum <= 0) {
        return 0;
    }
    int got = 0;
    read_serial(buffer, maximum < 2 ? maximum : 2, &got, polls);
    if (got < 2) {
        return got;
    }
    int const announced = buffer[1] + 3;
    int const room = maximum - got;
    int rest = 0;
    read_serial(buffer + got, room < announced ? room : announced, &rest, kRestPolls);
    return got + rest;
}

int serial_silent(void) {
    return g_unanswered >= kSilentAfter ? 1 : 0;
}

int spi_cmd_send(FWM_SPI_CMD_T* record) {
    if (record == nullptr) {
        return 1;
    }
    uint8_t frame[2 + 255 + 2];
    uint8_t const n = record->data != nullptr ? record->length : 0;
    frame[0] = record->command;
    frame[1] = n;
    if (n > 0) {
        std::memcpy(frame + 2, record->data, n);
    }
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < 2 + n; ++i) {
        crc = crc16_add(frame[i], crc);
    }
    crc = static_cast<uint16_t>(~crc);
    frame[2 + n] = static_cast<uint8_t>(crc);
    frame[3 + n] = static_cast<uint8_t>(crc >> 8);
    write_serial(frame, n + 4);
    return 1;
}

int spi_cmd_receive(FWM_SPI_CMD_T* record, int polls) {
    uint8_t reply[FWM_SPI_REPLY_MAX] = {0};
    int const n = response_receive_bytes(reply, sizeof reply, polls);
    g_unanswered = n == 0 ? std::min(g_unanswered + 1, kSilentAfter) : 0;
    if (n <= 4) {
        Hal::Time::sleepFor(kReplyPause);
        if (n == 0) {
            return FWM_SPI_NO_REPLY;
        }
        flush_serial();
        return FWM_SPI_BAD_REPLY;
    }
    if (record == nullptr) {
        return FWM_SPI_BAD_REPLY;
    }
    if (reply[0] != record->command) {
        settleLine();
        return FWM_SPI_OTHER_CMD;
    }
    record->length = reply[1];
    if (record->length > FWM_SPI_DATA_MAX) {
        settleLine();
        return FWM_SPI_BAD_REPLY;
    }
    record->status = reply[2];
    if (record->status != kResultSuccess) {
        settleLine();
        return record->status;
    }
    // A reply that stops short of the data and CRC it announces: what lies
    // past it in the buffer never came from the loader.
    if (n < record->length + 5) {
        settleLine();
        return FWM_SPI_BAD_REPLY;
    }
    uint16_t crc = 0xFFFF;
    crc = crc16_add(record->command, crc);
    crc = crc16_add(record->length, crc);
    crc = crc16_add(kResultSuccess, crc);
    for (int i = 0; i < record->length; ++i) {
        uint8_t const b = reply[3 + i];
        if (record->data != nullptr) {
            record->data[i] = b;
        }
        crc = crc16_add(b, crc);
    }
    uint16_t const sent = static_cast<uint16_t>(reply[3 + record->length] | reply[4 + record->length] << 8);
    if (static_cast<uint16_t>(~crc) != sent) {
        settleLine();
        return FWM_SPI_BAD_CRC;
    }
    return kResultSuccess;
}

int spi_cmd_identify(char* text) {
    uint8_t data[FWM_SPI_DATA_MAX + 1] = {0};
    FWM_SPI_CMD_T record;
    int r = exchange(kCmdIdentify, data, 0, kIdentifyPolls, &record);
    if (r != kResultSuccess) {
        r = exchange(kCmdIdentify, data, 0, kIdentifyPolls, &record);
    }
    if (r == kResultSuccess && text != nullptr) {
        std::memcpy(text, data, record.length);
        text[record.length] = '\0';
    }
    return r;
}

int spi_cmd_get_fw_version(uint8_t* major, uint8_t* minor) {
    uint8_t data[FWM_SPI_DATA_MAX] = {0};
    int const r = exchange(kCmdVersions, data, 0, kCommandPolls);
    if (r == kResultSuccess) {
        if (major != nullptr) {
            *major = data[0];
        }
        if (minor != nullptr) {
            *minor = data[1];
        }
    }
    return r;
}

int spi_cmd_get_bootloader_version(uint8_t* major, uint8_t* minor) {
    uint8_t data[FWM_SPI_DATA_MAX] = {0};
    int const r = exchange(kCmdVersions, data, 0, kCommandPolls);
    if (r == kResultSuccess) {
        if (major != nullptr) {
            *major = data[2];
        }
        if (minor != nullptr) {
            *minor = data[3];
        }
    }
    return r;
}

int spi_cmd_get_bitstream_info(FWM_FPGA_T fpga, int slot, uint32_t* word0, uint32_t* word1, uint8_t* block16,
                               uint8_t* mode, uint8_t* byte25, char* text) {
    if (text != nullptr) {
        text[0] = '\0';
    }
    uint8_t data[FWM_SPI_DATA_MAX] = {deviceByte(fpga), slotByte(slot)};
    int r = exchange(kCmdBitstreamInfo, data, 2, kCommandPolls);
    if (r != kResultSuccess) {
        return r;
    }
    uint32_t words[2];
    deserialize(data, words, 2);
    if (word0 != nullptr) {
        *word0 = words[0];
    }
    if (word1 != nullptr) {
        *word1 = words[1];
    }
    if (block16 != nullptr) {
        std::memcpy(block16, data + 8, 16);
    }
    if (mode != nullptr) {
        *mode = data[kInfoModeAt];
    }
    if (byte25 != nullptr) {
        *byte25 = data[kInfoByte25At];
    }
    int const textLength = data[kInfoTextLenAt];
    if (textLength == 0) {
        return r;
    }
    uint8_t raw[FWM_SPI_TEXT_MAX] = {0};
    int got = 0;
    read_serial(raw, textLength, &got, kBlockPolls);
    if (got < textLength) {
        settleLine();
        return FWM_SPI_BAD_REPLY;
    }
    if (text != nullptr) {
        std::memcpy(text, raw, static_cast<size_t>(textLength));
        text[textLength] = '\0';
    }
    FWM_SPI_CMD_T record = {kCmdBitstreamInfo, 0, data, 0};
    r = spi_cmd_receive(&record, kCommandPolls);
    return r;
}

int spi_cmd_verify_bitstream(FWM_FPGA_T fpga, int slot) {
    uint8_t data[FWM_SPI_DATA_MAX] = {deviceByte(fpga), slotByte(slot)};
    return exchange(kCmdVerify, data, 2, kErasePolls);
}

int spi_cmd_set_bitstream_state(FWM_FPGA_T fpga, int slot, FWM_SLOT_MODE_T mode) {
    uint8_t data[FWM_SPI_DATA_MAX] = {deviceByte(fpga), slotByte(slot), static_cast<uint8_t>(mode)};
    return exchange(kCmdSetState, data, 3, kCommandPolls);
}

int spi_cmd_start_bitstream_upload(FWM_FPGA_T fpga, int slot, uint32_t offset, uint32_t length) {
    uint8_t data[FWM_SPI_DATA_MAX] = {deviceByte(fpga), slotByte(slot)};
    putBe32(data + 2, offset);
    putBe32(data + 6, length);
    return exchange(kCmdStartUpload, data, 10, kErasePolls);
}

int spi_cmd_upload_bitstream_data(FWM_FPGA_T fpga, int slot, const uint8_t* block, uint32_t block_length,
                                  uint32_t raw_length, uint32_t file_offset) {
    // Both lengths travel in 16 bits; a cut one would describe another
    // block than the one sent.
    if (block_length > 0xFFFF || raw_length > 0xFFFF || (block == nullptr && block_length > 0)) {
        return FWM_SPI_TOO_LONG;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < block_length; ++i) {
        sum += block[i];
    }
    uint8_t data[FWM_SPI_DATA_MAX] = {deviceByte(fpga), slotByte(slot)};
    putBe16(data + 2, block_length);
    putBe16(data + 4, raw_length);
    putBe32(data + 6, file_offset);
    putBe32(data + 10, sum);
    int r = exchange(kCmdUploadData, data, 14, kCommandPolls);
    if (r != kResultSuccess) {
        return r;
    }
    write_serial(block, static_cast<int>(block_length));
    FWM_SPI_CMD_T record = {kCmdUploadData, 0, data, 0};
    r = spi_cmd_receive(&record, kBlockPolls);
    return r;
}

int spi_cmd_finish_bitstream_upload(FWM_FPGA_T fpga, int slot, const uint8_t* digest) {
    uint8_t data[FWM_SPI_DATA_MAX] = {deviceByte(fpga), slotByte(slot)};
    if (digest != nullptr) {
        std::memcpy(data + 2, digest, 16);
    }
    return exchange(kCmdFinishUpload, data, 18, kErasePolls);
}

int spi_identify_FPGALoader(void) {
    char text[FWM_SPI_REPLY_MAX] = {0};
    int const r = spi_cmd_identify(text);
    if (r != kResultSuccess) {
        dbg_log(FWM_LOG_ERR, "spi_cmd_identify returns error %d.", r);
        return 0;
    }
    // The terminator takes part: a longer name that begins like one of them
    // is another device.
    if (std::memcmp(text, cARMFPGALoaderIdentity, sizeof cARMFPGALoaderIdentity) == 0 ||
        std::memcmp(text, cUFLFPGALoaderIdentity, sizeof cUFLFPGALoaderIdentity) == 0) {
        return 1;
    }
    dbg_log(FWM_LOG_ERR, "ARM FPGA-Loader not found on this serial port.");
    dbg_log(FWM_LOG_ERR, "Device has identified itself as \"%s\", but expected \"%s\" or \"%s\".", text,
            cARMFPGALoaderIdentity, cUFLFPGALoaderIdentity);
    return 0;
}

}  // extern "C"
