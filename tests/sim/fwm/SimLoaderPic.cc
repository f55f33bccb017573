/*
 * Simulates the loader PIC behind a byte stream: the host's bytes arrive through written(),
 * answers wait in m_out for read(), and status() gives the status lines, all under one mutex. In
 * firmware mode, bytes are cut into length-prefixed command frames with a 16-bit sum and answered
 * by command(). Command 13 switches to the boot loader, whose packets between two start bytes and
 * an end byte go to packet() until packet 0x08 resets back. Command 3 makes the next bytes a raw
 * image, taken before any framing and stored by imageDone(). Each new command or packet drops an
 * unread answer, and m_readyAt holds read() back during an erase.
 */
#include "SimLoaderPic.h"

#include <algorithm>
#include <string>

#include "SimFpgaFlash.h"

namespace HalSim {

namespace {

// Result codes of the PIC's answers.
const uint8_t kSuccess = 1;
const uint8_t kIllegalCommand = 2;
const uint8_t kLengthMismatch = 3;
const uint8_t kNotLoaded = 7;
const uint8_t kChecksumMismatch = 11;
const uint8_t kFpgaReason = 13;
const uint8_t kBadSlot = 17;
const uint8_t kBadDevice = 19;

// Status bit set while the firmware runs and clear in the boot loader.
const uint8_t kStatusError = 0x08;

// Boot loader packets: two start bytes, an escaped body, an end byte; the escape makes the next
// byte literal.
const uint8_t kStart = 0x0F;
const uint8_t kEnd = 0x04;
const uint8_t kEscape = 0x05;

// Bytes of program memory that one erase row covers.
const uint32_t kRowBytes = 64;
// Data bytes of an answer the host cannot take.
const size_t kOverLongData = 300;
// Input kept while no packet end arrives.
const size_t kMaxPending = 4096;

uint32_t be32(std::vector<uint8_t> const& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

SimLoaderPic::SimLoaderPic(uint16_t firmware, uint16_t bootLoader)
    : m_firmware(firmware), m_bootLoader(bootLoader) {}

void SimLoaderPic::attach(uint8_t fpga, SimFpgaFlash& flash) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flashes[fpga] = &flash;
}

void SimLoaderPic::setFirmware(uint16_t version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firmware = version;
}

void SimLoaderPic::setBootLoader(uint16_t version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bootLoader = version;
}

uint16_t SimLoaderPic::firmware() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmware;
}

uint16_t SimLoaderPic::bootLoader() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bootLoader;
}

void SimLoaderPic::setInBootLoader(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bootLoaderRuns = on;
    // Dropped so that half a frame of one mode is not parsed as the other.
    m_in.clear();
}

bool SimLoaderPic::inBootLoader() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bootLoaderRuns;
}

void SimLoaderPic::setFirmwareAfterProgramming(uint16_t version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextFirmware = version;
}

void SimLoaderPic::setEraseTime(Hal::Time::Duration d) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eraseTime = d;
}

void SimLoaderPic::setBinaryVersions(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_binaryVersions = on;
}

void SimLoaderPic::setLines(unsigned char lines) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines = lines;
}

void SimLoaderPic::setSilent(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
}

void SimLoaderPic::ignoreCommand(uint8_t code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignoredCommands.insert(code);
}

void SimLoaderPic::ignorePacket(uint8_t code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignoredPackets.insert(code);
}

void SimLoaderPic::setPacketFault(PacketFault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_packetFault = fault;
}

void SimLoaderPic::refusePacket(uint8_t code, unsigned nth, uint8_t first) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals[code] = {nth, first};
}

void SimLoaderPic::clearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals.clear();
    m_silent = false;
    m_ignoredCommands.clear();
    m_ignoredPackets.clear();
    m_packetFault = PacketFault::None;
}

std::vector<std::vector<uint8_t>> SimLoaderPic::commands() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

std::vector<std::vector<uint8_t>> SimLoaderPic::packets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

std::vector<uint8_t> SimLoaderPic::lastImage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastImage;
}

std::map<uint32_t, uint8_t> SimLoaderPic::program() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_program;
}

std::map<uint32_t, uint8_t> SimLoaderPic::eeprom() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eeprom;
}

std::vector<uint32_t> SimLoaderPic::erases() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_erases;
}

int SimLoaderPic::resets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resets;
}

unsigned char SimLoaderPic::status() {
    std::lock_guard<std::mutex> lock(m_mutex);
    unsigned char const others = static_cast<unsigned char>(m_lines & ~kStatusError);
    return m_bootLoaderRuns ? others : static_cast<unsigned char>(others | kStatusError);
}

