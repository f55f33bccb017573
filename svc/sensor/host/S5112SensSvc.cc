/*
 * Reads the S5112 board's chassis temperature and CPU fan through the first host SMBus monitor. A
 * reading that comes back as 0xFF is tried again, up to three reads in all, with 100 ms between
 * them. Each retry is logged at debug level. A reading still suspect after the last try is logged
 * at info level and then used as read. Each query replaces the caller's vector with a single
 * record.
 */
#include "svc/sensor/host/S5112SensSvc.h"

#include <chrono>
#include <ios>

#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {

namespace {

char const kSrc[] = "sensor/S5112SensSvc";

int const kAttempts = 3;
std::chrono::milliseconds const kRetryPause(100);
// A reading equal to this all-ones byte counts as suspect and is read again.
uint8_t const kSuspect = 0xFF;
// Pulses per revolution of the CPU fan, less one, in bits 1..0.
uint8_t const kPulses = 0x7B;

}  // namespace

S5112SensSvc::~S5112SensSvc() = default;

void S5112SensSvc::getChassisTemp(std::vector<TempStatus>& temps) {
    HostBoard const& b = board();
    LogDev::Ostream os;
    int value = 0;
    // The loop ends on the first good value, or at attempt kAttempts, where it keeps the suspect
    // value.
    for (int attempt = 1;; ++attempt) {
        value = dev(0).smbRead(b.boardTemp.reg, kHostRetries);
        if (value != kSuspect) {
            break;
        }
        if (attempt == kAttempts) {
            os(LOG_LVL_INFO, kSrc, __LINE__, true) << "suspect S5112 chassis temp reading (temp=0x"
                                                   << std::hex << value << ")" << std::dec << std::endl;
            break;
        }
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "retrying S5112 chassis temp reading" << std::endl;
        Time::sleepFor(kRetryPause);
    }
    TempStatus t;
    // The register byte is a signed temperature, so 0xF6 reports -10.
    t.temperature = static_cast<int8_t>(value);
    t.chassis = 1;
    t.location = "Board";
    t.lo_limit = 0;
    t.hi_limit = 75;
    std::vector<TempStatus> list(1, t);
    temps.swap(list);
}

void S5112SensSvc::getCpuInfo(std::vector<CpuStatus>& cpus) {
    checkReady();
    HostBoard::Cpu const& c = board().cpus[0];
    I2cDev& d = dev(0);
    LogDev::Ostream os;
    int pulses = 0, lo = 0, hi = 0, temp = 0;
    for (int attempt = 1;; ++attempt) {
        pulses = d.smbRead(kPulses, kHostRetries);
        lo = d.smbRead(c.count.reg, kHostRetries);
        hi = d.smbRead(c.countHi, kHostRetries);
        temp = d.smbRead(c.temp.reg, kHostRetries);
        // The readings count as suspect only when the pulse, low and high registers all read 0xFF;
        // the temperature byte is never checked.
        if (pulses != kSuspect || lo != kSuspect || hi != kSuspect) {
            break;
        }
        if (attempt == kAttempts) {
            os(LOG_LVL_INFO, kSrc, __LINE__, true)
                << "suspect S5112 cpu fan readings (fanLo=0x" << std::hex << lo << ", fanHi=0x" << hi
                << ", pulseRevs=0x" << pulses << ")" << std::dec << std::endl;
            break;
        }
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "retrying S5112 cpu fan readings" << std::endl;
        Time::sleepFor(kRetryPause);
    }
    // Bits 1..0 hold the pulses per revolution less one, so a pulse byte of 0x01 gives 2.
    uint32_t const perRev = static_cast<uint32_t>(pulses & 0x03) + 1;
    uint32_t const count = static_cast<uint32_t>(hi) * 256 + static_cast<uint32_t>(lo);
    CpuStatus cpu;
    cpu.temperature = static_cast<int8_t>(temp);
    // A count of 0 or 0xFFFF reports a stopped fan. The division runs before the multiplication by
    // 60, so it truncates: with perRev 2 and count 1500, 90000 / 1500 = 60, times 60 gives 3600
    // rpm.
    cpu.fan_speed = count == 0 || count == 0xFFFF ? 0 : perRev * 45000 / count * 60;
    std::vector<CpuStatus> list(1, cpu);
    cpus.swap(list);
}

}  // namespace Hal
