/*
 * Holds the ADM1026 work the Pendrax boards share. A one-time set-up checks the chip's identity
 * and rewrites its fan, GPIO and monitoring registers. Readers turn fan counts, the processor
 * registers and the supply signal byte into SensorSvc records. Each function only reads and writes
 * the device it is given, and the caller must already hold the multiplexer channel.
 */
#include "svc/sensor/board/PendraxAdm.h"

#include <algorithm>

#include "core/LogDev.h"
#include "svc/sensor/Adm1026Regs.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {
namespace PendraxAdm {

namespace {

using namespace Adm1026;

uint8_t const kDivisors = 0x02;
uint8_t const kCpuTemp = 0x28;
uint8_t const kCpuFanInput = 2;

// Divisor 4 for fans 0 to 3.
uint8_t const kDivisorsValue = 0xAA;
uint8_t const kGpioCfgLowValue = 0xAA;
uint8_t const kGpioCfgHighValue = 0x0A;
uint8_t const kSupplyMask = 0x3F;
// Eight fan inputs; the third is the processor's.
int const kFanInputs = 8;

// Bit masks of one supply within the signal byte; row i of kSupplyBits describes supply i.
struct SupplyBits {
    uint8_t absent, outputFault, fanFault;
};
SupplyBits const kSupplyBits[] = {{0x01, 0x04, 0x02}, {0x08, 0x20, 0x10}};

}  // namespace

void setUp(I2cDev& adm, int numfan, char const* badIdText, char const* src) {
    int id = adm.smbRead(kId, kRetries);
    if (id != kAdmId) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, src, __LINE__, true) << badIdText << id << ")" << std::endl;
    }
    for (int n = 0; n <= numfan; ++n) {
        adm.smbWrite(static_cast<uint8_t>(kFanLimit + n), kFanLimitValue, kRetries);
    }
    adm.smbWrite(kDivisors, kDivisorsValue, kRetries);
    // The GPIO configuration is written only when it differs from the wanted value, so a chip
    // already set is left untouched.
    if (adm.smbRead(kGpioCfgLow, kRetries) != kGpioCfgLowValue) {
        adm.smbWrite(kGpioCfgLow, kGpioCfgLowValue, kRetries);
    }
    if (adm.smbRead(kGpioCfgHigh, kRetries) != kGpioCfgHighValue) {
        adm.smbWrite(kGpioCfgHigh, kGpioCfgHighValue, kRetries);
    }
    int config = adm.smbRead(kConfig1, kRetries);
    // Only bit 0 is set; the other configuration bits keep what the chip held.
    if ((config & 0x01) == 0) {
        adm.smbWrite(kConfig1, static_cast<uint8_t>(config | 0x01), kRetries);
    }
}

std::vector<SensorSvc::FanStatus> fans(I2cDev& adm, int numfan, unsigned multiplier) {
    std::vector<SensorSvc::FanStatus> list(static_cast<size_t>(std::max(0, numfan)));
    int alarms = adm.smbRead(kFanAlarms, kRetries);
    for (size_t i = 0; i < list.size(); ++i) {
        // Input 2 is the processor's, so list index i maps to input i for 0 and 1 and to i + 1
        // after that. Index 2 reads input 3 and index 6 reads input 7; index 7 would be input 8,
        // so it stops the loop and leaves later entries at their defaults.
        int n = i <= 1 ? static_cast<int>(i) : static_cast<int>(i) + 1;
        if (n >= kFanInputs) {
            break;
        }
        int count = adm.smbRead(static_cast<uint8_t>(kFanCount + n), kRetries);
        list[i].fan_speed = tachRpm(static_cast<unsigned>(count), multiplier);
        // Bit n of the alarm byte marks input n bad.
        list[i].status = (alarms >> n) & 1 ? SensorSvc::SENSOR_BAD : SensorSvc::SENSOR_GOOD;
    }
    return list;
}

SensorSvc::CpuStatus cpu(I2cDev& adm, unsigned multiplier) {
    SensorSvc::CpuStatus c;
    c.temperature = static_cast<int8_t>(adm.smbRead(kCpuTemp, kRetries));
    c.fan_speed = tachRpm(static_cast<unsigned>(adm.smbRead(kFanCount + kCpuFanInput, kRetries)), multiplier);
    return c;
}

void supplies(int bits, std::vector<SensorSvc::PwrStatus>& pwrs) {
    bits &= kSupplyMask;
    for (size_t i = 0; i < pwrs.size() && i < sizeof kSupplyBits / sizeof kSupplyBits[0]; ++i) {
        SupplyBits const& b = kSupplyBits[i];
        SensorSvc::PwrStatus& p = pwrs[i];
        // The boards report no input signal.
        p.input_status = SensorSvc::SENSOR_NOT_PRESENT;
        // An absent supply reports every field not present and ignores its fault bits. Bits 0x04,
        // for example, leave supply 0 present with output BAD, fan GOOD and status BAD.
        if ((bits & b.absent) != 0) {
            p.status = p.output_status = p.fan_status = SensorSvc::SENSOR_NOT_PRESENT;
            continue;
        }
        p.output_status = (bits & b.outputFault) == 0 ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
        p.fan_status = (bits & b.fanFault) == 0 ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
        bool good = p.output_status == SensorSvc::SENSOR_GOOD && p.fan_status == SensorSvc::SENSOR_GOOD;
        p.status = good ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
    }
}

}  // namespace PendraxAdm
}  // namespace Hal
