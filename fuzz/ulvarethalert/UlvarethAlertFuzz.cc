// Fuzz target of the chassis-blade platform service's alert handling:
// arbitrary bytes as one alert datagram. The handling sends nothing to the
// LOP, so no daemon runs; the service's CMOS accessor sits on the simulated
// port bus.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchRoot.h"
#include "base/HwBackend.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "svc/platform/UlvarethPlatformSvc.h"
#include "svc/sensor/lop/LopCpldHlprs.h"

namespace {

struct Services {
    std::string root;
    Hal::Hw::ScopedSimBackend hw;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::UlvarethSeepromDev> seeprom;
    std::unique_ptr<Hal::LopCpldHlprs> cpld;
    std::unique_ptr<Hal::UlvarethPlatformSvc> svc;
    Services() {
        root = HalFuzz::makeScratchRoot("ulvarethalert");
        std::filesystem::create_directories(root + "/var/run");
        ::setenv("HAL_ROOT", root.c_str(), 1);
        lop.reset(new Hal::MkLopCmdDev<1040>());
        seeprom.reset(new Hal::UlvarethSeepromDev(*lop));
        cpld.reset(new Hal::LopCpldHlprs(*lop));
        svc.reset(new Hal::UlvarethPlatformSvc(*lop, *seeprom, *cpld));
    }
};

Services& services() {
    static Services s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    services();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> packet(data, data + size);
    packet.shrink_to_fit();
    services().svc->processPlatformAlert(packet);
    return 0;
}
