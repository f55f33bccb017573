/*
 * Holds the two slots of one FPGA flash, its boot slot and the outcome of the last load, behind
 * one mutex so that the devices' threads and the test can call in at once. Header parsing
 * (headerOf, versionIn) turns a stored file into the build version that loads publish and that
 * version() reports. Mode changes go through setModeLocked, which keeps the boot slot and the
 * active mode together. loadFrom records a load's outcome under the lock, then hands the version
 * to the test's register outside it.
 */
#include "SimFpgaFlash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/SimParport.h"

namespace HalSim {

namespace {

// The header of an image file as the devices report it: "#", the header's
// length in two hexadecimal digits, a separator, the text; cut to the file.
std::string headerOf(std::string const& file) {
    // Needs "#" and two hex digits; otherwise there is no header and "" is returned.
    if (file.size() < 3 || file[0] != '#' || !std::isxdigit(static_cast<unsigned char>(file[1])) ||
        !std::isxdigit(static_cast<unsigned char>(file[2]))) {
        return std::string();
    }
    unsigned long const length = std::stoul(file.substr(1, 2), nullptr, 16);
    return file.substr(0, length < file.size() ? length : file.size());
}

}  // namespace

SimFpgaFlash::SimFpgaFlash(int kind) : m_kind(kind) {
    m_slots[0].mode = kActive;
}

std::string SimFpgaFlash::image(std::string const& text, std::string const& data) {
    char head[8];
    // 4 covers "#", the two digits and the blank, so the length is where the data starts; the mask
    // keeps it to two digits, hence the 251-character limit on `text`.
    std::snprintf(head, sizeof head, "#%02x ", static_cast<unsigned>((4 + text.size()) & 0xFF));
    return head + text + data;
}

uint32_t SimFpgaFlash::versionIn(int kind, std::string const& text) {
    bool const hex = kind == kTrq;
    std::string const delimiter = hex ? "_ver" : "_v";
    // Each occurrence of the delimiter is tried, and the first one followed by four numbers wins;
    // for the non-TRQ kinds a "_ver" also matches "_v", fails to scan and is passed over.
    for (std::string::size_type at = text.find(delimiter); at != std::string::npos;
         at = text.find(delimiter, at + 1)) {
        unsigned f[4];
        std::string const rest = text.substr(at + delimiter.size());
        int const got =
            std::sscanf(rest.c_str(), hex ? "%x.%x.%x.%x" : "%u.%u.%u.%u", &f[0], &f[1], &f[2], &f[3]);
        if (got == 4) {
            return (f[0] & 0xFF) << 24 | (f[1] & 0xFF) << 16 | (f[2] & 0xFF) << 8 | (f[3] & 0xFF);
        }
    }
    return 0;
}

uint32_t SimFpgaFlash::bcd(uint32_t version) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned const b = (version >> shift) & 0xFF;
        // Each byte becomes its tens and units digits in two nibbles, hundreds dropped: 12 (0x0C)
        // gives 0x12, 123 gives 0x23, so 0x0102030C becomes 0x01020312.
        out |= static_cast<uint32_t>(((b / 10) % 10) << 4 | (b % 10)) << shift;
    }
    return out;
}

void SimFpgaFlash::setModeLocked(int slot, int mode) {
    // Slots are 1 and 2, so 3 - slot is the other one.
    int const other = 3 - slot;
    slotLocked(slot).mode = mode;
    if (mode == kActive) {
        m_boot = slot;
        if (slotLocked(other).mode == kActive) {
            slotLocked(other).mode = kInactive;
        }
    } else if (mode == kInactive && slot == m_boot) {
        m_boot = other;
        slotLocked(other).mode = kActive;
    }
}

void SimFpgaFlash::store(int slot, std::string const& file, int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A bad slot is ignored without notice.
    if (!validSlot(slot)) {
        return;
    }
    slotLocked(slot).file = file;
    setModeLocked(slot, mode);
}

bool SimFpgaFlash::setMode(int slot, int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Modes outside 1 (loading) to 4 (trial) are refused.
    if (!validSlot(slot) || mode < kLoading || mode > kTrial) {
        return false;
    }
    setModeLocked(slot, mode);
    return true;
}

int SimFpgaFlash::mode(int slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // 0 for a bad slot, which is no mode.
    return validSlot(slot) ? slotLocked(slot).mode : 0;
}

std::string SimFpgaFlash::file(int slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return validSlot(slot) ? slotLocked(slot).file : std::string();
}

bool SimFpgaFlash::empty(int slot) {
    return file(slot).empty();
}

std::string SimFpgaFlash::versionText(int slot) {
    return headerOf(file(slot));
}

uint32_t SimFpgaFlash::version(int slot) {
    return versionIn(m_kind, versionText(slot));
}

