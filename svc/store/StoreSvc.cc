/*
 * Gives the platform stores their defaults: SEEPROM-record and disk calls that do nothing or
 * report none, a marketing-name lookup from a name file under the root, an owned
 * initial-configuration source, and two static helpers for the fixed-width text fields of the
 * system-information record.
 */
#include "svc/store/StoreSvc.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <limits>

#include "base/HalRoot.h"
#include "core/SvcErr.h"

namespace Hal {

namespace {

// Each useful line reads MARKETING=PARTNUMBER, optionally with " REV" and more after the part
// number; blank lines and lines whose first non-whitespace character is '#' are skipped.
const char kMarketingNamesFile[] = "/etc/hal/MARKETING-NAMES";

bool blankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// These five record getters and getEepromRegisterData leave their argument as given, so a platform
// without chassis SEEPROMs hands back whatever the caller passed in, an all-zero record by
// default.
void StoreSvc::getMainboardSeeprom(VoltraneSeepromData& /*record*/) {}

void StoreSvc::getMezzanineSeeprom(VoltraneSeepromData& /*record*/) {}

void StoreSvc::getAnnunciatorSeeprom(VoltraneSeepromData& /*record*/) {}

void StoreSvc::getChassisSeeprom(VoltraneSeepromData& /*record*/) {}

void StoreSvc::getFanTraySeeprom(VoltraneSeepromData& /*record*/) {}

void StoreSvc::getEepromRegisterData(int /*index*/, ByteStream& /*data*/) {}

// The returned reference may be fallback itself, so the caller's string must outlive every use of
// the result.
const std::string& StoreSvc::getMarketingName(const std::string& fallback) {
    return marketingName.empty() ? fallback : marketingName;
}

void StoreSvc::xlateMarketingName(char* name) {
    std::ifstream file(rootedPath(kMarketingNamesFile));
    // Cleared before anything can fail, so an unreadable file or a null name leaves no stale name,
    // and getMarketingName then falls back.
    marketingName.clear();
    if (!file || name == nullptr) {
        return;
    }
    // Built anew on every call; the first line with a key wins.
    std::map<std::string, std::string> table;
    std::string line;
    while (std::getline(file, line)) {
        if (blankLine(line)) {
            continue;
        }
        if (line[line.find_first_not_of(" \t\r\n")] == '#') {
            continue;
        }
        // getline splits only at '\n', so a CRLF file leaves a '\r' that would otherwise end up in
        // the part-number key.
        std::string::size_type cr = line.find('\r');
        if (cr != std::string::npos) {
            line.erase(cr);
        }
        std::string::size_type eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        // Example: "X100=123-456 REV B" maps key "123-456" to name "X100"; everything after the
        // first '=' forms the key.
        std::string key = line.substr(eq + 1);
        std::string::size_type rev = key.find(" REV");
        if (rev != std::string::npos) {
            key.erase(rev);
        }
        table.emplace(key, line.substr(0, eq));
    }
    // Only the first space-separated word of name is looked up, so "123-456 B0" finds "123-456".
    std::string word(name);
    std::string::size_type space = word.find(' ');
    if (space != std::string::npos) {
        word.erase(space);
    }
    auto it = table.find(word);
    if (it != table.end()) {
        marketingName = it->second;
    }
}

InitialConfigSvc* StoreSvc::getInitialConfigSvc() {
    return initialConfigSvc;
}

bool StoreSvc::canLoadInitialConfigFromDevice(UdevDevice& /*device*/) {
    return false;
}

StoreSvc::~StoreSvc() {
    delete initialConfigSvc;
}

// Unlike the other disk defaults, which report nothing, this one tells the caller that no disk
// service exists.
void StoreSvc::updateDiskInfo() {
    throw NoSuchSvcErr("virtual void Hal::StoreSvc::updateDiskInfo()");
}

void StoreSvc::getDiskInfo(std::vector<DiskInfo::Shelf>& records) {
    records.clear();
}

bool StoreSvc::getDiskShelf(const char* /*serial*/, DiskInfo::Shelf& /*record*/) {
    return false;
}

uint64_t StoreSvc::diskRemainingLife(uint64_t /*powerOnHours*/, uint8_t /*wearIndicator*/) {
    return std::numeric_limits<uint64_t>::max();
}

void StoreSvc::addPhysicalDisk(const char* /*name*/, const char* /*device*/) {}

void StoreSvc::delPhysicalDisk(const char* /*name*/, const char* /*device*/) {}

void StoreSvc::findPhysicalDisk(const char* /*name*/, std::string& /*device*/) {}

void StoreSvc::setSsdMwiMargin(uint8_t /*percent*/) {}

uint8_t StoreSvc::ssdMwiMargin() {
    return 0;
}

void StoreSvc::setSsdSpaceMargin(uint8_t /*percent*/) {}

uint8_t StoreSvc::ssdSpaceMargin() {
    return 0;
}

// A text that fills its whole field loses its last character; a 20-character part number keeps 19.
void StoreSvc::nullTerminate(_appliance_sysinfo_t& info) {
    info.field1[sizeof info.field1 - 1] = '\0';
    info.field2[sizeof info.field2 - 1] = '\0';
    info.field3[sizeof info.field3 - 1] = '\0';
    info.serialNumber[sizeof info.serialNumber - 1] = '\0';
    info.field5[sizeof info.field5 - 1] = '\0';
    info.field6[sizeof info.field6 - 1] = '\0';
    info.field7[sizeof info.field7 - 1] = '\0';
    info.partNumber[sizeof info.partNumber - 1] = '\0';
    info.memorySize[sizeof info.memorySize - 1] = '\0';
    info.flags[sizeof info.flags - 1] = '\0';
    info.field11[sizeof info.field11 - 1] = '\0';
    info.field12[sizeof info.field12 - 1] = '\0';
    info.field13[sizeof info.field13 - 1] = '\0';
    info.field14[sizeof info.field14 - 1] = '\0';
    info.field15[sizeof info.field15 - 1] = '\0';
}

int StoreSvc::cleanNonPrintables(const char* src, char* dst, int srcLen, int dstLen) {
    if (src == nullptr || dst == nullptr || srcLen <= 0 || dstLen <= 0) {
        return -1;
    }
    std::string copy;
    for (int i = 0; i < srcLen; ++i) {
        // Keeps printable ASCII only; where char is signed, bytes from 0x80 up are negative and
        // are dropped too.
        if (src[i] >= 0x20 && src[i] <= 0x7E) {
            copy.push_back(src[i]);
        }
    }
    if (copy.empty()) {
        return -1;
    }
    // Example: src "A\x01BC" with dstLen 3 gives copy "ABC" and keep = min(3, 2) = 2, so dst
    // becomes "AB" followed by a zero byte.
    std::size_t keep = std::min(copy.size(), static_cast<std::size_t>(dstLen - 1));
    copy.copy(dst, keep);
    dst[keep] = '\0';
    return 0;
}

void StoreSvc::setInitialConfigSvc(InitialConfigSvc* svc) {
    // Installing the current pointer again must not delete it, so that case does nothing; any
    // other pointer, null included, frees the old source and replaces it.
    if (svc != initialConfigSvc) {
        delete initialConfigSvc;
        initialConfigSvc = svc;
    }
}

}  // namespace Hal
