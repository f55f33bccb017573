#ifndef HAL_SVC_SYS_K657SYSSVC_H
#define HAL_SVC_SYS_K657SYSSVC_H

#include "core/BasicErr.h"
#include "core/DevMutex.h"
#include "svc/sys/GrubSysSvc.h"

namespace Hal {

extern char const k657Sys[];      // "K657Sys"
extern char const k657SysOpen[];  // "failed to read lxbios debug_level setting"
extern char const k657SysIo[];    // "failed to write debug_level setting"

// The BIOS tool could not be started to read the debug level.
typedef BasicErr<k657Sys, k657SysOpen, DevOpenErr, ErrFormatter> K657SysOpenErr;
// The BIOS tool failed to change it.
typedef BasicErr<k657Sys, k657SysIo, DevIOErr, ErrFormatter> K657SysIoErr;

// The K657 chassis blades: quiet boot is the boot loader's quiet mode and,
// in the BIOS, the console's debug level (Notice quiet, Debug verbose), read
// and written with the lxbios tool. No network-boot setting. A change holds
// the class lock across the boot loader, the BIOS read and the BIOS write.
class K657SysSvc : public GrubSysSvc {
public:
    K657SysSvc() = default;
    ~K657SysSvc() override;

    void setNetBoot(bool on) override;
    bool isNetBootSet() override;
    // The boot loader first; the BIOS only when its level differs.
    void setQuietBoot(bool on) override;
    // The boot loader's answer; the BIOS is not asked.
    bool isQuietBootSet() override;

    // Whether the BIOS's debug level is Notice, from the first line that
    // "lxbios -r debug_level" prints (no line: false). Throws K657SysOpenErr
    // when the tool cannot be started.
    bool quietLxBiosGet();

    static DevMutex lock_;
};

}  // namespace Hal

#endif
