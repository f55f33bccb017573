#ifndef HAL_SVC_SYS_CRYPTNVAREA_H
#define HAL_SVC_SYS_CRYPTNVAREA_H

#include <cstdint>
#include <vector>

#include "dev/crypt/CryptSpec.h"

namespace Hal {

// The non-volatile areas kept in the user zones of a secure-memory chip:
// zone 0 holds the system data, zones 1 to the last the application data,
// one after the other. A zone command carries the address within the zone
// in one byte (the high byte 0) and the length in one byte.
namespace CryptNvArea {

// Where a transfer lies on the chip.
struct Spot {
    int zone;
    uint8_t address;
    uint8_t length;
};

// Bytes of the application area: all zones but the system zone.
uint32_t appCapacity(ChipInfo const& chip);

// The spot of `length` bytes at `offset` of the application area, or of the
// system zone. False when the bytes are not all in one zone (a negative
// offset or length, a range past its zone or past the last zone) or the
// address within the zone does not fit its byte: such a transfer would
// reach other bytes than those asked for.
bool appSpot(ChipInfo const& chip, int offset, int length, Spot& spot);
bool sysSpot(ChipInfo const& chip, int offset, int length, Spot& spot);

// The transfers, on a chip device of either kind (the caller serialises).
template <class Chip>
void read(Chip& chip, Spot const& spot, std::vector<uint8_t>& data) {
    ZoneInfo zone;
    chip.selectZone(spot.zone, zone);
    chip.readZone(data, 0, spot.address, spot.length);
}

template <class Chip>
void write(Chip& chip, Spot const& spot, std::vector<uint8_t>& data) {
    ZoneInfo zone;
    chip.selectZone(spot.zone, zone);
    chip.writeZone(data, 0, spot.address, spot.length);
}

}  // namespace CryptNvArea

}  // namespace Hal

#endif
