// Blade power and reset, over CAN through the CAN daemon or as object
// writes to the blade's lights-out processor; and the CAN frame check that
// the LED commands share.
#ifndef HAL_TOOLS_KELVOR_BLADEPOWER_H
#define HAL_TOOLS_KELVOR_BLADEPOWER_H

#include <cstdint>
#include <vector>

namespace Kelvor {

// The client paths of the power and reset commands, both flavours.
extern const char kPowerSockPath[];
extern const char kResetSockPath[];

// The start of the CAN frame of a CAN daemon reply (its byte 8). Throws a
// PktLenErr when the reply is too short for the frame's head ("CAN packet
// frame error") or for the data length it names ("CAN packet length error").
const unsigned char* get_can_frame(const std::vector<unsigned char>& reply);

// The CAN flavour when the CAN daemon is installed, else the LOP flavour
// when the LOP daemon is, else -1 without a message. 0 on success.
int power_blade(int blade, unsigned char on);
int reset_blade(int blade);

int power_blade_can(int blade, unsigned char on);
int power_blade_lop(int blade, unsigned char on);
int reset_blade_can(int blade);
int reset_blade_lop(int blade);

// The steps of the CAN power sequence, each one exchange on the power path:
// the six CPLD bit bytes of the blade's first node read into `bits`; bit 1
// of bits[0] set and the six written back; the power control command.
int get_cpld_bits(int blade, unsigned char* bits);
int clear_cpld_bits(int blade, unsigned char* bits);
int can_power_control(int blade, unsigned char on);

}  // namespace Kelvor

#endif
