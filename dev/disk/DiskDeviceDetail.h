#ifndef HAL_DEV_DISKDEVICEDETAIL_H
#define HAL_DEV_DISKDEVICEDETAIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "dev/disk/DiskInfo.h"

namespace Hal {

// The SMART attribute table as a disk returns it, decoded field by field.
struct _AtaSmartValues {
    static const unsigned kEntries = 30;
    struct Entry {
        uint8_t id = 0;  // 0: empty entry
        uint16_t flags = 0;
        uint8_t current = 0;
        uint8_t worst = 0;
        uint64_t raw = 0;  // 48 bits
    };
    uint16_t revision = 0;
    Entry entries[kEntries];

    // From the 512-byte data sector of SMART READ DATA.
    static _AtaSmartValues decode(unsigned char const* sector);
};

// One open disk node and the ATA commands the inventory sends it.
class DiskDeviceDetail {
public:
    // The command codes hdDiskGetData takes.
    enum { kIdentify = 0xEC, kSmartValues = 0xD0, kSmartThresholds = 0xD1 };

    // Opens `path` (a system path, re-rooted in tests) read-only; throws
    // DiskInfoOpenErr when it cannot.
    explicit DiskDeviceDetail(std::string const& path);
    ~DiskDeviceDetail();
    DiskDeviceDetail(DiskDeviceDetail const&) = delete;
    DiskDeviceDetail& operator=(DiskDeviceDetail const&) = delete;

    // Sends `command` (one of the three above) with the data sector landing
    // at offset 4 of `buf`, which must hold at least 516 bytes. 0 on
    // success; -1 when the command failed, is unknown or `buf` is too small.
    int hdDiskGetData(std::vector<unsigned char>& buf, int command);

    // Model and serial number from IDENTIFY DEVICE, blanks and tabs trimmed.
    void getDetailsAta(std::string& model, std::string& serial);

    // Power-on hours and the two wear-out attributes. False, with the three
    // outputs untouched, when the disk lacks either wear-out attribute
    // (a rotating disk); throws DiskInfoIoErr when a command fails or the
    // disk has no power-on hours.
    bool getDetailsSsd(uint64_t& powerOnHours, DiskInfo::WearoutInfo& wearIndicator,
                       DiskInfo::WearoutInfo& availableSpace);

    // Index of the first entry with `attribute` in `values`, -1 when none
    // (or `values` is null).
    int findSmartAttribute(_AtaSmartValues const* values, int attribute);

private:
    int fd_;
};

}  // namespace Hal

#endif
