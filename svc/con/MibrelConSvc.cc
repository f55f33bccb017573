/*
 * Stores the rate code for StoredBaudConSvc through an index and data port pair. Each access holds
 * CMOSDev::lock_ so that no other CMOS user can move the index between the two port operations.
 */
#include "svc/con/MibrelConSvc.h"

#include <mutex>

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

}  // namespace

MibrelConSvc::MibrelConSvc() : StoredBaudConSvc("MibrelConSvc", kRows, sizeof kRows / sizeof kRows[0]) {}

MibrelConSvc::~MibrelConSvc() = default;

uint8_t MibrelConSvc::stored() {
    std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
    cmos.outByte(kIndex, kIndexPort);
    return cmos.inByte(kDataPort);
}

void MibrelConSvc::store(uint8_t code) {
    std::lock_guard<DevMutex> cmosLock(CMOSDev::lock_);
    cmos.outByte(kIndex, kIndexPort);
    cmos.outByte(code, kDataPort);
}

}  // namespace Hal