size_t SimLoaderPic::read(unsigned char* buf, size_t max) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing is readable before m_readyAt, which command 3 puts the erase time ahead.
    if (Hal::Time::now() < m_readyAt) {
        return 0;  // still erasing
    }
    size_t const n = std::min(max, m_out.size());
    std::copy(m_out.begin(), m_out.begin() + static_cast<long>(n), buf);
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<long>(n));
    return n;
}

void SimLoaderPic::written(unsigned char const* data, size_t len) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_in.insert(m_in.end(), data, data + len);
    for (;;) {
        // Image bytes of a command 3 upload go in unframed and before any parsing; the loop then
        // goes on with whatever follows them.
        if (m_imageLeft > 0) {
            size_t const n = std::min<size_t>(m_imageLeft, m_in.size());
            m_image.insert(m_image.end(), m_in.begin(), m_in.begin() + static_cast<long>(n));
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(n));
            m_imageLeft -= static_cast<uint32_t>(n);
            if (m_imageLeft > 0) {
                return;
            }
            imageDone();
            continue;
        }
        size_t const before = m_in.size();
        if (m_bootLoaderRuns) {
            takePacketBytes();
        } else {
            takeFirmwareBytes();
        }
        // Stop when the parser took nothing (input incomplete) or everything; otherwise the mode
        // may have changed through command 13 or packet 0x08, and the rest is parsed again in the
        // new mode.
        if (m_in.size() == before || m_in.empty()) {
            return;
        }
    }
}

void SimLoaderPic::takeFirmwareBytes() {
    if (m_in.size() < 2) {
        return;
    }
    // The length byte counts the whole frame: code, length, parameters and the two sum bytes.
    size_t const total = m_in[1];
    if (total < 4) {
        // No frame is that short: the PIC gives up on what it has.
        m_commands.push_back(m_in);
        uint8_t const code = m_in[0];
        m_in.clear();
        if (!m_silent) {
            answer(code, kLengthMismatch);
        }
        return;
    }
    // Wait for the rest of the frame.
    if (m_in.size() < total) {
        return;
    }
    std::vector<uint8_t> frame(m_in.begin(), m_in.begin() + static_cast<long>(total));
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(total));
    command(frame);
}

