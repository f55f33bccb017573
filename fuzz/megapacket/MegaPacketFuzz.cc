// Fuzz target of the chassis sensor packet merge: whatever the bytes, nothing
// is read past the buffer (the sanitizers and the exact-size copy below
// catch it), a refused packet leaves the cache byte for byte as it was, and
// an accepted one carries a known version with its own length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/SvcErr.h"
#include "svc/sensor/blade/K657MegaCache.h"

namespace {

// A cache with readings, fan values and hold counts already in it.
Hal::K657MegaCache seeded() {
    Hal::K657MegaCache c;
    std::vector<unsigned char> v14(101, 0x21);
    v14[2] = 101;
    v14[3] = 14;
    v14[4] = 0;
    c.merge(v14);
    std::vector<unsigned char> v4(39, 0xFF);
    v4[2] = 39;
    v4[3] = 4;
    v4[4] = 0;
    c.merge(v4);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Hal::K657MegaCache kSeed = seeded();
    Hal::K657MegaCache cache = kSeed;
    std::vector<unsigned char> before(sizeof(cache));
    std::memcpy(before.data(), &cache, sizeof(cache));
    // A heap buffer of exactly the input's size: a read past it is caught.
    std::vector<unsigned char> packet(data, data + size);
    packet.shrink_to_fit();
    try {
        cache.merge(packet);
    } catch (const Hal::BadParmSvcErr&) {
        if (std::memcmp(before.data(), &cache, sizeof(cache)) != 0) {
            std::abort();
        }
        return 0;
    }
    if (size < Hal::K657MegaCache::kHeader || packet[2] > size || !cache.cached()) {
        std::abort();
    }
    std::size_t n = 0;
    const Hal::K657MegaCache::VersionMap* maps = Hal::K657MegaCache::versionMaps(n);
    bool known = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (maps[i].number == Hal::K657MegaCache::versionOf(packet)) {
            known = maps[i].length == packet[2] && cache.seen(maps[i].flag);
        }
    }
    if (!known) {
        std::abort();
    }
    return 0;
}
