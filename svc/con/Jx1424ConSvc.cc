#include "svc/con/Jx1424ConSvc.h"

#include <mutex>

#include "core/SvcErr.h"
#include "svc/con/CmosBaud.h"

namespace Hal {

namespace {

CmosBaud::Row const kRows[] = {
    {BAUD_9600, 0x75},
    {BAUD_19200, 0x76},
    {BAUD_57600, 0x77},
    {BAUD_115200, 0x78},
};
std::size_t const kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

Jx1424ConSvc::Jx1424ConSvc() : baudLock("Jx1424ConSvc") {}

Jx1424ConSvc::~Jx1424ConSvc() = default;

void Jx1424ConSvc::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(baudLock);
    // Refused before the tty moves, so that tty and BIOS never disagree.
    uint8_t value = 0;
    if (!CmosBaud::valueOf(kRows, kRowCount, baud, value)) {
        throw BadParmSvcErr("virtual void Hal::Jx1424ConSvc::setBaud(Hal::BAUD)");
    }
    HostConSvc::setBaud(baud);
    CmosBaud::smiStore(cmos, value);
}

BAUD Jx1424ConSvc::getBaud() {
    BAUD baud = BAUD_NONE;
    if (!CmosBaud::baudOf(kRows, kRowCount, CmosBaud::smiStored(cmos), baud)) {
        throw BadParmSvcErr("virtual Hal::BAUD Hal::Jx1424ConSvc::getBaud()");
    }
    return baud;
}

}  // namespace Hal
