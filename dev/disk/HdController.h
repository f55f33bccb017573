#ifndef HAL_DEV_HDCONTROLLER_H
#define HAL_DEV_HDCONTROLLER_H

#include <array>
#include <memory>
#include <string>

#include "dev/disk/LedController.h"

namespace Hal {

// The three LEDs of one disk, driven through the LED attribute of the SCSI
// host of the disk's SATA port.
class HdController {
public:
    // Disk `disk` sits on the port `disk` hosts after the controller's first
    // host with a disk. Throws SgpioHdLedNoHostErr when the controller lists
    // no host.
    explicit HdController(int disk);
    HdController(HdController const&) = delete;
    HdController& operator=(HdController const&) = delete;

    // LED 0 to 2; throws std::out_of_range for any other.
    LedController& led(int index) { return *leds_.at(static_cast<size_t>(index)); }
    // The LED attribute written (a system path).
    std::string const& device() const { return device_; }

private:
    std::string device_;  // before the LEDs, which point at it
    std::array<std::unique_ptr<LedController>, 3> leds_;
};

}  // namespace Hal

#endif
