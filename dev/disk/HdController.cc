/*
 * Derives one disk's LED attribute path from the first SCSI host with a disk, then creates three
 * LedControllers that all point at that stored path.
 */
#include "dev/disk/HdController.h"

#include <new>

#include "core/LogDev.h"
#include "dev/disk/SgpioHdLed.h"

namespace Hal {

HdController::HdController(int disk) {
    // Written in full: a single digit cannot name hosts from 10 up.
    int host = findHdBase() + disk;
    device_ = std::string(kScsiHostDirPrefix) + std::to_string(host) + "/" + kLedAttribute;
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, "HdController", __LINE__, true)
            << "HdController(): device_ " << device_ << std::endl;
    }
    for (size_t i = 0; i < leds_.size(); ++i) {
        leds_[i].reset(new (std::nothrow) LedController(&device_, static_cast<int>(i)));
        // Throwing here destroys leds_, which frees the LEDs already made.
        if (!leds_[i]) {
            throw SgpioHdLedMemoryErr();
        }
    }
}

}  // namespace Hal
