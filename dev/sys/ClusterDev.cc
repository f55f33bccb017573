#include "dev/sys/ClusterDev.h"

#include <loki/Singleton.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "base/HalRoot.h"

namespace Hal {

char const clusterDev[] = "ClusterDev";
char const clusterDevNoSuchKey[] = "No such key";

namespace {

char const kChassisFile[] = "/CHASSIS";
char const kSeparator[] = "=";

char const kChassisId[] = "chassis_id";
char const kSystemSerialId[] = "system_serial_id";
char const kBaseMac[] = "base_mac";
char const kMacPoolSize[] = "mac_pool_size";
char const kMacsaPoolSize[] = "macsa_pool_size";
char const kSlot[] = "slot";
char const kChassisSize[] = "chassis_size";
char const kChassisPrimary[] = "chassis_primary";

std::size_t const kMacBytes = 6;
unsigned long const kMaxNumber = 0xFFFF;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The low byte of the hexadecimal number at the start of `field` (leading
// blanks skipped), 0 when it begins with no digit.
unsigned char hexFieldByte(std::string const& field) {
    std::size_t at = 0;
    while (at < field.size() && isBlank(field[at])) {
        ++at;
    }
    unsigned value = 0;
    for (; at < field.size() && hexValue(field[at]) >= 0; ++at) {
        // Only the last two digits reach the low byte.
        value = ((value << 4) | static_cast<unsigned>(hexValue(field[at]))) & 0xFF;
    }
    return static_cast<unsigned char>(value);
}

typedef Loki::SingletonHolder<ClusterDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    ClusterDevHolder;

}  // namespace

ClusterDev::ClusterDev() {
    readChassis();
}

ClusterDev::~ClusterDev() = default;

void ClusterDev::readChassis() {
    std::ifstream in(rootedPath(kChassisFile));
    if (!in) {
        return;
    }
    readEntries(in, entries);
}

void ClusterDev::readEntries(std::istream& in, std::map<std::string, std::string>& out) {
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find(kSeparator);
        if (at == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, at);
        std::string value = line.substr(at + 1);
        if (key.empty() || value.empty()) {
            continue;
        }
        out.emplace(key, value);
    }
}

unsigned short ClusterDev::readNumber(std::string const& value) {
    std::size_t at = 0;
    while (at < value.size() && isBlank(value[at])) {
        ++at;
    }
    if (at < value.size() && value[at] == '+') {
        ++at;
    }
    if (at == value.size() || !std::isdigit(static_cast<unsigned char>(value[at]))) {
        return 0;
    }
    unsigned long n = 0;
    for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
        n = n * 10 + static_cast<unsigned long>(value[at] - '0');
        if (n > kMaxNumber) {
            return 0;
        }
    }
    return static_cast<unsigned short>(n);
}

std::vector<unsigned char> ClusterDev::readMac(std::string const& value) {
    std::vector<unsigned char> mac;
    std::istringstream in(value);
    for (std::string field; std::getline(in, field, ':');) {
        if (mac.size() == kMacBytes) {
            throw ClusterDevNoSuchKeyErr();
        }
        mac.push_back(hexFieldByte(field));
    }
    return mac;
}

std::string const& ClusterDev::getVal(std::string const& key) const {
    auto it = entries.find(key);
    if (it == entries.end()) {
        throw ClusterDevNoSuchKeyErr();
    }
    return it->second;
}

std::string const& ClusterDev::getChassisId() const {
    return getVal(kChassisId);
}

std::string const& ClusterDev::getSystemSerialId() const {
    return getVal(kSystemSerialId);
}

std::vector<unsigned char> ClusterDev::getBaseMac() const {
    return readMac(getVal(kBaseMac));
}

unsigned short ClusterDev::macPoolSize() const {
    return readNumber(getVal(kMacPoolSize));
}

unsigned short ClusterDev::macsaPoolSize() const {
    return readNumber(getVal(kMacsaPoolSize));
}

unsigned short ClusterDev::getMySlot() const {
    return readNumber(getVal(kSlot));
}

unsigned short ClusterDev::getChassisSize() const {
    return readNumber(getVal(kChassisSize));
}

unsigned short ClusterDev::getChassisPrimary() const {
    return readNumber(getVal(kChassisPrimary));
}

ClusterDev& clusterDevInstance() {
    return ClusterDevHolder::Instance();
}

}  // namespace Hal
