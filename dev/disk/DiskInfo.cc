/*
 * Builds the bay map in two passes and then reads each filed disk. The controller pass reads a
 * proc file whose lines each tie a PHY to a SCSI id, and files that PHY's bay at slot 0. The key
 * pass scans the sysfs device links of sda to sdz for each key and files each match into the next
 * free slot of a bay taken from the character after the key. hdDiskGetOneBayInfo then opens every
 * filed device twice under the class-wide lock, once for IDENTIFY and once for SMART, and builds
 * one Shelf per slot.
 */
#include "dev/disk/DiskInfo.h"

#include <unistd.h>

#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "dev/disk/DiskDeviceDetail.h"
#include "dev/disk/DiskInfoErr.h"

namespace Hal {

// Defines the class-wide lock declared in the header and gives it its name.
template <>
DevMutex StaticLockable<DiskInfo>::lock_("DiskInfo");

namespace {

const char kSite[] = "DiskInfo";
const char kControllerFile[] = "/proc/driver/marvell_hba_sdinfo";
// readlink's buffer: a longer link target is cut there.
const size_t kLinkMax = 100;

// One line of the controller file: "PHY: <n> Port: <n> SCSI ID: <id>".
bool parseControllerLine(std::string const& line, int& phy, std::string& scsiId) {
    std::istringstream in(line);
    std::string phyWord, portWord, scsiWord, idWord;
    int port = 0;
    if (!(in >> phyWord >> phy >> portWord >> port >> scsiWord >> idWord >> scsiId)) {
        return false;
    }
    return phyWord == "PHY:" && portWord == "Port:" && scsiWord == "SCSI" && idWord == "ID:";
}

}  // namespace

DiskInfo::DiskInfo(bool bayAscending, int bayCount, int slotsPerBay)
    : bayAscending_(bayAscending), bayCount_(bayCount), slotsPerBay_(slotsPerBay) {}

DiskInfo::~DiskInfo() = default;

void DiskInfo::hdDiskGetInfo(std::vector<Shelf>& shelves, std::vector<std::string>& keys, int bay) {
    if (bay < 0 || bay > bayCount_) {
        throw DiskInfoIoErr();
    }
    hdGetScsiPhySDMapInfo(keys);
    // With bayCount 4, bay 0 walks bays 1 to 4, and bay 3 walks only bay 3.
    int first = bay == 0 ? 1 : bay;
    int last = bay == 0 ? bayCount_ : bay;
    for (int b = first; b <= last; ++b) {
        if (hdDiskGetOneBayInfo(b, shelves) != 0) {
            throw DiskInfoIoErr();
        }
    }
}

void DiskInfo::hdGetScsiPhySDMapInfo(std::vector<std::string>& keys) {
    // The controller pass runs first, so its bays already hold slot 0 when the key pass looks for
    // free slots.
    hdGetScsiPhySDMapMarvell();
    hdGetScsiPhySDMapGeneric(keys);
}

int DiskInfo::bayFromPhy(int phy) const {
    // With bayCount 4, PHY 0 maps to bay 1 ascending and to bay 4 descending; PHY 4 descending
    // gives 0 and is rejected.
    int bay = bayAscending_ ? phy + 1 : bayCount_ - phy;
    return bay >= 1 && bay <= bayCount_ ? bay : 0;
}

void DiskInfo::hdGetScsiPhySDMapMarvell() {
    std::ifstream file(rootedPath(kControllerFile));
    if (!file) {
        return;  // no such adapter: the key pass finds the disks
    }
    std::string line;
    while (std::getline(file, line)) {
        int phy = 0;
        std::string scsiId;
        if (!parseControllerLine(line, phy, scsiId)) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, kSite, __LINE__, true)
                << "DiskInfo::hdGetScsiPhySDMapMarvell: "
                << "unexpected entry=" << line << " read from " << kControllerFile << std::endl;
            continue;
        }
        int bay = bayFromPhy(phy);
        if (bay == 0) {
            continue;
        }
        // A later line for the same bay overwrites slot 0. devName is cleared so that only a link
        // found in this pass fills it.
        HdInfo& slot = bays_[bay].slots_[0];
        slot.scsiId = scsiId;
        slot.devName.clear();
        hdBayGetSDName(scsiId, phy);
    }
}

void DiskInfo::hdGetScsiPhySDMapGeneric(std::vector<std::string>& keys) {
    for (std::string const& key : keys) {
        hdBayGetSDName(key, -1);
    }
}

