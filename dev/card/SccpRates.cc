/*
 * One table maps each supported BAUD code to its rate in bits per second and its decimal text.
 * Both lookups scan it in order and report a miss rather than throwing.
 */
#include "dev/card/SccpRates.h"

namespace Hal {

namespace {

struct RateRow {
    BAUD baud;
    unsigned long rate;
    char const* text;
};

// Both the console shell and the boot-flash code take their rates from this table, so a row added
// here is accepted by each of their setters and parsers.
RateRow const kRates[] = {
    {BAUD_9600, 9600, "9600"},
    {BAUD_19200, 19200, "19200"},
    {BAUD_57600, 57600, "57600"},
    {BAUD_115200, 115200, "115200"},
};

}  // namespace

char const* sccpRateText(BAUD baud) {
    for (RateRow const& row : kRates) {
        if (row.baud == baud) {
            return row.text;
        }
    }
    return nullptr;
}

bool sccpRateBaud(unsigned long rate, BAUD& baud) {
    for (RateRow const& row : kRates) {
        if (row.rate == rate) {
            // On a miss `baud` is left as the caller set it.
            baud = row.baud;
            return true;
        }
    }
    return false;
}

}  // namespace Hal
