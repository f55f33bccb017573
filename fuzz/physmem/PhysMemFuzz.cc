// Fuzz target of the firmware readers of physical memory. Each input is used
// three ways, all through a stand-in for "/dev/mem" under a scratch HAL_ROOT:
// - as memory from address 0 that ends with the input, for the LinuxBIOS
//   signature scan and record walk;
// - as the BIOS area, for the string revision, the string search and the
//   SMBIOS entry-point search;
// - as an SMBIOS structure table (after a two-byte structure count) behind a
//   valid entry point, for the index and string walks and the BIOS facts.
// Memory for the last two is a sparse file covering every 32-bit address, so
// that whatever table address an entry point names can be mapped; it is made
// once, under a root of its own, and only its two regions are rewritten.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "ScratchRoot.h"
#include "base/HalRoot.h"
#include "core/LogCallback.h"
#include "core/LogSvc.h"
#include "dev/firmware/Bios.h"
#include "dev/firmware/SMBios.h"

namespace {

// Formats every log line, so that the log sites run too.
class Discard : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};

Discard g_discard;
std::string g_shortRoot;
std::string g_allRoot;
HalTest::PhysMemImage* g_all = nullptr;

const uint64_t kAllMemory = 0x100000000ull + 0x20000;
const uint32_t kTableAddr = 0x100000;

void dropImage() {
    delete g_all;
}

void linuxBios(const uint8_t* data, size_t size) {
    setenv(Hal::kHalRootEnv, g_shortRoot.c_str(), 1);
    HalTest::PhysMemImage mem(g_shortRoot + "/dev/mem", size);
    mem.put(0, data, size);
    Hal::Bios bios;
    std::string rev;
    bios.getLinuxBiosRev(rev);
}

void fresh() {
    setenv(Hal::kHalRootEnv, g_allRoot.c_str(), 1);
    g_all->clear(HalTest::kBiosAreaAddr, 0x10000);
    g_all->clear(kTableAddr, 0x10000);
}

void biosArea(const uint8_t* data, size_t size) {
    fresh();
    g_all->put(HalTest::kBiosAreaAddr, data, size < 0x10000 ? size : 0x10000);
    {
        Hal::Bios bios;
        std::string rev;
        bios.getStringBiosRev(rev);
        unsigned off = 0;
        bios.findString("TYAN", off);
        bios.getString(rev, off);
    }
    try {
        Hal::SMBios smb;
        std::string s;
        smb.getBiosRev(s);
    } catch (Hal::SMBiosDetectErr const&) {
    }
}

void smbiosTable(const uint8_t* data, size_t size) {
    if (size < 2) {
        return;
    }
    uint16_t count = static_cast<uint16_t>(data[0] | data[1] << 8);
    std::string table(reinterpret_cast<const char*>(data) + 2, size - 2 < 0xFFFF ? size - 2 : 0xFFFF);
    fresh();
    HalTest::putSmbios(*g_all, table, count, HalTest::kBiosAreaAddr, kTableAddr);
    Hal::SMBios smb;
    std::vector<std::vector<unsigned char>> outs;
    std::vector<std::string> strings;
    for (int type = 0; type < 256; ++type) {
        smb.multiRead(type, outs);
        for (auto const& o : outs) {
            smb.stringify(o, strings);
        }
    }
    std::string s;
    smb.getBiosDate(s);
    smb.getBiosObj(s);
    smb.getBiosRev(s);
    // The string walk on raw bytes, whatever their lengths say.
    smb.stringify(std::vector<unsigned char>(data, data + size), strings);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = HalFuzz::makeScratchRoot("physmemfuzz");
    g_shortRoot = root + "/short";
    g_allRoot = root + "/all";
    g_all = new HalTest::PhysMemImage(g_allRoot + "/dev/mem", kAllMemory);
    std::atexit(dropImage);
    Hal::LogSvc::setCallback(&g_discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    linuxBios(data, size);
    biosArea(data, size);
    smbiosTable(data, size);
    return 0;
}
