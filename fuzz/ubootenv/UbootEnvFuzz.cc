// Fuzz target of the boot-loader environment readers: every input is read as
// an environment block (for the quiet flag and the console rate) and as the
// environment tool's output. The block is copied into a buffer of its own
// size, so a reader that looks past the bytes it was given is caught by the
// address sanitizer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dev/card/SccpUbootDev.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> block(new char[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(block.get(), data, size);
    }
    try {
        Hal::SccpUbootDev::quietIn(block.get(), size);
    } catch (Hal::SccpUbootFlashBadEntryErr const&) {
    }
    try {
        Hal::BAUD baud = Hal::SccpUbootDev::baudIn(block.get(), size);
        if (baud == Hal::BAUD_NONE || baud == Hal::BAUD_38400 || baud > Hal::BAUD_115200) {
            __builtin_trap();
        }
    } catch (Hal::SccpUbootFlashBadRateErr const&) {
    }
    Hal::SccpUbootDev::quietLine(std::string(block.get(), size));
    return 0;
}
