#ifndef HAL_DEV_PCIDEV_H
#define HAL_DEV_PCIDEV_H

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "dev/pci/PciDevComp.h"
#include "dev/pci/PciDevErr.h"
#include "dev/pci/PciDevInfo.h"
#include "dev/pci/PciDevNode.h"

namespace Hal {

// The host's PCI functions, read once from the kernel's function list when
// the object is built, kept sorted for range lookups and arranged as a tree
// under their bridges. Configuration reads open the function's own file on
// every call. After construction nothing changes, so it takes no lock; most
// users share the process-wide instance().
class PciDev {
public:
    typedef std::list<PciDevInfo> DevList;
    typedef std::pair<DevList::const_iterator, DevList::const_iterator> Range;

    // Reads the function list; a function whose configuration file cannot be
    // read makes it throw, and no object exists.
    PciDev();
    ~PciDev();
    PciDev(PciDev const&) = delete;
    PciDev& operator=(PciDev const&) = delete;

    // The process-wide object, built on first use (not synchronised: the
    // first use must not race another) and destroyed at exit.
    static PciDev& instance();

    // Every function, in (class, bus, slot, func) order.
    DevList const& devices() const { return m_devices; }
    // Functions of one class, in (bus, slot, func) order.
    Range lkup(uint16_t devclass) const;
    // Functions of one vendor, by device id, then (class, bus, slot, func).
    Range lkupbyVendor(uint16_t vendor) const;
    // Functions with both ids, in (class, bus, slot, func) order.
    Range lkupbyVendorDevid(uint16_t vendor, uint16_t devid) const;
    // The tree nodes with both ids, in the order of the node list; `out` is
    // cleared first by lkupbyVendorDevid, not by addByVendorDevid.
    void lkupbyVendorDevid(std::list<PciDevNode*>& out, uint16_t vendor, uint16_t devid) const;
    void addByVendorDevid(std::list<PciDevNode*>& out, uint16_t vendor, uint16_t devid) const;

    // True when `ancestor` lies on the way from the node's parent to the
    // root; a node does not descend from itself.
    static bool descendsFrom(PciDevNode const* node, PciDevNode const* ancestor);
    static bool descendsFrom(PciDevNode const* node, std::list<PciDevNode*> const& ancestors);

    // Configuration space. Errors: PciDevNotFndErr when the function's file
    // cannot be opened, PciDevIoErr when the offset cannot be read whole.
    static uint8_t read8(PciDevInfo const& dev, uint32_t offset);
    // Four bytes in host order; the offset need not be aligned.
    static uint32_t read32(uint8_t bus, uint8_t slot, uint8_t func, uint32_t offset);
    static uint32_t read32(PciDevInfo const& dev, uint32_t offset);
    // The dword `offset` bytes into the function's PCI Express capability.
    static uint32_t readPcieCapEntry(uint8_t bus, uint8_t slot, uint8_t func, uint32_t offset);

    // "/proc/bus/pci/BB/SS.F", before re-rooting.
    static std::string fmtDevPath(uint8_t bus, uint8_t slot, uint8_t func);

    // Appends one line per function of the subtree (the whole tree for a
    // null node), indented four blanks per bridge above it.
    void dumpPciDeviceTree(std::string& out, PciDevNode const* node) const;

    // Throws PciDevNotFndErr naming the ids when `condition` holds.
    static void throwIf(bool condition, uint16_t vendor, uint16_t devid);

    // Reads one line of the kernel's function list into `rec`: location,
    // ids, irq, six base addresses (flag bits cleared), the ROM address and
    // six region sizes. A field the line does not reach keeps its value.
    // Returns false, leaving `rec` alone, when the line has no location and
    // ids.
    static bool parseDevicesLine(std::string const& line, PciDevInfo& rec);

    // The root of the bridge tree; null only after clearCache().
    PciDevNode* root() const { return m_root; }

    // Forgets both lists and deletes the tree.
    void clearCache();

private:
    void probe();
    void buildDeviceTree();
    void scanBus(PciDevNode* parent, DevList::const_iterator& pos, DevList::const_iterator end);
    PciDevNode* newNode(unsigned kind, PciDevNode* parent);

    DevList m_devices;
    DevList m_devicesByVendor;
    PciDevNode* m_root = nullptr;
    std::list<PciDevNode*> m_nodes;
};

}  // namespace Hal

#endif
