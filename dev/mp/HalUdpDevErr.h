#ifndef HAL_DEV_HALUDPDEVERR_H
#define HAL_DEV_HALUDPDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A failure of the remote HAL datagram device, with a code (0 for the form
// built from a stream).
class HalUdpDevErr : public DevErr {
public:
    explicit HalUdpDevErr(std::ostringstream& text);
    HalUdpDevErr(const char* text, int code);
    ~HalUdpDevErr() override;
    const char* what() const noexcept override;
    virtual int getCode() const;

private:
    std::string message;
    int code;
};

}  // namespace Hal

#endif
