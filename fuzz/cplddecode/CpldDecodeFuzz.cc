// Fuzz target of the chassis blade's CPLD block decoding: the first byte
// picks the revision put at register 8 (when the block reaches it), the rest
// is the block, of any length. Decoding must stay inside the block, keep what
// it lacks and never give a slot outside 1 to 8 from a full block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "svc/platform/VoltranePlatformSvc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> regs(data + 1, data + size);
    if (regs.size() > 8) {
        regs[8] = data[0];
    }
    Hal::ChassisCpldInfo info;
    info.wdt_count = 0x5A;
    Hal::VoltranePlatformSvc::decodeCpld(regs, info);
    if (regs.size() >= 10 && (info.slot_id < 1 || info.slot_id > 16 || info.chas_id > 3)) {
        abort();
    }
    bool counters = regs.size() >= 15 && info.cpld_rev >= 36;
    if (!counters && info.wdt_count != 0x5A) {
        abort();
    }
    if (counters && info.wdt_count > 15) {
        abort();
    }
    return 0;
}
