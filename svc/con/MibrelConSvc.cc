#include "svc/con/MibrelConSvc.h"

#include <mutex>

#include "core/SvcErr.h"
#include "svc/con/CmosBaud.h"

namespace Hal {

namespace {

// Location 0x50 with bit 7, the NMI mask, set.
uint8_t const kIndex = 0xD0;
unsigned int const kIndexPort = 0x70;
unsigned int const kDataPort = 0x71;

CmosBaud::Row const kRows[] = {
    {BAUD_9600, 3},
    {BAUD_19200, 4},
    {BAUD_57600, 6},
    {BAUD_115200, 7},
};
std::size_t const kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

MibrelConSvc::MibrelConSvc() : baudLock("MibrelConSvc") {}

MibrelConSvc::~MibrelConSvc() = default;

void MibrelConSvc::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(baudLock);
    // Refused before the tty moves, so that tty and BIOS never disagree.
    uint8_t value = 0;
    if (!CmosBaud::valueOf(kRows, kRowCount, baud, value)) {
        throw BadParmSvcErr("virtual void Hal::MibrelConSvc::setBaud(Hal::BAUD)");
    }
    HostConSvc::setBaud(baud);
    std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
    cmos.outByte(kIndex, kIndexPort);
    cmos.outByte(value, kDataPort);
}

BAUD MibrelConSvc::getBaud() {
    uint8_t value = 0;
    {
        std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
        cmos.outByte(kIndex, kIndexPort);
        value = cmos.inByte(kDataPort);
    }
    BAUD baud = BAUD_NONE;
    if (!CmosBaud::baudOf(kRows, kRowCount, value, baud)) {
        throw BadParmSvcErr("virtual Hal::BAUD Hal::MibrelConSvc::getBaud()");
    }
    return baud;
}

}  // namespace Hal