void SimLoaderPic::command(std::vector<uint8_t> const& frame) {
    // Recorded, and the previous answer dropped, before any check, so silent or ignored commands
    // still show in commands() and leave nothing to read.
    m_commands.push_back(frame);
    m_out.clear();
    uint8_t const code = frame[0];
    // n is the frame without its two sum bytes.
    size_t const n = frame.size() - 2;
    // The sum covers the frame with its length byte as it was before the
    // checksum's two bytes were counted in.
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // Example: {1, 4, 0x00, 0x03} has n = 2, so the sum is 1 + 2 = 3, matching 0x0003 read
        // high byte first; only the low 16 bits are compared.
        sum += i == 1 ? static_cast<uint32_t>(n) : frame[i];
    }
    uint16_t const got = static_cast<uint16_t>(frame[n] << 8 | frame[n + 1]);
    if (m_silent || m_ignoredCommands.count(code) != 0) {
        return;
    }
    if (static_cast<uint16_t>(sum) != got) {
        answer(code, kChecksumMismatch);
        return;
    }
    std::vector<uint8_t> const p(frame.begin() + 2, frame.begin() + static_cast<long>(n));
    // The FPGA and slot bytes that most commands start with.
    SimFpgaFlash* flash = p.empty() ? nullptr : flashOf(p[0]);
    // The slot byte is the slot itself, 1 or 2.
    int const slot = p.size() > 1 ? p[1] : 0;
    // Checks in order: enough parameters (3), a known device (19) and, when `need` is over 1, a
    // valid slot (17); each failure answers and stops the command.
    auto target = [&](size_t need) {
        if (p.size() < need) {
            answer(code, kLengthMismatch);
            return false;
        }
        if (flash == nullptr) {
            answer(code, kBadDevice);
            return false;
        }
        if (need > 1 && slot != 1 && slot != 2) {
            answer(code, kBadSlot);
            return false;
        }
        return true;
    };
    switch (code) {
        case 1: {
            std::vector<uint8_t> data = {static_cast<uint8_t>(m_firmware >> 8),
                                         static_cast<uint8_t>(m_firmware)};
            // From firmware 0x0406 on, the boot loader version is added: 0x0405 answers 2 bytes,
            // 0x0406 answers 4.
            if (m_firmware >= 0x0406) {
                data.push_back(static_cast<uint8_t>(m_bootLoader >> 8));
                data.push_back(static_cast<uint8_t>(m_bootLoader));
            }
            answer(code, kSuccess, data);
            break;
        }
        case 13:
            // A bare three-byte answer without answer()'s zero bytes, ready at once; the bytes
            // that follow are parsed as packets.
            m_out.assign({code, 3, kSuccess});
            m_readyAt = Hal::Time::now();
            m_bootLoaderRuns = true;
            break;
        case 2: {
            if (!target(2)) {
                break;
            }
            if (flash->empty(slot)) {
                answer(code, kNotLoaded);
                break;
            }
            // Either the build version as four big-endian bytes, or a length in the last of four
            // bytes followed by the header text raw.
            if (m_binaryVersions) {
                uint32_t const v = flash->version(slot);
                answer(code, kSuccess,
                       {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
                break;
            }
            std::string text = flash->versionText(slot);
            text.resize(std::min<size_t>(text.size(), 255));
            answer(code, kSuccess, {0, 0, 0, static_cast<uint8_t>(text.size())});
            m_out.insert(m_out.end(), text.begin(), text.end());
            break;
        }
        case 3: {
            // Parameters: device, slot, four bytes not read here, the image length at 6 and its
            // byte sum at 10, both big-endian.
            if (!target(14)) {
                break;
            }
            flash->erase(slot);
            answer(code, kSuccess);
            // Must follow answer(), which sets m_readyAt to now; the answer then waits out the
            // erase.
            m_readyAt = Hal::Time::now() + m_eraseTime;
            m_imageFlash = flash;
            m_imageSlot = slot;
            m_imageLeft = be32(p, 6);
            m_imageSum = be32(p, 10);
            m_image.clear();
            // An empty image is stored at once as an empty file.
            if (m_imageLeft == 0) {
                imageDone();
            }
            break;
        }
        // Commands 6 and 17 give no answer, also for bad parameters; 17 ignores whether setMode
        // took the mode.
        case 6:
            if (p.size() >= 2 && flash != nullptr) {
                flash->loadFrom(slot);
            }
            break;
        case 16:
            if (target(2)) {
                answer(code, kSuccess, {static_cast<uint8_t>(flash->mode(slot))});
            }
            break;
        case 17:
            if (p.size() >= 3 && flash != nullptr) {
                flash->setMode(slot, p[2]);
            }
            break;
        case 26:
            // Only the device is checked; the answer is {1, 0} after a working load, else {13,
            // reason}.
            if (target(1)) {
                if (flash->loaded()) {
                    answer(code, kSuccess, {1, 0});
                } else {
                    answer(code, kSuccess, {kFpgaReason, flash->loadReason()});
                }
            }
            break;
        default:
            // Unknown codes answer 2.
            answer(code, kIllegalCommand);
            break;
    }
}

void SimLoaderPic::imageDone() {
    // 32-bit sum of the raw image, compared with the one command 3 announced.
    uint32_t sum = 0;
    for (uint8_t b : m_image) {
        sum += b;
    }
    if (m_imageFlash != nullptr) {
        // A bad sum leaves the slot erased, as the PIC stores nothing then.
        m_imageFlash->write(m_imageSlot,
                            sum == m_imageSum ? std::string(m_image.begin(), m_image.end()) : "");
    }
    // Kept for lastImage() whatever the sum.
    m_lastImage = m_image;
    m_image.clear();
    m_imageFlash = nullptr;
}

SimFpgaFlash* SimLoaderPic::flashOf(uint8_t fpga) {
    auto it = m_flashes.find(fpga);
    return it == m_flashes.end() ? nullptr : it->second;
}

void SimLoaderPic::answer(uint8_t code, uint8_t result, std::vector<uint8_t> const& data) {
    // The length counts the whole answer: code, length, result, two zero bytes and the data.
    m_out.assign({code, static_cast<uint8_t>(5 + data.size()), result, 0, 0});
    m_out.insert(m_out.end(), data.begin(), data.end());
    m_readyAt = Hal::Time::now();
}

void SimLoaderPic::takePacketBytes() {
    // Resynchronise on the start bytes.
    size_t skip = 0;
    // Bytes before the first start byte are dropped.
    while (skip < m_in.size() && m_in[skip] != kStart) {
        ++skip;
    }
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(skip));
    if (m_in.size() < 2) {
        return;
    }
    // A start byte not followed by another is dropped alone; written() calls again since the input
    // shrank, and the scan resumes at the next start byte.
    if (m_in[1] != kStart) {
        m_in.erase(m_in.begin());
        return;
    }
    std::vector<uint8_t> body;
    // The body is rebuilt from the start on each call, so a packet spread over several writes is
    // parsed whole once its end byte arrives.
    for (size_t i = 2; i < m_in.size(); ++i) {
        uint8_t b = m_in[i];
        if (b == kEnd) {
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(i + 1));
            packet(body);
            return;
        }
        if (b == kEscape) {
            // An escape as the last byte waits for the byte it escapes.
            if (++i == m_in.size()) {
                return;
            }
            b = m_in[i];
        }
        body.push_back(b);
    }
    // Without an end byte, input is kept up to 4096 bytes, then all of it is dropped.
    if (m_in.size() > kMaxPending) {
        m_in.clear();
    }
}

