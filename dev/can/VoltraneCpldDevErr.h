#ifndef HAL_DEV_VOLTRANECPLDDEVERR_H
#define HAL_DEV_VOLTRANECPLDDEVERR_H

#include <sstream>
#include <string>

#include "core/CodedDevErr.h"

namespace Hal {

// A chassis blade CPLD that could not be read, or a slot it cannot have.
class VoltraneCpldDevErr : public CodedDevErr {
public:
    explicit VoltraneCpldDevErr(std::ostringstream& text) : CodedDevErr("VoltraneCpldDev: ", text) {}
};

}  // namespace Hal

#endif
