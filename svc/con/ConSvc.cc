/*
 * Converts between BAUD codes and rates in bits per second through one table indexed by code, and
 * gives the base defaults for the offered rates and capture logging.
 */
#include "svc/con/ConSvc.h"

#include <cstddef>

#include "core/SvcErr.h"

namespace Hal {

namespace {

// Indexed by the BAUD code.
const int kRates[] = {0, 9600, 19200, 38400, 57600, 115200};
const std::size_t kRateCount = sizeof kRates / sizeof kRates[0];

}  // namespace

ConSvc::~ConSvc() = default;

void ConSvc::getValidBaudRate(std::vector<uint32_t>& rates) {
    rates = {9600, 19200, 57600, 115200};
}

void ConSvc::logBuffer() {}

int ConSvc::uncnvrtBaud(BAUD baud) {
    int code = static_cast<int>(baud);
    // For example, code 6 equals kRateCount and throws, while BAUD_NONE (0) is in range and gives
    // rate 0.
    if (code < 0 || static_cast<std::size_t>(code) >= kRateCount) {
        throw BadParmSvcErr("int Hal::ConSvc::uncnvrtBaud(Hal::BAUD)");
    }
    return kRates[code];
}

BAUD ConSvc::cnvrtBaud(int rate) {
    // Rate 0 matches the first entry and yields BAUD_NONE instead of throwing.
    for (std::size_t code = 0; code < kRateCount; ++code) {
        if (kRates[code] == rate) {
            return static_cast<BAUD>(code);
        }
    }
    throw BadParmSvcErr("Hal::BAUD Hal::ConSvc::cnvrtBaud(int)");
}

}  // namespace Hal
