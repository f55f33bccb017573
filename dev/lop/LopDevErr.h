#ifndef HAL_DEV_LOPDEVERR_H
#define HAL_DEV_LOPDEVERR_H

#include <sstream>
#include <string>

#include "core/CodedDevErr.h"

namespace Hal {

// A failure of the LOP command device; the code is the LOP's own result
// where the failure carries one, else 0.
class LopDevErr : public CodedDevErr {
public:
    explicit LopDevErr(std::ostringstream& text) : CodedDevErr("LopDev: ", text) {}
    LopDevErr(const char* text, int code) : CodedDevErr("LopDev: ", text, code) {}
};

}  // namespace Hal

#endif
