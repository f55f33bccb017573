#ifndef HAL_DEV_SMBIOSERR_H
#define HAL_DEV_SMBIOSERR_H

#include "core/DevErr.h"

namespace Hal {

class SMBiosErr : public DevErr {
public:
    ~SMBiosErr() override = default;
    const char* what() const noexcept override { return "SMBIOS General Failure"; }
};

// "/dev/mem" cannot be opened, or an index entry reaches past the table.
class SMBiosRdErr : public DevIOErr {
public:
    ~SMBiosRdErr() override = default;
    const char* what() const noexcept override { return "SMBIOS Read Failure"; }
};

// The BIOS area or the structure table cannot be mapped.
class SMBiosMapErr : public DevIOErr {
public:
    ~SMBiosMapErr() override = default;
    const char* what() const noexcept override { return "SMBIOS MMap Failure"; }
};

// No entry-point anchor is left in the BIOS area.
class SMBiosDetectErr : public DevOpenErr {
public:
    ~SMBiosDetectErr() override = default;
    const char* what() const noexcept override { return "SMBIOS Detect Failure"; }
};

}  // namespace Hal

#endif
