/*
 * Helpers shared by the stores that fill the system-information record, either field by field or
 * from one raw image.
 */
#include "svc/store/SysInfoHlprs.h"

#include <algorithm>
#include <cstring>

namespace Hal {

void putSysInfoText(char* field, std::size_t width, const std::string& text) {
    if (width == 0) {
        return;
    }
    std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

ssize_t sysInfoFromImage(const ByteStream& image, long long got, StoreSvc::_appliance_sysinfo_t& info) {
    // Example: got = 338 with a 300-byte image still returns 0.
    if (got != static_cast<long long>(sizeof info) || image.size() != sizeof info) {
        return 0;
    }
    std::memcpy(&info, image.data(), sizeof info);
    return sizeof info;
}

}  // namespace Hal
