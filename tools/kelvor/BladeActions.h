// The blade actions as commands of the entry: power, reset, reset counters,
// LEDs, console capture with its raw terminal, and the interactive menu.
#ifndef HAL_TOOLS_KELVOR_BLADEACTIONS_H
#define HAL_TOOLS_KELVOR_BLADEACTIONS_H

#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

// Fills those entries of `c`.
void addBladeActions(Commands& c);

}  // namespace Kelvor

#endif
