#ifndef HAL_DEV_DISKINFO_H
#define HAL_DEV_DISKINFO_H

#include <cstdint>
#include <string>

namespace Hal {

// The disk inventory.
class DiskInfo {
public:
    // One disk. Wear and space readings are (current, worst, threshold) and
    // read 100, 100, 0 until the disk's wear data has been read.
    struct Shelf {
        uint32_t bay = 0;
        std::string shelf;
        std::string device;
        std::string model;
        std::string serial;
        uint8_t ssdDataRead = 0;
        uint64_t powerOnHours = 0;
        uint8_t wearCurrent = 100;
        uint8_t wearWorst = 100;
        uint8_t wearThreshold = 0;
        uint8_t spaceCurrent = 100;
        uint8_t spaceWorst = 100;
        uint8_t spaceThreshold = 0;
    };
};

}  // namespace Hal

#endif
