#ifndef HAL_SVC_SENSOR_ADM1026REGS_H
#define HAL_SVC_SENSOR_ADM1026REGS_H

#include <cstdint>

namespace Hal {

// The ADM1026 hardware monitor's registers and the values the boards set
// them to, shared by every sensor service that drives one.
namespace Adm1026 {

// Registers.
constexpr uint8_t kConfig1 = 0x00;
constexpr uint8_t kDivisorLow = 0x02;
constexpr uint8_t kDivisorHigh = 0x03;
constexpr uint8_t kPwm = 0x05;
constexpr uint8_t kGpioCfgLow = 0x0A;
constexpr uint8_t kGpioCfgHigh = 0x0B;
constexpr uint8_t kAutoFanStart = 0x10;
constexpr uint8_t kId = 0x16;
constexpr uint8_t kFanAlarms = 0x22;
constexpr uint8_t kSupplies = 0x25;
constexpr uint8_t kExtTemp1 = 0x28;
constexpr uint8_t kFanCount = 0x38;
constexpr uint8_t kCpuFanCount = 0x3E;
constexpr uint8_t kFanLimit = 0x60;

// Values.
constexpr uint8_t kAdmId = 0x41;
constexpr uint8_t kFanLimitValue = 0xE1;
constexpr uint8_t kPwmNormal = 0xB2;
constexpr uint8_t kPwmFull = 0xFF;
constexpr uint8_t kGpioCfg = 0xAA;
constexpr uint8_t kNoAutoFan = 0x7F;

}  // namespace Adm1026

}  // namespace Hal

#endif
