#ifndef HAL_DEV_CANDEVERR_H
#define HAL_DEV_CANDEVERR_H

#include <sstream>
#include <string>

#include "core/CodedDevErr.h"

namespace Hal {

// A failure of the CAN PIC command device; the code is a reply size, a
// daemon status or the like where the failure carries one, else 0.
class CanDevErr : public CodedDevErr {
public:
    explicit CanDevErr(std::ostringstream& text) : CodedDevErr("CanPicDev: ", text) {}
    CanDevErr(const char* text, int code) : CodedDevErr("CanPicDev: ", text, code) {}
};

}  // namespace Hal

#endif
