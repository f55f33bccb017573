/*
 * Formats PciDevInfo records for plain streams and log streams, in hex.
 */
#include "dev/pci/PciDevInfo.h"

#include <ios>

namespace Hal {

std::ostream& operator<<(std::ostream& os, const PciDevInfo& dev) {
    // The flags are restored so the caller's stream is not left in hex mode.
    std::ios_base::fmtflags saved = os.flags();
    os << std::hex << "devclass(" << dev.devclass << "):bus(" << dev.bus << "):slot(" << dev.slot << "):func("
       << dev.func << "):vendor(" << dev.vendor << "):devid(" << dev.devid << "):rev(" << dev.rev
       << "):devindex(" << static_cast<unsigned>(dev.devindex) << ")owner(" << dev.owner << ")flags("
       << dev.flags << ")bandwidth_factor(" << dev.bandwidth_factor << ")";
    os.flags(saved);
    return os;
}

LogOstream& operator<<(LogOstream& os, const PciDevInfo& dev) {
    // Without a callback nothing is formatted.
    if (os.callback() != nullptr) {
        static_cast<std::ostream&>(os) << dev;
    }
    return os;
}

}  // namespace Hal
