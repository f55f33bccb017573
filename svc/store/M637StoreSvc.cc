#include "svc/store/M637StoreSvc.h"

#include <exception>
#include <limits>

#include "core/LogDev.h"
#include "dev/i2c/TKVSeeprom.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/M637StoreSvc";
int const kBays = 4;
int const kSlotsPerBay = 2;
// The wear indicator from which no estimate is given.
uint8_t const kWornOut = 99;

}  // namespace

constexpr char M637StoreSvc::kDiskController[];

M637StoreSvc::M637StoreSvc() = default;

M637StoreSvc::M637StoreSvc(std::unique_ptr<TKVSeeprom> seeprom) : SeepromStoreSvc(std::move(seeprom)) {}

M637StoreSvc::~M637StoreSvc() = default;

const char* M637StoreSvc::getComponentName() {
    return "M637 Server Storage";
}

void M637StoreSvc::updateDiskInfo() {
    try {
        DiskInfo info(false, kBays, kSlotsPerBay);
        m_disks.clear();
        std::vector<std::string> controllers{kDiskController};
        info.hdDiskGetInfo(m_disks, controllers, 0);
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true)
            << "Disk info retrieved for " << m_disks.size() << " disk(s)" << std::endl;
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true)
            << "M637StoreSvc::getDiskInfo: Error " << e.what() << std::endl;
    }
}

void M637StoreSvc::getDiskInfo(std::vector<DiskInfo::Shelf>& records) {
    records = m_disks;
}

bool M637StoreSvc::getDiskShelf(const char* serial, DiskInfo::Shelf& record) {
    if (serial == nullptr) {
        return false;
    }
    for (const DiskInfo::Shelf& s : m_disks) {
        if (s.is_ssd && s.serial == serial) {
            record = s;
            return true;
        }
    }
    return false;
}

uint64_t M637StoreSvc::diskRemainingLife(uint64_t powerOnHours, uint8_t wearIndicator) {
    // The indicator counts down from 100: after H hours (100 - W) percent of
    // the life is gone, and the W percent left lasts W / (100 - W) times as long.
    if (wearIndicator >= kWornOut || powerOnHours == 0) {
        return std::numeric_limits<uint64_t>::max();
    }
    return powerOnHours * wearIndicator / (100u - wearIndicator);
}

void M637StoreSvc::addPhysicalDisk(const char* name, const char* device) {
    if (name != nullptr && device != nullptr) {
        m_physicalDisks[name] = device;
    }
}

void M637StoreSvc::delPhysicalDisk(const char* name, const char* device) {
    if (name == nullptr || device == nullptr) {
        return;
    }
    auto it = m_physicalDisks.find(name);
    // No device: the disk turned out to be no SSD, and is forgotten whatever
    // it was recorded with, so that its removal is not reported as an SSD's.
    if (it != m_physicalDisks.end() && (*device == '\0' || it->second == device)) {
        m_physicalDisks.erase(it);
    }
}

void M637StoreSvc::findPhysicalDisk(const char* name, std::string& device) {
    device.clear();
    if (name == nullptr) {
        return;
    }
    auto it = m_physicalDisks.find(name);
    if (it != m_physicalDisks.end()) {
        device = it->second;
    }
}

void M637StoreSvc::setSsdMwiMargin(uint8_t percent) {
    m_mwiMargin = percent;
}

uint8_t M637StoreSvc::ssdMwiMargin() {
    return m_mwiMargin;
}

void M637StoreSvc::setSsdSpaceMargin(uint8_t percent) {
    m_spaceMargin = percent;
}

uint8_t M637StoreSvc::ssdSpaceMargin() {
    return m_spaceMargin;
}

}  // namespace Hal
