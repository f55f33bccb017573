#ifndef HAL_DEV_SCCPRATES_H
#define HAL_DEV_SCCPRATES_H

#include "svc/con/BAUD.h"

namespace Hal {

// The console rates the switch card's console shell and boot loader take;
// 38400 is not among them.
// The rate's decimal text, or nullptr for a code outside the table.
char const* sccpRateText(BAUD baud);
// The code of a rate in bits per second; false for one outside the table.
bool sccpRateBaud(unsigned long rate, BAUD& baud);

}  // namespace Hal

#endif
