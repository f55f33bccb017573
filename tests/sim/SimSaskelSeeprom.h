#ifndef HAL_TESTS_SIM_SIMSASKELSEEPROM_H
#define HAL_TESTS_SIM_SIMSASKELSEEPROM_H

// The SEEPROM objects that a LOP of the generation read by SaskelSeepromDev
// serves: board, fan-tray, mezzanine and chassis texts, the power supplies'
// typed texts, the MAC address pool exponent and the base MAC text, all on
// the blade's own LOP (node 0xFF), sub-object 0.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SimLopDaemon.h"

namespace HalSim {

// Object -> payload of the default board.
std::map<uint16_t, std::vector<uint8_t>> const& saskelSeepromObjects();

// Answers every object of saskelSeepromObjects() with status 0, result 0.
void addSaskelSeepromObjects(SimLopDaemon& daemon);

// The answers of an unprogrammed (0x13) and an absent (0x2E) object. The
// daemon fails such commands (non-zero status), so that the LOP device
// carries the result as its error code.
SimLopAnswer seepromNotProgrammed();
SimLopAnswer seepromAbsent();

// A power-supply object: type 1, the text's length, the text.
std::vector<uint8_t> psuText(std::string const& text);

}  // namespace HalSim

#endif
