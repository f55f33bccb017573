// Fuzz target of the /BOARD cache: arbitrary file contents through the
// reader and through every detector's cache reading. A detector that trusts
// the cache must have taken an identifier it accepts and a non-empty board.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "ScratchRoot.h"
#include "base/HalRoot.h"
#include "core/LogSvc.h"
#include "pfm/ApplPfmLine.h"
#include "pfm/CaldrixPfmId.h"
#include "pfm/GalmuthPfmId.h"
#include "pfm/PendraxPfmId.h"

namespace {

std::string root;

// Formats every line, as a host that listens would.
class Sink : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};
Sink sink;

template <class T>
void cacheRead() {
    T det(false, false, false, true);
    if (!det.pfmHwFileRead()) {
        return;
    }
    bool accepted = false;
    for (char const* const* a = Hal::applPfmLine(T::kInstName).accepted; *a != nullptr; ++a) {
        accepted = accepted || det.pfmFullName == *a;
    }
    if (!accepted || det.board.empty()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = HalFuzz::makeScratchRoot("boardcache");
    setenv(Hal::kHalRootEnv, root.c_str(), 1);
    Hal::LogSvc::setCallback(&sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(root + "/BOARD", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    CaldrixPfmId reader(false, false, false, true);
    std::map<std::string, std::string> keys;
    if (reader.rdHwFileHlpr(keys) && keys["board"].empty()) {
        __builtin_trap();
    }
    cacheRead<CaldrixPfmId>();
    cacheRead<PendraxPfmId>();
    cacheRead<GalmuthPfmId>();
    return 0;
}
