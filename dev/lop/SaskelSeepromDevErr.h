#ifndef HAL_DEV_SASKELSEEPROMDEVERR_H
#define HAL_DEV_SASKELSEEPROMDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A SEEPROM object that could not be read through the LOP.
class SaskelSeepromDevErr : public DevErr {
public:
    explicit SaskelSeepromDevErr(std::string const& text);
    explicit SaskelSeepromDevErr(std::ostringstream& text);
    ~SaskelSeepromDevErr() override;
    const char* what() const noexcept override;

private:
    std::string message;
};

}  // namespace Hal

#endif
