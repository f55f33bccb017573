#ifndef HAL_SVC_STORE_M637STORESVC_H
#define HAL_SVC_STORE_M637STORESVC_H

#include <map>
#include <string>
#include <vector>

#include "svc/store/SeepromStoreSvc.h"

namespace Hal {

// The store of the M637, M363 and M728 appliances: the board SEEPROM, the
// disks of the four front bays, the SSD margins and a table of physical
// disks. The disk records, table and margins live in memory only and are
// used from the host's calling thread.
class M637StoreSvc : public SeepromStoreSvc {
public:
    // The disk controller whose bays hold the disks.
    static constexpr char kDiskController[] = "0000:01:0f.0/host";
    static constexpr uint8_t kDefaultMargin = 20;

    M637StoreSvc();
    explicit M637StoreSvc(std::unique_ptr<TKVSeeprom> seeprom);
    ~M637StoreSvc() override;

    const char* getComponentName() override;
    // Rebuilds the records; a failure is logged, and the records keep what
    // was found before it.
    void updateDiskInfo() override;
    void getDiskInfo(std::vector<DiskInfo::Shelf>& records) override;
    // The first SSD with that serial number.
    bool getDiskShelf(const char* serial, DiskInfo::Shelf& record) override;
    uint64_t diskRemainingLife(uint64_t powerOnHours, uint8_t wearIndicator) override;
    void addPhysicalDisk(const char* name, const char* device) override;
    // Only while the entry still names `device`; an empty `device` drops
    // the entry whatever it names.
    void delPhysicalDisk(const char* name, const char* device) override;
    // Empty for a name without an entry.
    void findPhysicalDisk(const char* name, std::string& device) override;
    void setSsdMwiMargin(uint8_t percent) override;
    uint8_t ssdMwiMargin() override;
    void setSsdSpaceMargin(uint8_t percent) override;
    uint8_t ssdSpaceMargin() override;

private:
    uint8_t m_mwiMargin = kDefaultMargin;
    uint8_t m_spaceMargin = kDefaultMargin;
    std::vector<DiskInfo::Shelf> m_disks;
    std::map<std::string, std::string> m_physicalDisks;
};

}  // namespace Hal

#endif
