#ifndef HAL_DEV_ULVARETHSEEPROMDEVERR_H
#define HAL_DEV_ULVARETHSEEPROMDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A blade SEEPROM object could not be had from the lights-out processor.
// The message is "UlvarethSeepromDev: " and the text given.
class UlvarethSeepromDevErr : public DevErr {
public:
    explicit UlvarethSeepromDevErr(std::string const& text);
    explicit UlvarethSeepromDevErr(std::ostringstream const& text);
    ~UlvarethSeepromDevErr() override;
    char const* what() const noexcept override;

private:
    std::string message;
};

// The object was never programmed: asking again will not help.
class UlvarethSeepromPgmErr : public UlvarethSeepromDevErr {
public:
    using UlvarethSeepromDevErr::UlvarethSeepromDevErr;
    ~UlvarethSeepromPgmErr() override;
};

}  // namespace Hal

#endif
