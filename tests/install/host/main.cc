// A host program as a user writes it against the installed tree: identify
// the platform from /PLATFORM and print what the C functions report.
#include <cstdio>
#include <exception>

#include "core/HalSvcs.h"
#include "core/hal_pfm.h"

int main() {
    try {
        HalSvcs::readSystemId(false);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "identification failed: %s\n", e.what());
        return 1;
    }
    std::printf("sysid=%s systype=0x%08x\n", pfmGetSysId(), pfmGetSysType());
    return 0;
}
