#ifndef HAL_DEV_LUMOCTLCLNTDEVERR_H
#define HAL_DEV_LUMOCTLCLNTDEVERR_H

#include <sstream>
#include <string>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/CodedDevErr.h"

namespace Hal {

// A failure of the management processor client, with a code (0 for the form
// built from a stream). Nothing in the library raises it; users may.
class LumoctlClntDevErr : public CodedDevErr {
public:
    explicit LumoctlClntDevErr(std::ostringstream& text) : CodedDevErr("LumoctlClntDev: ", text) {}
    LumoctlClntDevErr(const char* text, int code) : CodedDevErr("LumoctlClntDev: ", text, code) {}
};

extern char const lumoClntDev[];
extern char const lumoClntDevBadParm[];

// An interface name with no management port on a port-addressed call.
typedef BasicErr<lumoClntDev, lumoClntDevBadParm, DevErr, ErrFormatter> LumoClntDevBadParmErr;

}  // namespace Hal

#endif
