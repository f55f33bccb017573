#ifndef HAL_DEV_VOLTRANECPLDDEVERR_H
#define HAL_DEV_VOLTRANECPLDDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A chassis blade CPLD that could not be read, or a slot it cannot have.
class VoltraneCpldDevErr : public DevErr {
public:
    explicit VoltraneCpldDevErr(std::ostringstream& text);
    ~VoltraneCpldDevErr() override;
    const char* what() const noexcept override;

private:
    std::string message;
};

}  // namespace Hal

#endif
