/*
 * Maps offsets in a secure-memory chip's system and application areas to a zone, a one-byte
 * address within it and a one-byte length, and refuses any range that leaves its zone.
 */
#include "svc/sys/CryptNvArea.h"

namespace Hal {
namespace CryptNvArea {

namespace {

int64_t zoneBytes(ChipInfo const& chip) {
    return int64_t(chip.zonePages) * chip.pageSize;
}

bool spotIn(ChipInfo const& chip, int zone, int64_t address, int length, Spot& spot) {
    int64_t const bytes = zoneBytes(chip);
    // With 64-byte zones, offset 60 and length 10 end at 70 > 64 and are refused; addresses or
    // lengths above 0xFF are refused too.
    if (length < 0 || length > 0xFF || address < 0 || address > 0xFF || address + length > bytes ||
        zone >= chip.numZones) {
        return false;
    }
    spot.zone = zone;
    spot.address = static_cast<uint8_t>(address);
    spot.length = static_cast<uint8_t>(length);
    return true;
}

}  // namespace

uint32_t appCapacity(ChipInfo const& chip) {
    int64_t zones = chip.numZones - 1;
    return zones > 0 ? static_cast<uint32_t>(zoneBytes(chip) * zones) : 0;
}

bool appSpot(ChipInfo const& chip, int offset, int length, Spot& spot) {
    int64_t const bytes = zoneBytes(chip);
    if (offset < 0 || bytes <= 0) {
        return false;
    }
    // With 64-byte zones, offset 100 lands in zone 100/64 + 1 = 2 at address 36; the +1 skips
    // system zone 0.
    return spotIn(chip, static_cast<int>(offset / bytes + 1), offset % bytes, length, spot);
}

bool sysSpot(ChipInfo const& chip, int offset, int length, Spot& spot) {
    return offset >= 0 && spotIn(chip, 0, offset, length, spot);
}

}  // namespace CryptNvArea
}  // namespace Hal
