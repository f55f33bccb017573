/*
 * Stores the rate code for StoredBaudConSvc in a board port. prepare raises the I/O privilege
 * level on every call, and the code is then read or written at port 0x5E3 directly, with no index
 * step.
 */
#include "svc/con/PwConSvc.h"

#include <mutex>

namespace Hal {

namespace {

unsigned int const kBaudPort = 0x5E3;

CmosBaud::Row const kRows[] = {
    {BAUD_9600, 0x00},
    {BAUD_19200, 0x01},
    {BAUD_57600, 0x03},
    {BAUD_115200, 0x04},
};

}  // namespace

PwConSvc::PwConSvc() : StoredBaudConSvc("PwConSvc", kRows, sizeof kRows / sizeof kRows[0]) {}

PwConSvc::~PwConSvc() = default;

void PwConSvc::prepare() {
    // A nonzero return means the raised I/O level was refused.
    if (cmos.ioPl(3) != 0) {
        throw CMOSIoErr();
    }
}

uint8_t PwConSvc::stored() {
    std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
    return cmos.inByte(kBaudPort);
}

void PwConSvc::store(uint8_t code) {
    if (cmos.inByte(kBaudPort) != code) {
        cmos.outByte(code, kBaudPort);
    }
}

}  // namespace Hal
