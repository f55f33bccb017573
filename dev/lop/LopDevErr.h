#ifndef HAL_DEV_LOPDEVERR_H
#define HAL_DEV_LOPDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A failure of the LOP command device; the code is the LOP's own result
// where the failure carries one, else 0.
class LopDevErr : public DevErr {
public:
    explicit LopDevErr(std::ostringstream& text);
    LopDevErr(const char* text, int code);
    ~LopDevErr() override;
    const char* what() const noexcept override;
    virtual int getCode() const;

private:
    std::string message;
    int code;
};

}  // namespace Hal

#endif
