/*
 * Looks for the southbridge's system-management I/O base by reading PCI configuration space
 * through ports 0xCF8 and 0xCFC on `hw`. For each bus and device, the ID dword of function 3 is
 * compared first, then the enable bit is tested, and only then is the base register read.
 */
#include "base/SouthbridgeScan.h"

namespace Hal {
namespace Hw {

namespace {

// PCI configuration mechanism #1.
unsigned int const kPciAddressPort = 0xCF8;
unsigned int const kPciDataPort = 0xCFC;
unsigned int const kSouthbridgeId = 0x746B1022;
unsigned int const kEnableReg = 0x41;
unsigned int const kEnableBit = 0x8000;
unsigned int const kBaseReg = 0x58;
unsigned int const kBaseMask = 0xFF00;
unsigned const kBuses = 6;
unsigned const kDevices = 32;

unsigned int configRead(Backend& hw, unsigned int address) {
    // A failed access leaves the all-ones of an absent function.
    unsigned int value = 0xFFFFFFFFu;
    hw.outDword(address, kPciAddressPort);
    hw.inDword(kPciDataPort, value);
    return value;
}

}  // namespace

bool findSouthbridgeSmBase(Backend& hw, unsigned int& base) {
    for (unsigned bus = 0; bus < kBuses; ++bus) {
        for (unsigned device = 0; device < kDevices; ++device) {
            // Function 3, register 0.
            unsigned int const address = 0x80000300u | bus << 16 | device << 11;
            if (configRead(hw, address) != kSouthbridgeId) {
                continue;
            }
            if ((configRead(hw, address | kEnableReg) & kEnableBit) == 0) {
                continue;
            }
            // Only bits 15 to 8 are kept, so the base is a multiple of 0x100.
            base = configRead(hw, address | kBaseReg) & kBaseMask;
            return true;
        }
    }
    return false;
}

}  // namespace Hw
}  // namespace Hal
