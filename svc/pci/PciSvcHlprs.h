#ifndef HAL_SVC_PCI_PCISVCHLPRS_H
#define HAL_SVC_PCI_PCISVCHLPRS_H

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"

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

    // `stem` and `n` in at least two digits: "crypto01", "crypto100".
    static std::string numberedName(char const* stem, unsigned n);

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

    // Devices are shared between the provisioned microkernel instances (PMX)
    // and the CPU dies: one entry per share, its `devindex` the instance or
    // CPU it serves and its `die` the die of that instance or CPU.
    typedef std::list<PciDevNode*> NodeList;
    typedef std::list<NodeList> GroupList;

    // Both arguments at least 1.
    static unsigned gcd(unsigned a, unsigned b);
    // Appends two groups: the nodes behind one of `ancestors`, then the
    // others; both even when empty.
    static void groupByAncestors(NodeList const& ancestors, NodeList const& nodes, GroupList& groups);
    // Hands each node min(remaining / nodes, cap) in its inventory record
    // and takes that from `remaining`. Groups are served in order.
    static void allocateBandwidthFactor(NodeList& nodes, unsigned& remaining, unsigned cap);
    static void allocateBandwidthFactorByGroup(GroupList& groups, unsigned& remaining, unsigned cap);

    // "crypto01" ...: one to four entries per Nitrox device, continuing the
    // helper's count. `perPmx` is how many entries of a block of PMX-count
    // consecutive entries go to one instance.
    void addNitrox(Table& table, uint16_t rev, unsigned perPmx, uint16_t devid);
    void addNitroxGroups(Table& table, uint16_t rev, GroupList const& groups, unsigned perPmx);
    void addNitroxDevices(Table& table, uint16_t rev, NodeList const& nodes, unsigned perPmx);
    // "crypto01" ...: one Nitrox3 virtual function per physical function and
    // CPU, all or nothing. A guest sees the virtual functions only.
    void addNitrox3(Table& table, uint16_t rev, bool guest);
    // "npu01" ...: every Octeon network processor with this id, or the first.
    void addOcteon(Table& table, uint16_t devid, uint16_t rev, bool onlyFirst);
    // "npu01": the one network processor of these blades.
    void addOcteonQ274(Table& table);
    void addOcteonQ665(Table& table);
    // "coproc01" ...: one entry per PMX instance for each Cave Creek device.
    void addCaveCreek(Table& table);

private:
    void addSingleOcteon(Table& table, uint16_t devid, uint16_t rev);

    PciDev const* m_inventory;
    uint32_t m_published;
};

}  // namespace Hal

#endif
