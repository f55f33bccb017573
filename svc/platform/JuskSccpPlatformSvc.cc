/*
 * Reads SCCP EEPROM fields by index. A table gives each index an offset and length. An index out
 * of range, or an entry at offset 0, logs a warning and leaves out untouched. Otherwise a fresh
 * EEPROM device reads the field into out.
 */
#include "svc/platform/JuskSccpPlatformSvc.h"

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "dev/i2c/SeepromDev.h"

namespace Hal {

namespace {

const char kSrc[] = "platform/JuskSccpPlatformSvc";
const char kSeepromBus[] = "/dev/i2c/0";

}  // namespace

// An offset of 0 marks an entry as unsupported, as the last one is. Index 9 reads 4 bytes at
// 0x148; the others read 20.
const SccpEepromRegister JuskSccpPlatformSvc::kRegisters[kRegisterCount] = {
    {0x80, 20},  {0x94, 20},  {0xA8, 20},  {0xBC, 20},  {0xE4, 20},  {0xF8, 20}, {0x10C, 20},
    {0x120, 20}, {0x134, 20}, {0x148, 4},  {0x180, 20}, {0x194, 20}, {0, 0},
};

JuskSccpPlatformSvc::JuskSccpPlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : ChassisFilePlatformSvc<PlatformSvc>(BOARD_JUSK_SCCP, chassis, &net), registers(kRegisters) {}

JuskSccpPlatformSvc::~JuskSccpPlatformSvc() = default;

void JuskSccpPlatformSvc::getEepromRegisterData(int reg, std::vector<uint8_t>& out) {
    // Compared unsigned, so a negative number is out of the table too.
    if (static_cast<unsigned>(reg) >= static_cast<unsigned>(kRegisterCount)) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "Invalid Register name:" << reg << std::endl;
        return;
    }
    // Example: reg -1 converts to 4294967295 and is rejected above before reaching here.
    const SccpEepromRegister& r = registers[reg];
    if (r.offset == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "Unsupported Register name:" << reg << std::endl;
        return;
    }
    try {
        // The device is opened on each call and closed when the scope ends.
        SeepromDev seeprom(kSeepromBus);
        seeprom.read(out, r.offset, r.length);
    } catch (DevErr&) {
        // A partly read field is dropped before the rethrow, so the caller never sees partial data
        // together with the error.
        out.clear();
        throw;
    }
}

}  // namespace Hal
