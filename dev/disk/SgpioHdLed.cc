/*
 * Finds the SATA controller's first SCSI host with a disk behind it by walking sysfs down from
 * host to target to device to its block entry, and each level must match exactly once. EntryList
 * wraps scandir so each listing is freed on every path, including the early returns of
 * lookUpEntry. The path constants here also build the LED attribute paths that HdController uses.
 */
#include "dev/disk/SgpioHdLed.h"

#include <cstdlib>
#include <cstring>

#include "base/HalRoot.h"
#include "core/LogDev.h"

namespace Hal {

char const sgpioHdLedExPrefix[] = "Sgpio Hard Disk LED Helper";
char const sgpioHdLedNoHostStr[] = "No Host Found Error";
char const sgpioHdLedMemoryExStr[] = "Out of Memory Error";

char const kSataControllerDir[] = "/sys/devices/pci0000:00/0000:00:1f.2";
char const kScsiHostDirPrefix[] = "/sys/class/scsi_host/host";
char const kLedAttribute[] = "em_message";

namespace {

const char kSite[] = "SgpioHdLed";

bool startsWith(char const* name, char const* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// A scandir result, released with every entry.
class EntryList {
public:
    // A failed scandir returns -1, so the destructor's loop frees no entries and count() reports
    // the failure.
    EntryList(std::string const& dir, int (*filter)(struct dirent const*))
        : count_(scandir(rootedPath(dir).c_str(), &list_, filter, alphasort)) {}
    ~EntryList() {
        for (int i = 0; i < count_; ++i) {
            std::free(list_[i]);
        }
        std::free(list_);
    }
    EntryList(EntryList const&) = delete;
    EntryList& operator=(EntryList const&) = delete;

    // Negative when the directory could not be read.
    int count() const { return count_; }
    char const* name(int i) const { return list_[i]->d_name; }

private:
    struct dirent** list_ = nullptr;
    int count_;
};

}  // namespace

int hostFilter(struct dirent const* entry) {
    return startsWith(entry->d_name, "host");
}

int targetFilter(struct dirent const* entry) {
    return startsWith(entry->d_name, "target");
}

int zeroFilter(struct dirent const* entry) {
    // Skips exactly one leading character: "1:0:0:0" matches and "10:0:0:0" does not.
    return entry->d_name[0] != '\0' && startsWith(entry->d_name + 1, ":0:0:0");
}

int blockFilter(struct dirent const* entry) {
    return startsWith(entry->d_name, "block");
}

int lookUpEntry(std::string const& dir, int (*filter)(struct dirent const*), std::string& found) {
    EntryList list(dir, filter);
    // Zero matches and several matches are both treated as not found.
    if (list.count() != 1) {
        return 0;
    }
    found = list.name(0);
    return 1;
}

int findHdBase() {
    EntryList hosts(kSataControllerDir, hostFilter);
    if (hosts.count() <= 0) {
        throw SgpioHdLedNoHostErr();
    }
    for (int i = 0; i < hosts.count(); ++i) {
        std::string hostDir = std::string(kSataControllerDir) + "/" + hosts.name(i);
        std::string target, device, block;
        // A level without a single match moves on to the next host.
        if (lookUpEntry(hostDir, targetFilter, target) == 0) {
            continue;
        }
        std::string targetDir = hostDir + "/" + target;
        if (lookUpEntry(targetDir, zeroFilter, device) == 0) {
            continue;
        }
        std::string deviceDir = targetDir + "/" + device;
        if (lookUpEntry(deviceDir, blockFilter, block) == 0) {
            continue;
        }
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "findHdBase(): hostNo " << i << " zeroDir " << deviceDir
                                                 << " block dirent " << block << std::endl;
        // Returns the host's position in the sorted listing, not the number in its name.
        return i;
    }
    // A controller that has hosts but no disk behind any of them still yields 0, the first host.
    return 0;
}

}  // namespace Hal
