/*
 * The model installs handlers on the daemon, so each request runs read() or write() under the
 * model's mutex, while the test sets registers and faults and reads the access log under the same
 * mutex. Every request that parses is logged before its fault is applied.
 */
#include "SimBcm53115.h"

namespace HalSim {

namespace {

const uint16_t kReadObj = 103;
const uint16_t kWriteObj = 131;
const uint16_t kSlotObj = 102;
const uint8_t kOwnLop = 0xff;
const uint8_t kStatusFailed = 1;
const uint8_t kBadParam = 0x2E;

}  // namespace

SimBcm53115::SimBcm53115(SimLopDaemon& daemon) : m_daemon(daemon) {
    // Both handlers capture this, and the destructor hands the daemon null handlers in their
    // place.
    m_daemon.setHandler(kReadObj, kOwnLop, [this](uint8_t, uint8_t, const std::vector<uint8_t>& payload) {
        return read(payload);
    });
    m_daemon.setHandler(kWriteObj, kOwnLop, [this](uint8_t, uint8_t, const std::vector<uint8_t>& payload) {
        return write(payload);
    });
}

SimBcm53115::~SimBcm53115() {
    m_daemon.setHandler(kReadObj, kOwnLop, nullptr);
    m_daemon.setHandler(kWriteObj, kOwnLop, nullptr);
}

void SimBcm53115::set(uint8_t page, uint8_t reg, uint64_t value) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_regs[Reg(page, reg)] = value;
}

uint64_t SimBcm53115::get(uint8_t page, uint8_t reg) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_regs[Reg(page, reg)];
}

void SimBcm53115::setSlotByte(uint8_t byte) {
    m_daemon.setAnswer(kSlotObj, kOwnLop, 0, SimLopAnswer{0, 0, {byte}});
}

void SimBcm53115::failRead(uint8_t page, uint8_t reg) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failReads.insert(Reg(page, reg));
}

void SimBcm53115::cutRead(uint8_t page, uint8_t reg, uint8_t bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_cutReads[Reg(page, reg)] = bytes;
}

void SimBcm53115::failWrite(uint8_t page, uint8_t reg) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failWrites.insert(Reg(page, reg));
}

void SimBcm53115::clearFaults() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failReads.clear();
    m_cutReads.clear();
    m_failWrites.clear();
}

std::vector<SimBcm53115::Access> SimBcm53115::accesses() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_accesses;
}

std::size_t SimBcm53115::requests() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_accesses.size();
}

void SimBcm53115::clearAccesses() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_accesses.clear();
}

SimLopAnswer SimBcm53115::read(const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> g(m_mutex);
    // The request is page, offset and width; anything shorter is answered with a failed status and
    // the bad-parameter code, and is not logged.
    if (payload.size() < 3) {
        return SimLopAnswer{kStatusFailed, kBadParam, {}};
    }
    Reg r(payload[0], payload[1]);
    uint8_t width = payload[2];
    // A register that was never set reads as 0.
    uint64_t value = m_regs[r];
    m_accesses.push_back(Access{false, r.first, r.second, width, value});
    if (m_failReads.count(r) != 0) {
        return SimLopAnswer{kStatusFailed, kBadParam, {}};
    }
    // The answer echoes page, offset and width, then the value's low byte first: value 0x1234 read
    // with width 2 gives {page, offset, 2, 0x34, 0x12}.
    std::vector<uint8_t> out = {r.first, r.second, width};
    uint8_t bytes = width;
    auto cut = m_cutReads.find(r);
    // A cut only ever shortens the answer; a cut of 4 on a width-2 read has no effect.
    if (cut != m_cutReads.end() && cut->second < width) {
        bytes = cut->second;
    }
    for (uint8_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return SimLopAnswer{0, 0, out};
}

SimLopAnswer SimBcm53115::write(const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Only 16-bit writes are taken: page, offset, width 2, then the value low byte first, so
    // {0x10, 0x04, 2, 0xCD, 0xAB} stores 0xABCD at page 0x10, offset 0x04.
    if (payload.size() < 5 || payload[2] != 2) {
        return SimLopAnswer{kStatusFailed, kBadParam, {}};
    }
    Reg r(payload[0], payload[1]);
    uint16_t value = static_cast<uint16_t>(payload[3] | (payload[4] << 8));
    m_accesses.push_back(Access{true, r.first, r.second, 2, value});
    // A refused write is still logged but leaves the register unchanged.
    if (m_failWrites.count(r) != 0) {
        return SimLopAnswer{kStatusFailed, kBadParam, {}};
    }
    m_regs[r] = value;
    return SimLopAnswer{0, 0, {}};
}

}  // namespace HalSim
