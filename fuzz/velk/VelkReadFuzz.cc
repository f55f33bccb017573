// Fuzz target of the statistics readers: arbitrary bytes as a segment file
// that velk_read opens, every table queried, with and without the key of
// its first row, rolled up and merged, the merged file read back. A
// damaged file may be refused and a query may fail; nothing may be read
// outside a mapping, and every value must print and parse back as itself.
#include <cstdint>
#include <fstream>
#include <string>

#include "VelkWalk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VelkFuzz::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = VelkFuzz::scratch() + "/segment";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    __VELK* h = nullptr;
    if (velk_read(&h, path.c_str()) == 0) {
        VelkFuzz::walk(h);
        velk_dealloc(h);
    }
    return 0;
}
