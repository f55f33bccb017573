#ifndef HAL_TESTS_TTYLINKS_H
#define HAL_TESTS_TTYLINKS_H

// The entries of "/sys/class/tty" in a fixture root that name a USB serial
// port by where it sits: how the firmware manager finds an ARM board's
// ports.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "fwm/fwm_lib.h"

namespace HalTest {

// The "device" link of "/sys/class/tty/<name>" in the fixture root.
inline void linkTty(FixtureRoot const& root, std::string const& name, std::string const& target) {
    std::string const dir = root.file(std::string(FWM_TTY_CLASS_DIR "/") + name);
    std::filesystem::create_directories(dir);
    ::unlink((dir + "/device").c_str());
    std::filesystem::create_symlink(target, dir + "/device");
}

// The link of a USB tty whose host controller, the PCI function
// `controller`, is its `depth`-th component (behind depth - 6 bridges), on
// USB bus `bus` and hub port `port`:
// "../../../devices/pci0000:00/[bridges/]controller/usbB/B-P/B-P:1.0".
inline std::string usbTtyLink(int depth, std::string const& controller, int bus, int port) {
    std::string link = "../../../devices/pci0000:00/";
    for (int i = 6; i < depth; ++i) {
        link += "0000:00:1e." + std::to_string(i - 6) + "/";
    }
    std::string const dev = std::to_string(bus) + "-" + std::to_string(port);
    return link + controller + "/usb" + std::to_string(bus) + "/" + dev + "/" + dev + ":1.0";
}

}  // namespace HalTest

#endif
