#ifndef HAL_CORE_CODEDDEVERR_H
#define HAL_CORE_CODEDDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// The failure of a device that names itself in every message: the device's
// prefix, then the text. The form with a code (a daemon's status, a peer's
// result, a reply size) appends it as " (error code:0x..)"; the form built
// from a stream carries code 0.
class CodedDevErr : public DevErr {
public:
    ~CodedDevErr() override;
    const char* what() const noexcept override;
    virtual int getCode() const;

protected:
    CodedDevErr(const char* prefix, std::string const& text);
    CodedDevErr(const char* prefix, std::ostringstream& text);
    CodedDevErr(const char* prefix, const char* text, int code);

private:
    std::string message;
    int code;
};

}  // namespace Hal

#endif
