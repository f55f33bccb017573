#ifndef HAL_DEV_HALUDPDEVERR_H
#define HAL_DEV_HALUDPDEVERR_H

#include <sstream>
#include <string>

#include "core/CodedDevErr.h"

namespace Hal {

// A failure of the remote HAL datagram device, with a code (0 for the form
// built from a stream).
class HalUdpDevErr : public CodedDevErr {
public:
    explicit HalUdpDevErr(std::ostringstream& text) : CodedDevErr("HalUdpDev: ", text) {}
    HalUdpDevErr(const char* text, int code) : CodedDevErr("HalUdpDev: ", text, code) {}
};

}  // namespace Hal

#endif
