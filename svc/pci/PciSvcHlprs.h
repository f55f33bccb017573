#ifndef HAL_SVC_PCI_PCISVCHLPRS_H
#define HAL_SVC_PCI_PCISVCHLPRS_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/PciDev.h"
#include "dev/PciDevInfo.h"

namespace Hal {

// Fills a platform's table of expected PCI devices from the inventory, one
// entry per device found, under names built by fixed rules. An entry stored
// under a name already in the table replaces the old one whole; nothing is
// ever removed. Devices not found are no error.
class PciSvcHlpr {
public:
    typedef std::map<std::string, PciDevInfo> Table;

    // Searches `inventory`, which it does not own.
    explicit PciSvcHlpr(PciDev const* inventory, uint32_t published = 0);

    // How many crypto entries have been numbered so far.
    uint32_t published() const { return m_published; }

    // Of the patterns (name, ids and location), those whose device sits at
    // the pattern's location, with the revision found there. A name listed
    // at several occupied locations keeps the last in inventory order.
    void addSupportedDevs(std::multimap<std::string, PciDevInfo> const& patterns, Table& table);
    // "trq": the lowest traffic-distribution FPGA with this device id.
    void addTRQ(Table& table, unsigned short devid, unsigned char devindex);
    // "pex01", "pex02" ...: every PCI Express-to-PCI-X bridge.
    void addPCIBridge(Table& table);
    // `name`: the first of the maker's own devices with this id.
    void addVirtualPciDev(Table& table, unsigned short devid, std::string name);
    void addWorkerLiteCompression(Table& table);
    void addWorkerLiteCrypto(Table& table);
    void addVLBB(Table& table);

private:
    PciDev const* m_inventory;
    uint32_t m_published;
};

}  // namespace Hal

#endif
