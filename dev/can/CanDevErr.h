#ifndef HAL_DEV_CANDEVERR_H
#define HAL_DEV_CANDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A failure of the CAN PIC command device; the code is a reply size, a
// daemon status or the like where the failure carries one, else 0.
class CanDevErr : public DevErr {
public:
    explicit CanDevErr(std::ostringstream& text);
    CanDevErr(const char* text, int code);
    ~CanDevErr() override;
    const char* what() const noexcept override;
    virtual int getCode() const;

private:
    std::string message;
    int code;
};

}  // namespace Hal

#endif
