#ifndef HAL_DEV_SASKELSEEPROMDEVERR_H
#define HAL_DEV_SASKELSEEPROMDEVERR_H

#include <sstream>
#include <string>

#include "core/CodedDevErr.h"

namespace Hal {

// A SEEPROM object that could not be read through the LOP.
class SaskelSeepromDevErr : public CodedDevErr {
public:
    explicit SaskelSeepromDevErr(std::string const& text) : CodedDevErr("SaskelSeepromDev: ", text) {}
    explicit SaskelSeepromDevErr(std::ostringstream& text) : CodedDevErr("SaskelSeepromDev: ", text) {}
};

}  // namespace Hal

#endif
