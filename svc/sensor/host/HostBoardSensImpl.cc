/*
 * Describes each host server board as a record and reads every board through one table-driven
 * implementation. A record gives the monitors' SMBus addresses, a step list run once at
 * construction, a step list run before each reading, a ready test, a fan formula, and the
 * registers for CPU and board readings. The constructor opens the monitors and runs the set-up.
 * getCpuInfo and getChassisTemp run the preamble and then read through readReg. readReg keeps a
 * per-reading record of the selected bank on each monitor, so a bank is written again only when it
 * changes.
 */
#include "svc/sensor/host/HostBoardSensImpl.h"

#include <array>
#include <mutex>

#include "core/DevPaths.h"

namespace Hal {

namespace {

uint8_t const kNb = HostReg::kNoBank;
uint8_t const kBankSelect = 0x4E;

HostStep const kU1025SetUp[] = {
    {HostStep::kWrite, 0, 0x00, 0x01, 0, 0},
    {HostStep::kWrite, 0, 0x6E, 0x17, 0, 0},
    {HostStep::kWrite, 0, 0x6F, 0x17, 0, 0},
};

// The S2707 and S2726 set-up, which differ in the temperature sensor types
// (register 0x59). Bank 0, fan divisors, limits, sensor types; after the
// pause the fan limits of bank 5.
constexpr std::array<HostStep, 14> bankedSetUp(uint8_t sensorTypes) {
    return {{
        {HostStep::kWrite, 0, kBankSelect, 0x00, 0, 0},
        {HostStep::kMerge, 0, 0x47, 0xA0, 0x0F, 0},
        {HostStep::kWrite, 0, 0x2F, 0xD9, 0, 0},
        {HostStep::kWrite, 0, 0x30, 0xC4, 0, 0},
        {HostStep::kWrite, 0, 0x31, 0xC4, 0, 0},
        {HostStep::kWrite, 0, 0x32, 0xB1, 0, 0},
        {HostStep::kWrite, 0, 0x33, 0xCF, 0, 0},
        {HostStep::kWrite, 0, 0x34, 0xBB, 0, 0},
        {HostStep::kWrite, 0, 0x59, sensorTypes, 0, 0},
        {HostStep::kWrite, 0, 0x5D, 0x0F, 0, 0},
        {HostStep::kPause, 0, 0, 0, 0, 1},
        {HostStep::kWrite, 0, kBankSelect, 0x05, 0, 0},
        {HostStep::kWrite, 0, 0x56, 0xE1, 0, 0},
        {HostStep::kWrite, 0, 0x57, 0xB2, 0, 0},
    }};
}

std::array<HostStep, 14> const kS2707SetUp = bankedSetUp(0x40);
std::array<HostStep, 14> const kS2726SetUp = bankedSetUp(0x60);

HostStep const kS2721SetUp[] = {
    {HostStep::kWrite, 0, kBankSelect, 0x00, 0, 0},
    {HostStep::kMerge, 0, 0x47, 0xA0, 0x0F, 0},
    {HostStep::kWrite, 0, 0x59, 0x60, 0, 0},
    {HostStep::kWrite, 0, 0x5D, 0x0F, 0, 0},
    {HostStep::kPause, 0, 0, 0, 0, 1},
};

// Both monitors started; the fan divisors set, and given a moment, only
// where they are not yet.
HostStep const kS2882SetUp[] = {
    {HostStep::kEnsure, 0, 0x40, 0x01, 0xFF, 0},
    {HostStep::kEnsure, 0, 0x47, 0x50, 0x0F, 1},
    {HostStep::kEnsure, 1, 0x40, 0x01, 0xFF, 0},
};

// Ensure on 0x40 with keep 0xFF sets only bit 0: an old value of 0x08 becomes 0x09, while 0x09 is
// left alone, with no pause.
HostStep const kS5112SetUp[] = {
    {HostStep::kEnsure, 0, 0x40, 0x01, 0xFF, 0},
};

// The S2708's fan limits and temperature limits set again, then the
// interrupt status registers read to clear them.
HostStep const kS2708Reset[] = {
    {HostStep::kWrite, 0, 0x74, 0xFF, 0, 0}, {HostStep::kWrite, 0, 0x75, 0xFF, 0, 0},
    {HostStep::kWrite, 0, 0x49, 0xCA, 0, 0}, {HostStep::kWrite, 0, 0x48, 0xB6, 0, 0},
    {HostStep::kWrite, 0, 0x4B, 0xCA, 0, 0}, {HostStep::kWrite, 0, 0x4A, 0xB6, 0, 0},
    {HostStep::kWrite, 0, 0x4D, 0xCA, 0, 0}, {HostStep::kWrite, 0, 0x4C, 0xB6, 0, 0},
    {HostStep::kRead, 0, 0x41, 0, 0, 0},     {HostStep::kRead, 0, 0x42, 0, 0, 0},
};

// Takes the length from the array type, so each record's step count follows its array.
template <size_t N>
size_t countOf(HostStep const (&)[N]) {
    return N;
}

}  // namespace

// With the S2707's rule {1350000, 4, 337500}, a count of 150 gives 1350000 / 600 = 2250, and a
// count of 0 gives 337500. With maxIsStopped set, as on the S2721, a count of 255 against a
// largest of 255 gives 0. A multiplier of 0 returns 0 before any division.
uint32_t HostFanRule::rpm(uint32_t count, uint32_t largest) const {
    if (count == 0) {
        return atZero;
    }
    if ((maxIsStopped && count == largest) || multiplier == 0) {
        return 0;
    }
    return numerator / (count * multiplier);
}

// clang-format off
// Each record, a line a group: the word, monitors, set-up and preamble; the
// ready test; the fan rule; the CPUs (count, high byte, temperature), how the
// vector is written and whether the reading holds the locks; the board
// temperature and whether its reading holds the lock.

// The U1025's formula divides by the count; a count of 0 gives 0, as a
// stopped fan does on the other boards.
HostBoard const kU1025Board = {
    "U1025", {0x2C, 0}, kU1025SetUp, countOf(kU1025SetUp), nullptr, 0,
    {0, kNb, 0x00}, 0xFF, 0x01,
    {1350000, 8, 0, false},
    {{{0, kNb, 0x38}, 0, {0, kNb, 0x28}}, {{0, kNb, 0x39}, 0, {0, kNb, 0x29}}}, 2, HostBoard::kAfterReads, false,
    false, {0, kNb, 0}, false,
};

HostBoard const kS2707Board = {
    "S2707", {0x28, 0}, kS2707SetUp.data(), kS2707SetUp.size(), nullptr, 0,
    {0, kNb, 0}, 0, 0,
    {1350000, 4, 337500, false},
    {{{0, 0, 0x28}, 0, {0, 2, 0x50}}}, 1, HostBoard::kResizeFirst, true,
    true, {0, 1, 0x50}, true,
};

// The S2708's count has a high byte at 0x29, so it spans 16 bits: low 0x10 and high 0x02 give 528,
// and 5400000 / 528 = 10227 rpm. Its reset list serves as the preamble before every reading.
HostBoard const kS2708Board = {
    "S2708", {0x2E, 0}, nullptr, 0, kS2708Reset, countOf(kS2708Reset),
    {0, kNb, 0}, 0, 0,
    {5400000, 1, 5400000, false},
    {{{0, kNb, 0x28}, 0x29, {0, kNb, 0x25}}}, 1, HostBoard::kResizeFirst, true,
    true, {0, kNb, 0x27}, true,
};

HostBoard const kS2721Board = {
    "S2721", {0x29, 0}, kS2721SetUp, countOf(kS2721SetUp), nullptr, 0,
    {0, kNb, 0}, 0, 0,
    {1350000, 4, 0, true},
    {{{0, 0, 0x28}, 0, {0, 1, 0x50}}, {{0, 0, 0x29}, 0, {0, 2, 0x50}}}, 2, HostBoard::kAfterReads, true,
    true, {0, kNb, 0x27}, false,
};

HostBoard const kS2726Board = {
    "S2726", {0x29, 0}, kS2726SetUp.data(), kS2726SetUp.size(), nullptr, 0,
    {0, kNb, 0}, 0, 0,
    {1350000, 4, 0, true},
    {{{0, 0, 0x28}, 0, {0, 1, 0x50}}, {{0, 0, 0x29}, 0, {0, 2, 0x50}}}, 2, HostBoard::kAfterReads, true,
    true, {0, kNb, 0x27}, false,
};

// The ready test passes only when bit 2 of register 0x40 on the second monitor is set. Fan counts
// come from the first monitor, and CPU temperatures from the second.
HostBoard const kS2882Board = {
    "S2882", {0x28, 0x2E}, kS2882SetUp, countOf(kS2882SetUp), nullptr, 0,
    {1, kNb, 0x40}, 0x04, 0x04,
    {1350000, 2, 0, true},
    {{{0, kNb, 0x28}, 0, {1, kNb, 0x27}}, {{0, kNb, 0x29}, 0, {1, kNb, 0x25}}}, 2, HostBoard::kAfterReads, false,
    false, {0, kNb, 0}, false,
};

// The fan rule stands unused: the S5112 counts pulses per revolution and has
// a formula of its own.
HostBoard const kS5112Board = {
    "S5112", {0x2E, 0}, kS5112SetUp, countOf(kS5112SetUp), nullptr, 0,
    {0, kNb, 0x40}, 0x04, 0x04,
    {0, 0, 0, true},
    {{{0, kNb, 0x28}, 0x29, {0, kNb, 0x25}}}, 1, HostBoard::kAfterReads, false,
    true, {0, kNb, 0x27}, false,
};
// clang-format on

HostBoardSensImpl::HostBoardSensImpl(HostBoard const& board) : m_board(board) {
    // Entries past the board's monitor count stay null, so a one-monitor board's set-up steps may
    // name only monitor 0.
    I2cDev* devs[2] = {};
    for (size_t i = 0; i < board.devices(); ++i) {
        m_devs[i].reset(new I2cDev(HostI2cPath, board.addrs[i]));
        devs[i] = m_devs[i].get();
    }
    runHostSteps(devs, board.setUp, board.setUpCount);
}

HostBoardSensImpl::~HostBoardSensImpl() = default;

// The bank select is written only when this reading has not yet selected that bank on that
// monitor, and `banks` is updated to match. Monitor `r.dev` must have been opened.
int HostBoardSensImpl::readReg(HostReg const& r, uint8_t* banks) {
    I2cDev& d = *m_devs[r.dev];
    if (r.bank != HostReg::kNoBank && banks[r.dev] != r.bank) {
        d.smbWrite(kBankSelect, r.bank, kHostRetries);
        banks[r.dev] = r.bank;
    }
    return d.smbRead(r.reg, kHostRetries);
}

// The test uses a bank list of its own, separate from the reading's, and runs before any lock is
// taken or the preamble runs.
void HostBoardSensImpl::checkReady() {
    if (m_board.readyMask == 0) {
        return;
    }
    uint8_t banks[2] = {HostReg::kNoBank, HostReg::kNoBank};
    if ((readReg(m_board.ready, banks) & m_board.readyMask) != m_board.readyValue) {
        throw SensorNotRdy();
    }
}

void HostBoardSensImpl::prepare() {
    // The second entry is null on one-monitor boards, so their preamble steps must name only
    // monitor 0.
    I2cDev* devs[2] = {m_devs[0].get(), m_devs[1].get()};
    runHostSteps(devs, m_board.prepare, m_board.prepareCount);
}

void HostBoardSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    fans.clear();
}

void HostBoardSensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    pwrs.clear();
}

void HostBoardSensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    checkReady();
    // Locks are taken in monitor order, first then second, only when the record asks for them.
    // They are released on return or on a throw.
    std::unique_lock<DevMutex> locks[2];
    for (size_t i = 0; m_board.cpuLocked && i < m_board.devices(); ++i) {
        locks[i] = std::unique_lock<DevMutex>(m_devs[i]->instLock());
    }
    size_t const n = m_board.cpuCount;
    if (m_board.cpuVector == HostBoard::kResizeFirst) {
        cpus.resize(n);
    }
    prepare();
    uint8_t banks[2] = {HostReg::kNoBank, HostReg::kNoBank};
    // The two slots match the record's two CPU entries, which bound cpuCount.
    CpuStatus readings[2];
    // All counts are read before any temperature. On the S2721 and S2726, both counts therefore
    // share bank 0, and the bank select is written only three times: bank 0, then 1, then 2.
    for (size_t i = 0; i < n; ++i) {
        HostBoard::Cpu const& c = m_board.cpus[i];
        uint32_t count = static_cast<uint32_t>(readReg(c.count, banks));
        uint32_t largest = 0xFF;
        if (c.countHi != 0) {
            count += 256u * static_cast<uint32_t>(readReg({c.count.dev, c.count.bank, c.countHi}, banks));
            largest = 0xFFFF;
        }
        // rpm gets the largest count the width allows, 0xFF or 0xFFFF, so a maxIsStopped rule can
        // recognise a stopped fan.
        readings[i].fan_speed = m_board.fan.rpm(count, largest);
    }
    for (size_t i = 0; i < n; ++i) {
        readings[i].temperature = static_cast<int8_t>(readReg(m_board.cpus[i].temp, banks));
    }
    // The caller's vector takes the readings only after every read has succeeded. On kAfterReads
    // boards, a throw above leaves the vector as it was.
    cpus.resize(n);
    for (size_t i = 0; i < n; ++i) {
        cpus[i] = readings[i];
    }
}

void HostBoardSensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    if (!m_board.hasBoardTemp) {
        temps.clear();
        return;
    }
    // Only the monitor holding the board temperature is locked, and only where tempLocked is set.
    std::unique_lock<DevMutex> lock;
    if (m_board.tempLocked) {
        lock = std::unique_lock<DevMutex>(m_devs[m_board.boardTemp.dev]->instLock());
    }
    TempStatus fresh;
    fresh.hi_limit = 75;
    // An entry that already exists keeps its hi_limit; only a newly added entry gets 75.
    temps.resize(1, fresh);
    prepare();
    uint8_t banks[2] = {HostReg::kNoBank, HostReg::kNoBank};
    // The byte is read as signed, so 0xF6 gives -10.
    temps[0].temperature = static_cast<int8_t>(readReg(m_board.boardTemp, banks));
    temps[0].chassis = 1;
    temps[0].location = "Board";
}

U1025SensSvc::~U1025SensSvc() = default;
S2707SensSvc::~S2707SensSvc() = default;
S2708SensSvc::~S2708SensSvc() = default;
S2721SensSvc::~S2721SensSvc() = default;
S2726SensSvc::~S2726SensSvc() = default;
S2882SensSvc::~S2882SensSvc() = default;

// Runs the S2708's reset list on demand; the same list also runs before each reading.
void S2708SensSvc::reset() {
    prepare();
}

}  // namespace Hal
