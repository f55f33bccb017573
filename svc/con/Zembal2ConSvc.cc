/*
 * Reads and writes the console rate code kept in one CMOS byte, under the CMOS device lock;
 * StoredBaudConSvc maps codes to rates through kRows.
 */
#include "svc/con/Zembal2ConSvc.h"

#include <mutex>

namespace Hal {

namespace {

uint8_t const kIndex = 0x8C;
unsigned int const kIndexPort = 0x72;
unsigned int const kDataPort = 0x73;
uint8_t const kField = 0x0F;

CmosBaud::Row const kRows[] = {
    {BAUD_9600, 0x7},
    {BAUD_19200, 0x8},
    {BAUD_57600, 0xB},
    {BAUD_115200, 0xC},
};

}  // namespace

Zembal2ConSvc::Zembal2ConSvc() : StoredBaudConSvc("Zembal2ConSvc", kRows, sizeof kRows / sizeof kRows[0]) {}

Zembal2ConSvc::~Zembal2ConSvc() = default;

uint8_t Zembal2ConSvc::stored() {
    std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
    cmos.outByte(kIndex, kIndexPort);
    return static_cast<uint8_t>(cmos.inByte(kDataPort) & kField);
}

void Zembal2ConSvc::store(uint8_t code) {
    std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
    cmos.outByte(kIndex, kIndexPort);
    uint8_t byte = cmos.inByte(kDataPort);
    // Read-modify-write: a byte of 0xA5 with code 0xC gives 0xAC, so the high four bits survive
    // and a code above 0xF cannot spill into them.
    byte = static_cast<uint8_t>((byte & ~kField) | (code & kField));
    cmos.outByte(kIndex, kIndexPort);
    cmos.outByte(byte, kDataPort);
}

}  // namespace Hal
