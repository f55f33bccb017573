// Fuzz target of the lights-out sensor service's alert handling: arbitrary
// bytes as a pushed alert. Byte 0 chooses the caller's local-only flag (bit 0)
// and a service without a slot or in slot 12 (bit 1); the rest is the packet.
// No LOP daemon runs, so the read-back after an accepted alert fails with the
// socket's error, which the host would see too.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchRoot.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "dev/sock/TrelldClientSockErr.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"

namespace {

class SlotSvc : public Hal::GalmuthSensSvc {
public:
    SlotSvc(Hal::LopCmdDev& lop, Hal::SaskelSeepromDev& seeprom, uint16_t slot)
        : GalmuthSensSvc(lop, seeprom) {
        slotId = slot;
        initSensorObjs();
    }
    std::size_t size() const { return objs.size(); }
};

struct Services {
    std::string root;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::SaskelSeepromDev> seeprom;
    std::unique_ptr<SlotSvc> box;
    std::unique_ptr<SlotSvc> blade;
    Services() {
        root = HalFuzz::makeScratchRoot("lopsensalert");
        std::filesystem::create_directories(root + "/var/run");
        ::setenv("HAL_ROOT", root.c_str(), 1);
        lop.reset(new Hal::MkLopCmdDev<1040>());
        seeprom.reset(new Hal::SaskelSeepromDev(*lop));
        box.reset(new SlotSvc(*lop, *seeprom, 0));
        blade.reset(new SlotSvc(*lop, *seeprom, 12));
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
    if (size < 1) {
        return 0;
    }
    SlotSvc& svc = (data[0] & 2) != 0 ? *services().blade : *services().box;
    std::vector<unsigned char> packet(data + 1, data + size);
    std::string msg = "unchanged";
    bool accepted = false;
    try {
        accepted = svc.processSensorAlert(packet, (data[0] & 1) != 0, msg);
    } catch (const TrelldClientSockErr&) {
    }
    // Packets too short for a header or a record are refused.
    if (accepted && packet.size() < 18 + 5) {
        std::abort();
    }
    if (svc.size() != 230) {
        std::abort();
    }
    // The fan tray's presence is whatever the last alert said; start over.
    services().lop->zrqPresent.store(1);
    services().lop->zrqRemoved.store(0);
    return 0;
}