void SimLoaderPic::packet(std::vector<uint8_t> const& body) {
    m_packets.push_back(body);
    m_out.clear();
    uint8_t sum = 0;
    for (uint8_t b : body) {
        sum = static_cast<uint8_t>(sum + b);
    }
    // The body ends in a checksum that makes all its bytes sum to 0 mod 256; a bad sum, a body
    // under two bytes, silence or an ignored code gives no answer.
    if (sum != 0 || body.size() < 2 || m_silent || m_ignoredPackets.count(body[0]) != 0) {
        return;
    }
    std::vector<uint8_t> const d(body.begin(), body.end() - 1);
    auto refusal = m_refusals.find(d[0]);
    // A refusal counts down over valid packets of its code: with nth 2, the first is served
    // normally and the second is answered with `first` alone; the rule then goes.
    if (refusal != m_refusals.end() && --refusal->second.in == 0) {
        uint8_t const first = refusal->second.first;
        m_refusals.erase(refusal);
        answerPacket({first});
        return;
    }
    switch (d[0]) {
        case 0x00:
            answerPacket(
                {0x00, 0x02, static_cast<uint8_t>(m_bootLoader >> 8), static_cast<uint8_t>(m_bootLoader)});
            break;
        case 0x03: {
            if (d.size() < 5) {
                break;
            }
            // 24-bit little-endian address; d[1] rows of 64 bytes are cleared, so 2 rows at 0x1000
            // clear program bytes 0x1000 to 0x107F.
            uint32_t const at = d[2] | static_cast<uint32_t>(d[3]) << 8 | static_cast<uint32_t>(d[4]) << 16;
            m_erases.push_back(at);
            m_program.erase(m_program.lower_bound(at), m_program.lower_bound(at + d[1] * kRowBytes));
            answerPacket({0x03, d[1]});
            break;
        }
        case 0x02:
        case 0x05: {
            // d[1] data bytes, a 16-bit little-endian address in d[2] and d[3], data from d[5];
            // d[4] is not read.
            if (d.size() < 5 || d.size() < 5u + d[1]) {
                break;
            }
            uint32_t const at = d[2] | static_cast<uint32_t>(d[3]) << 8;
            auto& memory = d[0] == 0x02 ? m_program : m_eeprom;
            for (unsigned i = 0; i < d[1]; ++i) {
                memory[at + i] = d[5 + i];
            }
            // Only program writes count toward a firmware change at reset.
            if (d[0] == 0x02) {
                m_programmed = true;
            }
            answerPacket({d[0]});
            break;
        }
        case 0x08:
            m_bootLoaderRuns = false;
            ++m_resets;
            // The firmware changes only when program memory was written since the last reset and a
            // next version was set; the reset gives no answer, and the bytes after it are parsed
            // as firmware frames.
            if (m_programmed && m_nextFirmware != 0) {
                m_firmware = m_nextFirmware;
            }
            m_programmed = false;
            break;
        default:
            break;
    }
}

void SimLoaderPic::answerPacket(std::vector<uint8_t> data) {
    if (m_packetFault == PacketFault::OverLong) {
        // Keeps the answer's bytes and pads them with 0x11 up to 300.
        data.resize(kOverLongData, 0x11);
    }
    uint8_t sum = 0;
    for (uint8_t b : data) {
        sum = static_cast<uint8_t>(sum + b);
    }
    // Data plus check sum to 0 mod 256.
    uint8_t check = static_cast<uint8_t>(0x100 - sum);
    if (m_packetFault == PacketFault::BadChecksum) {
        ++check;
    }
    data.push_back(check);
    m_out.assign({kStart, kStart});
    for (uint8_t b : data) {
        // The checksum is escaped too: answer {0x05} has check 0xFB and goes out as 0F 0F 05 05 FB
        // 04.
        if (b == kStart || b == kEnd || b == kEscape) {
            m_out.push_back(kEscape);
        }
        m_out.push_back(b);
    }
    if (m_packetFault != PacketFault::NoEndByte) {
        m_out.push_back(kEnd);
    }
    m_readyAt = Hal::Time::now();
}

}  // namespace HalSim
