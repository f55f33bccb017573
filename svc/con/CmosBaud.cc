/*
 * Helpers shared by the stored-rate consoles: linear lookups between rate codes and a platform's
 * firmware bytes, and the SMI fetch and store exchange, run as one transaction under
 * CMOSDev::lock_.
 */
#include "svc/con/CmosBaud.h"

#include <mutex>

namespace Hal {
namespace CmosBaud {

namespace {

unsigned int const kSmiPort = 0xB2;
uint8_t const kSmiFetch = 0x7A;
unsigned int const kMailboxIndexPort = 0x72;
unsigned int const kMailboxDataPort = 0x73;
uint8_t const kMailbox = 0x60;

// Caller holds the CMOS class lock.
uint8_t fetch(CMOSDev& cmos) {
    // The order is fixed: the SMI command fills the mailbox, then the index selects it, then the
    // data port is read.
    cmos.outByte(kSmiFetch, kSmiPort);
    cmos.outByte(kMailbox, kMailboxIndexPort);
    return cmos.inByte(kMailboxDataPort);
}

}  // namespace

// The first matching row wins, so a duplicate rate yields the earlier byte; with count 0 it
// returns false and leaves value untouched.
bool valueOf(Row const* rows, std::size_t count, BAUD baud, uint8_t& value) {
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].baud == baud) {
            value = rows[i].value;
            return true;
        }
    }
    return false;
}

bool baudOf(Row const* rows, std::size_t count, uint8_t value, BAUD& baud) {
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].value == value) {
            baud = rows[i].baud;
            return true;
        }
    }
    return false;
}

uint8_t smiStored(CMOSDev& cmos) {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    return fetch(cmos);
}

void smiStore(CMOSDev& cmos, uint8_t value) {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    // The fetch doubles as the comparison, so a code that is already stored issues no storing
    // command.
    if (fetch(cmos) != value) {
        cmos.outByte(value, kSmiPort);
    }
}

}  // namespace CmosBaud
}  // namespace Hal