void DiskInfo::hdBayGetSDName(std::string const& key, int phy) {
    // Only sda to sdz are considered.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        std::string sdName = std::string("sd") + letter;
        std::string link = rootedPath("/sys/block/" + sdName + "/device");
        char target[kLinkMax];
        // readlink does not add a terminator, so the string is built from the returned length.
        ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n <= 0) {
            continue;
        }
        std::string linkTarget(target, static_cast<size_t>(n));
        if (phy < 0) {
            saveSdGeneric(linkTarget, key, sdName);
        } else {
            saveSdMarvell(linkTarget, key, sdName, phy);
        }
    }
}

void DiskInfo::saveSdGeneric(std::string const& linkTarget, std::string const& key,
                             std::string const& sdName) {
    std::string::size_type at = linkTarget.find(key);
    // The key must be followed by at least one more character.
    if (at == std::string::npos || at + key.size() >= linkTarget.size()) {
        return;
    }
    // The modulo below needs a bay, and a bay with no slot holds nothing.
    if (bayCount_ < 1 || slotsPerBay_ < 1) {
        return;
    }
    // Key "host" in ".../host3/..." gives n 3: bay 4 ascending (3 % 4 + 1) or bay 1 descending
    // with bayCount 4. A non-digit such as '/' gives -1, which yields bay 0 or 5, and the range
    // check drops it.
    int n = linkTarget[at + key.size()] - '0';
    int bay = bayAscending_ ? n % bayCount_ + 1 : bayCount_ - n % bayCount_;
    if (bay < 1 || bay > bayCount_) {
        return;
    }
    std::map<int, HdInfo>& slots = bays_[bay].slots_;
    // When all slotsPerBay slots are taken, the device is not filed.
    for (int s = 0; s < slotsPerBay_; ++s) {
        if (slots.find(s) == slots.end()) {
            slots[s] = HdInfo{std::string(), sdName};
            return;
        }
    }
}

void DiskInfo::saveSdMarvell(std::string const& linkTarget, std::string const& scsiId,
                             std::string const& sdName, int phy) {
    std::string::size_type slash = linkTarget.rfind('/');
    if (slash == std::string::npos) {
        return;
    }
    // Only the last path component is searched for the SCSI id.
    if (linkTarget.find(scsiId, slash + 1) == std::string::npos) {
        return;
    }
    int bay = bayFromPhy(phy);
    if (bay == 0) {
        return;
    }
    std::map<int, HdInfo>& slots = bays_[bay].slots_;
    auto it = slots.find(0);
    if (it == slots.end()) {
        slots[0] = HdInfo{std::string(), sdName};
    } else {
        // Keeps the SCSI id from the controller pass and only sets the device name.
        it->second.devName = sdName;
    }
}

int DiskInfo::hdDiskGetOneBayInfo(int bay, std::vector<Shelf>& shelves) {
    auto b = bays_.find(bay);
    // A bay with nothing filed appends nothing and counts as success.
    if (b == bays_.end()) {
        return 0;
    }
    for (auto const& slot : b->second.slots_) {
        try {
            // The lock is held for one slot at a time and is released between slots.
            std::lock_guard<DevMutex> hold(lock_);
            Shelf rec;
            rec.bay = bay;
            std::string path = "/dev/" + slot.second.devName;
            {
                // Each inner scope closes its descriptor before the next open.
                DiskDeviceDetail disk(path);
                disk.getDetailsAta(rec.model, rec.serial);
            }
            rec.shelf = slot.first == 0 ? "A" : "B";
            rec.name = slot.second.devName;
            {
                LogDev::Ostream os;
                os(LOG_LVL_DEBUG, kSite, __LINE__, true)
                    << "Getting wearout info for " << rec.name << std::endl;
            }
            {
                DiskDeviceDetail disk(path);
                rec.is_ssd = disk.getDetailsSsd(rec.power_on_hours, rec.wear_indicator, rec.available_space);
            }
            shelves.push_back(rec);
        } catch (std::exception const& e) {
            LogDev::Ostream os;
            os(LOG_LVL_ERR, kSite, __LINE__, true)
                << "DiskInfo::hdDiskGetOneBayInfo: Error reading"
                << " devname for bay=" << bay << " " << e.what() << std::endl;
            return -1;
        }
    }
    return 0;
}

}  // namespace Hal
