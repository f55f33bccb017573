/*
 * Loads the chassis file's key=value lines into a map once, when the single instance is built, and
 * answers typed lookups from that map. Every getter goes through getVal, which throws
 * ClusterDevNoSuchKeyErr for an absent key, then converts the text with readNumber or readMac. The
 * Loki holder builds the instance with new on the first clusterDevInstance call and takes no lock
 * doing so.
 */
#include "dev/sys/ClusterDev.h"

#include <loki/Singleton.h>

#include <fstream>

#include "base/HalRoot.h"
#include "core/NumText.h"

namespace Hal {

// Prefix and text of ClusterDevNoSuchKeyErr, passed to BasicErr as template arguments and declared
// in the header for that reason.
char const clusterDev[] = "ClusterDev";
char const clusterDevNoSuchKey[] = "No such key";

namespace {

// Opened through rootedPath, which decides the directory this name is finally looked up in.
char const kChassisFile[] = "/CHASSIS";
char const kSeparator[] = "=";

// Each key must match the text left of the first "=" exactly, spaces and case included.
char const kChassisId[] = "chassis_id";
char const kSystemSerialId[] = "system_serial_id";
char const kBaseMac[] = "base_mac";
char const kMacPoolSize[] = "mac_pool_size";
char const kMacsaPoolSize[] = "macsa_pool_size";
char const kSlot[] = "slot";
char const kChassisSize[] = "chassis_size";
char const kChassisPrimary[] = "chassis_primary";

std::size_t const kMacBytes = 6;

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
        // Lines such as "slot=" or "=3" are dropped, while "a=b=c" gives key "a" with value "b=c";
        // emplace below never overwrites, which is why a repeated key keeps its first value.
        if (key.empty() || value.empty()) {
            continue;
        }
        out.emplace(key, value);
    }
}

unsigned short ClusterDev::readNumber(std::string const& value) {
    unsigned short n = 0;
    readNum(value, n);
    return n;
}

// A failed parse reuses the missing-key error, so callers catch one type for both cases.
std::vector<unsigned char> ClusterDev::readMac(std::string const& value) {
    std::vector<unsigned char> mac;
    if (!readMacGroups(value, mac, kMacBytes)) {
        throw ClusterDevNoSuchKeyErr();
    }
    return mac;
}

// The returned reference stays valid for the instance's life, since inserting into a std::map, as
// a later readChassis would, never moves existing elements.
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

// A present but non-numeric value gives 0 instead of throwing, so 0 from these getters is either a
// real 0 or unreadable text.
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
