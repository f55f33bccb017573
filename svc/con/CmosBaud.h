#ifndef HAL_SVC_CON_CMOSBAUD_H
#define HAL_SVC_CON_CMOSBAUD_H

#include <cstddef>
#include <cstdint>

#include "dev/port/CMOSDev.h"
#include "svc/con/BAUD.h"

namespace Hal {
namespace CmosBaud {

// The byte a BIOS keeps for one console rate.
struct Row {
    BAUD baud;
    uint8_t value;
};

// Lookups both ways; false when the table has no row.
bool valueOf(Row const* rows, std::size_t count, BAUD baud, uint8_t& value);
bool baudOf(Row const* rows, std::size_t count, uint8_t value, BAUD& baud);

// The rate code the BIOS keeps behind its SMI handler: command 0x7A puts it
// in mailbox byte 0x60 of the second CMOS bank. Each function is one
// transaction under the CMOS class lock, so that another SMI command cannot
// come between the command and the mailbox read.
uint8_t smiStored(CMOSDev& cmos);
// Issues `value` itself as the storing command, unless it is stored already.
void smiStore(CMOSDev& cmos, uint8_t value);

}  // namespace CmosBaud
}  // namespace Hal

#endif