int SimFpgaFlash::bootSlot() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boot;
}

void SimFpgaFlash::erase(int slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (validSlot(slot)) {
        slotLocked(slot).file.clear();
        // The boot slot stays as it was, even when it is the slot erased.
        slotLocked(slot).mode = kLoading;
    }
}

void SimFpgaFlash::write(int slot, std::string const& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (validSlot(slot)) {
        slotLocked(slot).file = file;
        // A written image stays inactive; only setMode or store makes it boot.
        slotLocked(slot).mode = kInactive;
    }
}

SimFpgaFlash::Info SimFpgaFlash::info(int slot) {
    std::string text = versionText(slot);
    // Cut to 255 so its length fits byte 26; bytes 4 to 7 carry this cut length too.
    text.resize(std::min<size_t>(text.size(), 255));
    Info out{std::vector<uint8_t>(27, 0), text, false};
    // The file length covers the whole file, header included.
    uint32_t const words[2] = {static_cast<uint32_t>(file(slot).size()), static_cast<uint32_t>(text.size())};
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < 4; ++i) {
            out.bytes[4 * w + i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
        }
    }
    out.bytes[24] = static_cast<uint8_t>(mode(slot));
    // Only when the last load came from this slot and failed; before any load loadedSlot is 0 and
    // matches no slot. Byte 26 then stays 0 and no text follows, but bytes 4 to 7 still give the
    // text length.
    if (loadedSlot() == slot && !loaded()) {
        out.bytes[25] = loadReason();
        out.loadFailed = true;
        out.text.clear();
        return out;
    }
    out.bytes[26] = static_cast<uint8_t>(text.size());
    return out;
}

void SimFpgaFlash::setRegister(Register reg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_register = std::move(reg);
}

void SimFpgaFlash::reboot() {
    // bootSlot and loadFrom each lock on their own.
    loadFrom(bootSlot());
}

void SimFpgaFlash::loadFrom(int slot) {
    Register reg;
    uint32_t shown = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted and recorded even for a bad slot, which loads as empty and fails with no
        // bitstream.
        ++m_loads;
        m_loadedSlot = slot;
        std::string const file = validSlot(slot) ? slotLocked(slot).file : std::string();
        uint32_t const version = versionIn(m_kind, headerOf(file));
        // An image without a version parses as 0, so failLoadOf(0) makes such images fail.
        auto failing = m_failing.find(version);
        if (file.empty()) {
            m_loaded = false;
            m_reason = kReasonNoBitstream;
            m_running = 0;
        } else if (failing != m_failing.end()) {
            m_loaded = false;
            m_reason = failing->second;
            m_running = 0;
        } else {
            m_loaded = true;
            m_reason = 0;
            // A stale version loads but leaves m_running as it was, which is 0 after a failed
            // load.
            if (m_stale.count(version) == 0) {
                m_running = version;
            }
        }
        // The register is copied here and called after the lock is released, so it may call back
        // into this flash without deadlocking on the non-recursive mutex.
        reg = m_register;
        shown = m_running;
    }
    if (reg) {
        reg(shown);
    }
}

int SimFpgaFlash::loadedSlot() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loadedSlot;
}

bool SimFpgaFlash::loaded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded;
}

uint8_t SimFpgaFlash::loadReason() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reason;
}

uint32_t SimFpgaFlash::running() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int SimFpgaFlash::loads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loads;
}

void SimFpgaFlash::failLoadOf(uint32_t version, uint8_t reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call for the same version replaces its reason.
    m_failing[version] = reason;
}

void SimFpgaFlash::neverComesUp(uint32_t version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stale.insert(version);
}

void SimFpgaFlash::clearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing.clear();
    m_stale.clear();
}

SimFpgaFlash::Register SimFpgaFlash::physMemRegister(std::string memPath, uint64_t address) {
    return [memPath, address](uint32_t version) {
        uint32_t const word = bcd(version);
        // Little-endian: bcd 0x01020312 is written as the bytes 12 03 02 01.
        unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                  static_cast<unsigned char>(word >> 16),
                                  static_cast<unsigned char>(word >> 24)};
        // The file is opened on each call; when it cannot be, nothing is written and nothing is
        // reported.
        int const fd = ::open(memPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ssize_t const n = ::pwrite(fd, bytes, sizeof bytes, static_cast<off_t>(address));
            (void)n;
            ::close(fd);
        }
    };
}

SimFpgaFlash::Register SimFpgaFlash::trqRegister(Hal::Hw::SimParport& port) {
    // The port is held by reference and must outlive the register; the TRQ gets the version as is,
    // not in BCD.
    return [&port](uint32_t version) { port.setTrqWord(2, version); };
}

}  // namespace HalSim
