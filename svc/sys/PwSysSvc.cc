#include "svc/sys/PwSysSvc.h"

#include <mutex>

#include "core/LogDev.h"

namespace Hal {

namespace {

char const kSite[] = "svc/sys/PwSysSvc";

unsigned int const kModePort = 0x5E1;
unsigned int const kEnablePort = 0x5E4;
// On: enable 0, mode 8; off: enable 1, mode 6.
unsigned char const kModeOn = 8;
unsigned char const kModeOff = 6;

}  // namespace

PwSysSvc::PwSysSvc() : cmos() {}

PwSysSvc::~PwSysSvc() = default;

// The flag is the pair of ports: both are read or written under the port
// users' lock, so that one request never sees or leaves half of another's.
bool PwSysSvc::isNetBootSet() {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    if (cmos.ioPl(3) != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true)
            << "Portwell get netboot - no permission to read I/O space" << std::endl;
        return false;
    }
    return cmos.inByte(kModePort) == kModeOn && cmos.inByte(kEnablePort) == 0;
}

void PwSysSvc::setNetBoot(bool on) {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    if (cmos.ioPl(3) != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true)
            << "Portwell netboot clear - no permission to write I/O space" << std::endl;
        return;
    }
    cmos.outByte(on ? 0 : 1, kEnablePort);
    cmos.outByte(on ? kModeOn : kModeOff, kModePort);
}

}  // namespace Hal
