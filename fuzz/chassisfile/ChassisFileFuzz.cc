// Fuzz target of the chassis identity file: its lines, and every value read
// as a number and as a MAC address. An entry never holds a line feed, a key
// never an "=", neither is empty; a MAC address never has more than six
// bytes, and a number is 0 unless the value begins with digits.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dev/sys/ClusterDev.h"

namespace {

bool beginsWithDigits(const std::string& v) {
    std::size_t at = 0;
    while (at < v.size() && std::isspace(static_cast<unsigned char>(v[at]))) {
        ++at;
    }
    if (at < v.size() && v[at] == '+') {
        ++at;
    }
    return at < v.size() && std::isdigit(static_cast<unsigned char>(v[at]));
}

void checkValue(const std::string& value) {
    if (Hal::ClusterDev::readNumber(value) != 0 && !beginsWithDigits(value)) {
        std::abort();
    }
    try {
        if (Hal::ClusterDev::readMac(value).size() > 6) {
            std::abort();
        }
    } catch (const Hal::ClusterDevNoSuchKeyErr&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::map<std::string, std::string> entries;
    Hal::ClusterDev::readEntries(in, entries);
    for (const auto& e : entries) {
        if (e.first.empty() || e.second.empty() || e.first.find('=') != std::string::npos ||
            e.first.find('\n') != std::string::npos || e.second.find('\n') != std::string::npos) {
            std::abort();
        }
        checkValue(e.second);
    }
    // Whole lines are values too when the file is garbage.
    checkValue(text);
    return 0;
}
