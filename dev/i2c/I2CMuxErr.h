#ifndef HAL_DEV_I2CMUXERR_H
#define HAL_DEV_I2CMUXERR_H

#include "core/DevErr.h"

namespace Hal {

// Selecting the multiplexer, or the device behind it again, failed.
class I2CMuxAddrErr : public DevErr {
public:
    char const* what() const noexcept override { return "Mux error setting slave address"; }
};

// The multiplexer refused its control byte three times.
class I2CMuxWrErr : public DevErr {
public:
    char const* what() const noexcept override { return "Mux write failure"; }
};

// Reserved: no operation raises it.
class I2CMuxRdErr : public DevErr {
public:
    char const* what() const noexcept override { return "Mux read failure"; }
};

// Reserved: no operation raises it.
class I2CMuxChErr : public DevErr {
public:
    char const* what() const noexcept override { return "Mux invalid channel"; }
};

}  // namespace Hal

#endif
