/*
 * Emulates an I2C crypto-memory chip that answers at six bus addresses, each address being its
 * command byte shifted right once. Write messages collect a command's parameter bytes; a following
 * read turns them into a read source and pointer, and stop() executes a collected write or verify.
 * The config zone, fuse byte, checksum and user zones sit behind one mutex shared with the test
 * setters. Tests can script the attempts counter stored on each verify and make the next transfers
 * fail.
 */
#include "SimCryptChip.h"

#include <algorithm>

namespace HalSim {

namespace {

const uint8_t kUserWrite = 0xB0;
const uint8_t kUserRead = 0xB2;
const uint8_t kSystemWrite = 0xB4;
const uint8_t kSystemRead = 0xB6;
const uint8_t kVerifyCrypto = 0xB8;
const uint8_t kVerifyPasswd = 0xBA;
const uint8_t kCommands[] = {kUserWrite, kUserRead, kSystemWrite, kSystemRead, kVerifyCrypto, kVerifyPasswd};
// Message flag for a continuation without a new start; a message lacking it begins a new command.
const uint16_t kNoStart = 0x4000;

// Where the system keeps the attempts counters.
const unsigned kAacBase = 0x50;
// Verify-crypto counters lie 20 bytes apart from 0x50, so key 2 uses 0x78. Password counters lie 8
// apart from 0xB0, plus 4 for the read password, so set 1's read counter is 0xBC.
const unsigned kKeyStride = 20;
const unsigned kPacBase = 0xB0;
const unsigned kPacStride = 8;
const uint8_t kReadPwd = 0x10;

enum Source { kCfgZone, kFuse, kChecksum, kUserZone, kNothing };

}  // namespace

// The config zone starts as all 0xFF, with at most the first eight id bytes copied to its start;
// user zones start zeroed.
SimCryptChip::SimCryptChip(const std::vector<uint8_t>& id, unsigned zones, unsigned zoneBytes)
    : m_cfg(kCfgSize, 0xFF), m_zoneBytes(zoneBytes), m_zones(zones, std::vector<uint8_t>(zoneBytes, 0)) {
    std::copy(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(id.size(), 8)),
              m_cfg.begin());
}

void SimCryptChip::attachTo(Hal::Hw::SimI2cBus& bus) {
    for (uint8_t c : kCommands) {
        // write() shifts the address back left to recover the command: address 0x58 gives 0xB0.
        bus.attach(c >> 1, this);
    }
}

void SimCryptChip::setCfg(uint8_t addr, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Addresses wrap past the end of the config zone.
        m_cfg[(addr + i) % kCfgSize] = bytes[i];
    }
}

uint8_t SimCryptChip::cfg(uint8_t addr) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_cfg[addr];
}

void SimCryptChip::setFuse(uint8_t fuse) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_fuse = fuse;
}

void SimCryptChip::setChecksum(uint8_t first, uint8_t second) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_cksum[0] = first;
    m_cksum[1] = second;
}

std::vector<uint8_t> SimCryptChip::zone(unsigned zone) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_zones.at(zone);
}

void SimCryptChip::setZone(unsigned zone, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<uint8_t>& z = m_zones.at(zone);
    // Bytes beyond the zone size are dropped, and a short vector leaves the rest of the zone
    // unchanged; a bad zone index throws from at().
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), z.size())),
              z.begin());
}

int SimCryptChip::selected() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_selected;
}

void SimCryptChip::scriptVerify(uint8_t counter) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_script.push_back(counter);
}

std::vector<SimCryptChip::Command> SimCryptChip::commands() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_commands;
}

void SimCryptChip::failNext(unsigned count, int err) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failCount = count;
    m_failErr = err;
}

// The caller holds m_mutex. Each call uses up one failure armed by failNext and marks the
// transfer, so stop() discards its command.
bool SimCryptChip::fault() {
    if (m_failCount == 0) {
        return false;
    }
    --m_failCount;
    m_failed = true;
    return true;
}

int SimCryptChip::write(Hal::Hw::SimI2cMsg const& msg) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (fault()) {
        return m_failErr;
    }
    // A message with a start resets the command to the one its address encodes and clears the
    // collected bytes; continuation messages append.
    if ((msg.flags & kNoStart) == 0) {
        m_cmd = static_cast<uint8_t>(msg.addr << 1);
        m_pending.clear();
    }
    m_pending.insert(m_pending.end(), msg.data.begin(), msg.data.end());
    return 0;
}

