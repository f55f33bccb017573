#ifndef HAL_DEV_BIOSERR_H
#define HAL_DEV_BIOSERR_H

#include "core/DevErr.h"

namespace Hal {

class BiosErr : public DevErr {
public:
    ~BiosErr() override = default;
    const char* what() const noexcept override { return "BIOS General Failure"; }
};

// "/dev/mem" cannot be opened.
class BiosRdErr : public DevIOErr {
public:
    ~BiosRdErr() override = default;
    const char* what() const noexcept override { return "BIOS Read Failure"; }
};

// The BIOS area, or the range of the project tag, cannot be mapped.
class BiosMapErr : public DevIOErr {
public:
    ~BiosMapErr() override = default;
    const char* what() const noexcept override { return "BIOS MMap Failure"; }
};

class BiosWrErr : public DevIOErr {
public:
    ~BiosWrErr() override = default;
    const char* what() const noexcept override { return "BIOS Write Failure"; }
};

class BiosDetectErr : public DevOpenErr {
public:
    ~BiosDetectErr() override = default;
    const char* what() const noexcept override { return "BIOS Detect Failure"; }
};

}  // namespace Hal

#endif
