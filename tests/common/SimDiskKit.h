#ifndef HAL_TESTS_SIMDISKKIT_H
#define HAL_TESTS_SIMDISKKIT_H

// Disks in the bays of the disk controller at 0000:01:0f.0 (the M637's), on
// a fixture root and the simulated backend: each one's sysfs entry under a
// SCSI host of the controller, and its node answering drive commands.

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimDrive.h"

namespace HalTest {

// sdX (`letter`) under SCSI host `host` of the controller, with the SMART
// attributes `attrs`.
inline void addBayDisk(TempDir const& root, Hal::Hw::SimBackend& sim, char letter, int host,
                       std::string const& serial, std::vector<Hal::Hw::SimDrive::Attr> const& attrs) {
    std::string h = std::to_string(host);
    std::filesystem::path dir = root.file(std::string("/sys/block/sd") + letter);
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(
        "../../devices/pci0000:00/0000:01:0f.0/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0",
        dir / "device");
    std::string node = std::string("/dev/sd") + letter;
    root.write(node, "");
    sim.drives().addDisk(root.file(node), "Model " + std::string(1, letter), serial, attrs);
}

// A solid-state disk's attributes: power-on hours (9), available space (232,
// at 99) and the media wear indicator (233).
inline std::vector<Hal::Hw::SimDrive::Attr> ssdAttrs(uint64_t hours, uint8_t wear) {
    return {{9, 0x32, 100, 100, hours}, {232, 0x33, 99, 99, 0}, {233, 0x32, wear, wear, 0}};
}

}  // namespace HalTest

#endif