int SimCryptChip::read(Hal::Hw::SimI2cMsg& msg) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (fault()) {
        return m_failErr;
    }
    // Bytes collected before a read are its parameters, so the source is set only on the first
    // read after a write; further reads continue from the pointer.
    if (!m_pending.empty()) {
        startRead();
    }
    for (uint8_t& b : msg.data) {
        switch (m_source) {
            case kCfgZone:
                b = m_cfg[m_pointer++ % kCfgSize];
                break;
            case kFuse:
                b = m_fuse;
                break;
            case kChecksum:
                b = m_cksum[m_pointer++ % 2];
                break;
            case kUserZone:
                b = m_zones[static_cast<std::size_t>(m_selected)][m_pointer++ % m_zoneBytes];
                break;
            default:
                b = 0xFF;
        }
    }
    return 0;
}

void SimCryptChip::stop() {
    std::lock_guard<std::mutex> g(m_mutex);
    // A command cut short by a fault is not stored.
    if (!m_failed && m_pending.size() >= 3) {
        // Fewer than three bytes (p1, p2, length) is not a complete command. After a read,
        // startRead has already emptied m_pending, so only writes and verifies get here.
        execute();
    }
    m_failed = false;
    m_pending.clear();
}

void SimCryptChip::startRead() {
    std::vector<uint8_t> head = m_pending;
    m_pending.clear();
    // Missing parameters read as zero: a system read sent with only the byte 0 reads the config
    // zone from address 0.
    head.resize(std::max<std::size_t>(head.size(), 3));
    m_pointer = 0;
    m_source = kNothing;
    if (m_cmd == kSystemRead) {
        if (head[0] == 0) {
            m_source = kCfgZone;
            m_pointer = head[1];
        } else if (head[0] == 1) {
            m_source = kFuse;
        } else if (head[0] == 2) {
            m_source = kChecksum;
        }
    } else if (m_cmd == kUserRead) {
        m_source = kUserZone;
        // Example: parameters 0x01 and 0x20 start the read at 0x120, wrapping at the zone size.
        m_pointer = (unsigned(head[0]) << 8) | head[1];
    }
}

uint8_t* SimCryptChip::counterOf(uint8_t cmd, uint8_t p1) {
    unsigned addr = cmd == kVerifyCrypto
                        ? kAacBase + kKeyStride * (p1 & 0x03u)
                        : kPacBase + kPacStride * (p1 & 0x07u) + ((p1 & kReadPwd) != 0 ? 4 : 0);
    return &m_cfg[addr % kCfgSize];
}

void SimCryptChip::execute() {
    const uint8_t p1 = m_pending[0];
    const uint8_t p2 = m_pending[1];
    const std::size_t len = m_pending[2];
    std::vector<uint8_t> data(m_pending.begin() + 3, m_pending.end());
    // Data is capped at the length byte; when fewer bytes than announced arrive, those are used as
    // they are.
    data.resize(std::min(data.size(), len));
    switch (m_cmd) {
        case kSystemWrite:
            if (p1 == 0) {
                for (std::size_t i = 0; i < data.size(); ++i) {
                    m_cfg[(p2 + i) % kCfgSize] = data[i];
                }
            } else if (p1 == 3 && p2 < m_zones.size()) {
                m_selected = p2;
                m_commands.push_back({m_cmd, p1, p2, data});
            }
            break;
        case kUserWrite: {
            unsigned at = (unsigned(p1) << 8) | p2;
            std::vector<uint8_t>& z = m_zones[static_cast<std::size_t>(m_selected)];
            for (std::size_t i = 0; i < data.size(); ++i) {
                z[(at + i) % m_zoneBytes] = data[i];
            }
            break;
        }
        case kVerifyCrypto:
        case kVerifyPasswd:
            m_commands.push_back({m_cmd, p1, p2, data});
            // A scripted value replaces the attempts counter that this verify's key or password
            // uses, one value per verify in script order; with no script the counter is left
            // unchanged.
            if (!m_script.empty()) {
                *counterOf(m_cmd, p1) = m_script.front();
                m_script.pop_front();
            }
            break;
        default:
            break;
    }
}

}  // namespace HalSim
