// Fuzz target of the splitter that turns a console capture from the
// lights-out processor into log lines. Whatever the bytes, every line is
// longer than 2 characters, holds only printable bytes and white space, and
// the lines together hold no more bytes than came in.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "svc/con/LopConSvc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> capture(data, data + size);
    std::size_t total = 0;
    for (const std::string& line : Hal::LopConSvc::captureLines(capture)) {
        if (line.size() <= 2) {
            std::abort();
        }
        for (char c : line) {
            int b = static_cast<unsigned char>(c);
            if (!std::isprint(b) && !std::isspace(b)) {
                std::abort();
            }
        }
        total += line.size();
    }
    if (total > size) {
        std::abort();
    }
    return 0;
}
