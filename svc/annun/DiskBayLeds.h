#ifndef HAL_SVC_ANNUN_DISKBAYLEDS_H
#define HAL_SVC_ANNUN_DISKBAYLEDS_H

#include <cstdint>

namespace Hal {

// The bits of one LED in a disk bay's byte of a disk-LED register.
struct DiskLedBits {
    uint8_t mask;      // the LED's bits, cleared first
    uint8_t blink;     // written when blinking, whatever `on` says
    uint8_t on;        // written when only on
    uint8_t onClears;  // other bits cleared with the on pattern
};

// One bay's byte (`value`, low 8 bits) with LED `led` (activity, locate,
// fault) set from `table`; an LED beyond the table leaves it as it was.
inline void applyDiskLed(const DiskLedBits (&table)[3], unsigned led, bool on, bool blink, unsigned& value) {
    if (led >= 3) {
        return;
    }
    const DiskLedBits& b = table[led];
    value &= ~static_cast<unsigned>(b.mask);
    if (blink) {
        value |= b.blink;
    } else if (on) {
        value &= ~static_cast<unsigned>(b.onClears);
        value |= b.on;
    }
}

}  // namespace Hal

#endif
