/*
 * Starts the super-I/O hardware monitor and keeps the voltage rail tables that derived board
 * services fill and check. Derived constructors enter their rows with loadRails and may call
 * setUpFans. Their readers then store raw readings with readRails or directly through rails().
 * railsInRange converts each rail to millivolts, compares it with its limits and logs each one out
 * of range.
 */
#include "svc/sensor/board/PwBaseSensSvc.h"

#include "core/LogDev.h"
#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

char const kSrc[] = "sensor/PwBaseSensSvc";

unsigned char const kConfig = 0x40;
unsigned char const kStart = 0x01;
unsigned char const kFanCtrl = 0x4D;
unsigned char const kFanCtrlValue = 0x15;
unsigned char const kFanDivisor = 0x47;
unsigned char const kFanDivisorHigh = 0x4B;
unsigned char const kDiodeCtrl = 0x5D;
unsigned char const kSensorType = 0x59;
unsigned char const kSmiCtrl = 0x18;

}  // namespace

void PwPwrInserter::operator()(std::string const& name, int const& nominal, float const& lo_limit,
                               float const& hi_limit, int const& nominal_raw, float const& scale) const {
    // operator[] creates the rail on first use, so a second insert under the same name overwrites
    // every field except raw and value.
    PwPwrSens& rail = (*m_table)[name];
    rail.name = name;
    rail.nominal = nominal;
    rail.lo_limit = lo_limit;
    rail.hi_limit = hi_limit;
    rail.nominal_raw = nominal_raw;
    rail.scale = scale;
}

PwBaseSensSvc::PwBaseSensSvc()
    : m_cmos(new CMOSDev()), m_winbond(new WinbondDev()), m_mutex("PwBaseSensSvc") {
    unsigned char config = m_winbond->read_reg(kConfig);
    // Only the start bit is added; the other configuration bits are written back as read.
    if ((config & kStart) == 0) {
        m_winbond->write_reg(static_cast<unsigned char>(config | kStart), kConfig);
    }
    m_winbond->write_reg(kFanCtrlValue, kFanCtrl);
    // The monitor needs a moment before the derived set-up and the first
    // readings.
    norvcpp::SysExeCmd().wait(1);
}

PwBaseSensSvc::~PwBaseSensSvc() = default;

int PwBaseSensSvc::idxOffset() const {
    return 0;
}

int PwBaseSensSvc::convertPwr(PwPwrSens rail) {
    if (rail.raw == 0) {
        return 0;
    }
    LogDev::Ostream os;
    if (rail.nominal_raw <= 0) {
        // No table carries one; a division by it must not happen all the same.
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << rail.name << " has no nominal reading" << std::endl;
        return 0;
    }
    // Rounds to the nearest millivolt: VCC3 with raw 190, nominal 3300 and nominal_raw 176 gives
    // (627000 + 88) / 176 = 3563, within 2970 to 3630, so the result is 1.
    int32_t q = (static_cast<int32_t>(rail.raw) * rail.nominal + rail.nominal_raw / 2) / rail.nominal_raw;
    rail.value = static_cast<float>(q) * rail.scale;
    if (rail.lo_limit <= rail.value && rail.value <= rail.hi_limit) {
        return 1;
    }
    os(LOG_LVL_WARNING, kSrc, __LINE__, true)
        << rail.name << " = " << static_cast<int>(rail.value) << " out of range "
        << static_cast<int>(rail.lo_limit) << "/" << static_cast<int>(rail.hi_limit) << std::endl;
    return 0;
}

void PwBaseSensSvc::loadRails(RailRow const* rows, size_t count) {
    // Nominals are entered first so each rail takes its input's nominal from the map; two rows on
    // the same input would both take the later row's nominal.
    for (size_t i = 0; i < count; ++i) {
        m_nominals[rows[i].input] = rows[i].nominal;
    }
    PwPwrInserter insert(m_rails);
    for (size_t i = 0; i < count; ++i) {
        RailRow const& r = rows[i];
        insert(r.name, m_nominals[r.input], r.lo_limit, r.hi_limit, r.nominal_raw, 1.0f);
    }
}

void PwBaseSensSvc::readRails(RailRow const* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        RailRow const& r = rows[i];
        m_rails[r.name].raw =
            r.bank == 0 ? m_winbond->read_reg(r.reg) : m_winbond->read_bank_reg(r.bank, r.reg);
    }
}

void PwBaseSensSvc::setUpFans() {
    WinbondDev& mon = *m_winbond;
    unsigned char v = mon.read_reg(kFanDivisor);
    if ((v & 0xF0) != 0x50) {
        mon.write_reg(static_cast<unsigned char>((v & 0x0F) | 0x50), kFanDivisor);
    }
    v = mon.read_reg(kFanDivisorHigh);
    if ((v & 0xC0) != 0) {
        mon.write_reg(static_cast<unsigned char>(v & 0x3F), kFanDivisorHigh);
    }
    v = mon.read_bank_reg(0, kDiodeCtrl);
    // Keeps the low five bits, clears bits 1 to 3 and sets bits 0 and 2; this is the only register
    // written even when it is already right.
    v = static_cast<unsigned char>(((v & 0x1F) & ~0x0E) | 0x04 | 0x01);
    mon.write_bank_reg(v, 0, kDiodeCtrl);
    v = mon.read_bank_reg(0, kSensorType);
    if ((v & 0x70) != 0x20) {
        mon.write_bank_reg(static_cast<unsigned char>((v & 0x8F) | 0x20), 0, kSensorType);
    }
    v = mon.read_bank_reg(0, kSmiCtrl);
    if ((v & 0x01) != 0) {
        mon.write_bank_reg(static_cast<unsigned char>(v & 0xFE), 0, kSmiCtrl);
    }
}

bool PwBaseSensSvc::railsInRange() {
    bool all = true;
    for (auto const& entry : m_rails) {
        // The loop does not stop at the first failure, so every out-of-range rail gets its own
        // warning.
        if (convertPwr(entry.second) != 1) {
            all = false;
        }
    }
    return all;
}

}  // namespace Hal
