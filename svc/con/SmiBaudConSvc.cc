/*
 * Binds StoredBaudConSvc to the SMI mailbox: the table holds the storing command codes, and stored
 * and store pass cmos to the CmosBaud transactions.
 */
#include "svc/con/SmiBaudConSvc.h"

namespace Hal {

namespace {

CmosBaud::Row const kSmiRows[] = {
    {BAUD_9600, 0x75},
    {BAUD_19200, 0x76},
    {BAUD_57600, 0x77},
    {BAUD_115200, 0x78},
};

}  // namespace

SmiBaudConSvc::SmiBaudConSvc(char const* cls)
    : StoredBaudConSvc(cls, kSmiRows, sizeof kSmiRows / sizeof kSmiRows[0]) {}

SmiBaudConSvc::~SmiBaudConSvc() = default;

uint8_t SmiBaudConSvc::stored() {
    return CmosBaud::smiStored(cmos);
}

void SmiBaudConSvc::store(uint8_t code) {
    CmosBaud::smiStore(cmos, code);
}

}  // namespace Hal
