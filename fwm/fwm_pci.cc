// The kernel's PCI device list, as the firmware manager looks up its FPGAs.
#include <cstring>

#include "fwm/fwm_internal.h"

namespace {

// Lines of the list are read through a buffer of this size.
const int kLineBuffer = 2048;

// Walks the list and calls `each` with every record until it returns false;
// a line that is not a record ends the walk.
template <typename F>
void walkDevices(char const* routine, F each) {
    std::FILE* in = Hal::Fwm::openRooted(FWM_PCI_DEVICES_PATH, "r");
    if (in == nullptr) {
        return;
    }
    char line[kLineBuffer];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        FWM_PCI_DEV_T rec;
        if (!Hal::Fwm::parsePciLine(line, rec)) {
            FWM_FAULT_AS(FWM_LOG_ERR, routine, "Error reading %s: invalid scanf count.", FWM_PCI_DEVICES_PATH);
            break;
        }
        if (!each(rec)) {
            break;
        }
    }
    std::fclose(in);
}

}  // namespace

namespace Hal {
namespace Fwm {

bool parsePciLine(char const* line, FWM_PCI_DEV_T& rec) {
    unsigned bus = 0, devfn = 0;
    unsigned short vendor = 0, device = 0;
    // The kernel prints base addresses and sizes 64 bits wide; each is read
    // whole and keeps its low 32 bits.
    unsigned long long v[15];
    int const got = std::sscanf(line,
                                "%02x%02x\t%04hx%04hx\t%llx\t%llx\t%llx\t%llx\t%llx\t%llx\t%llx\t%llx\t%llx\t%llx\t%"
                                "llx\t%llx\t%llx\t%llx\t%llx",
                                &bus, &devfn, &vendor, &device, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14]);
    if (got != 19) {
        return false;
    }
    rec.bus = static_cast<uint16_t>(bus);
    rec.devfn = static_cast<uint16_t>(devfn);
    rec.vendor = vendor;
    rec.device = device;
    rec.irq = static_cast<uint32_t>(v[0]);
    for (int i = 0; i < 6; ++i) {
        rec.base[i] = static_cast<uint32_t>(v[1 + i]);
        rec.size[i] = static_cast<uint32_t>(v[8 + i]);
    }
    rec.rom_base = static_cast<uint32_t>(v[7]);
    rec.rom_size = static_cast<uint32_t>(v[14]);
    return true;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

int get_pci_dev(int instance, uint16_t vendor, uint16_t device, FWM_PCI_DEV_T* out) {
    int seen = 0;
    int found = 0;
    walkDevices(__func__, [&](FWM_PCI_DEV_T const& rec) {
        if (rec.vendor != vendor || rec.device != device || ++seen != instance) {
            return true;
        }
        if (out != nullptr) {
            *out = rec;
        }
        found = 1;
        return false;
    });
    return found;
}

int get_dev_count(uint16_t vendor, uint16_t device) {
    int count = 0;
    walkDevices(__func__, [&](FWM_PCI_DEV_T const& rec) {
        if (rec.vendor == vendor && rec.device == device) {
            ++count;
        }
        return true;
    });
    return count;
}

}  // extern "C"
