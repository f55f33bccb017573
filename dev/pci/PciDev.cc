/*
 * Builds the PCI cache from the kernel's function list. probe parses each line of
 * /proc/bus/pci/devices with parseDevicesLine, reads each function's class and revision from its
 * own configuration file, then sorts the records two ways and links them into a tree of bus,
 * function and bridge nodes. Configuration reads go through readConfig, which opens the re-rooted
 * per-function file, seeks and reads, throwing PciDevNotFndErr or PciDevIoErr. Every allocated
 * node is listed in m_nodes, which clearCache walks to delete them, both from the destructor and
 * from a constructor that fails part way.
 */
#include "dev/pci/PciDev.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <loki/Singleton.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <ios>
#include <memory>
#include <sstream>

#include "base/HalRoot.h"
#include "core/LogDev.h"

namespace Hal {

namespace {

// Default Loki policies; instance() builds the object through this holder on first call.
typedef Loki::SingletonHolder<PciDev> PciDevHolder;

const char kDevicesPath[] = "/proc/bus/pci/devices";
const uint8_t kStatusOffset = 0x06;
const uint16_t kStatusCapList = 0x10;
const uint32_t kClassRevOffset = 0x08;
const uint32_t kCapPtrOffset = 0x34;
const uint32_t kSecondaryBusOffset = 0x19;
const uint16_t kBridgeClass = 0x0604;
const uint8_t kCapIdPcie = 0x10;
const uint8_t kCapIdInvalid = 0xFF;
const uint32_t kFirstCapOffset = 0x40;
// Bounds the capability walk so that a list whose pointers loop still ends.
const int kMaxCaps = 48;

// Closes the descriptor on every way out of a configuration read.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Reads `len` bytes of a function's configuration file. The offset is wide
// so that a capability offset plus a caller's offset cannot wrap around.
void readConfig(uint8_t bus, uint8_t slot, uint8_t func, uint64_t offset, void* buf, size_t len) {
    // The path is formatted under /proc first, then passed through rootedPath.
    std::string path = rootedPath(PciDev::fmtDevPath(bus, slot, func));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw PciDevNotFndErr();
    }
    FdCloser closer{fd};
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(-1)) {
        throw PciDevIoErr();
    }
    ssize_t n;
    // A read interrupted by a signal is retried; any other failure falls through to the check
    // below.
    do {
        n = ::read(fd, buf, len);
    } while (n < 0 && errno == EINTR);
    // A read that stops early, as at the end of the file, counts as a failure, so no partly filled
    // buffer is returned.
    if (n < 0 || static_cast<size_t>(n) != len) {
        throw PciDevIoErr();
    }
}

uint32_t readDword(uint8_t bus, uint8_t slot, uint8_t func, uint64_t offset) {
    uint8_t b[4];
    readConfig(bus, slot, func, offset, b, sizeof b);
    // Bytes are assembled low first, independent of host order: 34 12 00 00 gives 0x1234.
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// One hex field: blanks, then at least one hex digit. Digits beyond the
// sixteenth shift out the high ones; nothing the kernel prints is that wide.
bool hexField(std::string const& s, std::string::size_type& pos, uint64_t& value) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) {
        ++pos;
    }
    uint64_t v = 0;
    std::string::size_type start = pos;
    for (; pos < s.size(); ++pos) {
        char c = s[pos];
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        // Each digit shifts in four bits: "1f" gives 0x1 then 0x1f.
        v = (v << 4) | d;
    }
    // No digit after the blanks: `value` is untouched and `pos` stays past the blanks.
    if (pos == start) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

PciDev::PciDev() {
    try {
        // probe and the configuration reads inside it may throw PciDevIoErr or PciDevNotFndErr.
        probe();
    } catch (...) {
        // The destructor does not run for an object that never existed.
        clearCache();
        throw;
    }
}

PciDev::~PciDev() {
    clearCache();
}

PciDev& PciDev::instance() {
    return PciDevHolder::Instance();
}

bool PciDev::parseDevicesLine(std::string const& line, PciDevInfo& rec) {
    std::string::size_type pos = 0;
    uint64_t loc, ids;
    if (!hexField(line, pos, loc) || !hexField(line, pos, ids)) {
        return false;
    }
    // The kernel prints base addresses and sizes 64 bits wide; every field
    // is read whole so that a wide one cannot shift the fields after it, and
    // the record keeps the low 32 bits.
    uint32_t x = static_cast<uint32_t>(loc);
    uint32_t y = static_cast<uint32_t>(ids);
    // The location packs bus, slot and function: 0x0208 gives bus 2, slot 1, function 0.
    rec.bus = x >> 8;
    rec.slot = (x & 0xFF) >> 3;
    rec.func = x & 7;
    // 0xabcd1234 gives vendor 0xabcd and device id 0x1234.
    rec.vendor = static_cast<uint16_t>(y >> 16);
    rec.devid = static_cast<uint16_t>(y & 0xFFFF);
    uint32_t* const fields[] = {&rec.irq,         &rec.baseAddr[0], &rec.baseAddr[1], &rec.baseAddr[2],
                                &rec.baseAddr[3], &rec.baseAddr[4], &rec.baseAddr[5], &rec.romAddr,
                                &rec.size[0],     &rec.size[1],     &rec.size[2],     &rec.size[3],
                                &rec.size[4],     &rec.size[5]};
    // The first field that is not there stops the loop; that field and all after it keep what
    // `rec` held.
    for (uint32_t* f : fields) {
        uint64_t v;
        if (!hexField(line, pos, v)) {
            break;
        }
        *f = static_cast<uint32_t>(v);
    }
    for (uint32_t& b : rec.baseAddr) {
        // The low four bits of a base address carry flags: 0xfebf0004 becomes 0xfebf0000.
        b &= ~0xFu;
    }
    return true;
}

void PciDev::probe() {
    std::unique_ptr<std::ifstream> in;
    try {
        // Allocating and opening inside the try turns a construction exception into PciDevIoErr.
        in.reset(new std::ifstream(rootedPath(kDevicesPath)));
    } catch (std::exception const&) {
        throw PciDevIoErr();
    }
    // A list that cannot be opened is not an error: both lists stay empty and the tree is only the
    // root.
    if (*in) {
        PciDevInfo rec;
        std::string line;
        while (std::getline(*in, line)) {
            // A line without a location would repeat the function before it.
            if (!parseDevicesLine(line, rec)) {
                continue;
            }
            // A function whose configuration file fails to read aborts the whole construction.
            uint32_t classRev = read32(rec, kClassRevOffset);
            rec.devclass = static_cast<uint16_t>(classRev >> 16);
            rec.rev = static_cast<uint16_t>(classRev & 0xFF);
            m_devices.push_back(rec);
        }
    }
    // lkup relies on this order: equal_range by class alone needs the list sorted by class first.
    m_devices.sort(PciUniqueComp());
    m_devicesByVendor = m_devices;
    // list::sort keeps equal elements in order, so records with the same ids stay in (class, bus,
    // slot, func) order.
    m_devicesByVendor.sort(PciVendorDevidComp());  // stable
    buildDeviceTree();
}

PciDevNode* PciDev::newNode(unsigned kind, PciDevNode* parent) {
    PciDevNode* n = new PciDevNode;
    n->kind = kind;
    n->parent = parent;
    return n;
}

void PciDev::buildDeviceTree() {
    // A location-sorted copy puts each bus's functions next to each other, which scanBus needs to
    // consume them in one pass.
    DevList byLocation = m_devices;
    byLocation.sort(PciBusSlotFuncComp());
    m_root = newNode(PciDevNode::ROOT, nullptr);
    m_nodes.push_back(m_root);
    DevList::const_iterator pos = byLocation.begin();
    // Each pass starts a top-level bus for the first function not yet placed. With functions on
    // buses 0, 1 and 3 and a bridge on bus 0 leading to bus 1, the first pass takes buses 0 and 1
    // and the second makes a bus node for 3.
    while (pos != byLocation.end()) {
        PciDevNode* bus = newNode(PciDevNode::BUS, m_root);
        bus->secondaryBus = static_cast<int32_t>(pos->bus);
        m_root->children.push_back(bus);
        try {
            scanBus(bus, pos, byLocation.end());
        } catch (...) {
            m_nodes.push_back(bus);  // so that clearCache finds it
            throw;
        }
        m_nodes.push_back(bus);
    }
    std::string text;
    dumpPciDeviceTree(text, m_root);
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, __FILE__, __LINE__, true) << text << std::endl;
}

// Functions join a bridge only when its secondary bus comes next in the
// sorted order, as the firmware's depth-first bus numbering leaves them.
void PciDev::scanBus(PciDevNode* parent, DevList::const_iterator& pos, DevList::const_iterator end) {
    // Takes the run of functions on the parent's bus; a non-bridge function has secondaryBus -1,
    // and the 64-bit compare keeps that from matching any bus number.
    while (pos != end && static_cast<int64_t>(pos->bus) == parent->secondaryBus) {
        PciDevNode* fn = newNode(PciDevNode::FUNCTION, parent);
        fn->info = *pos;
        parent->children.push_back(fn);
        m_nodes.push_back(fn);
        ++pos;
    }
    // Only after the parent's own functions are consumed does each bridge read its secondary bus
    // and recurse; if that bus does not come next, the bridge gets no children.
    for (PciDevNode* child : parent->children) {
        if (child->info.devclass == kBridgeClass) {
            child->secondaryBus = read8(child->info, kSecondaryBusOffset);
            scanBus(child, pos, end);
        }
    }
}

PciDev::Range PciDev::lkup(uint16_t devclass) const {
    PciDevInfo key;
    // A default record with only the class set serves as the search key.
    key.devclass = devclass;
    return std::equal_range(m_devices.begin(), m_devices.end(), key, PciClassComp());
}

PciDev::Range PciDev::lkupbyVendor(uint16_t vendor) const {
    PciDevInfo key;
    key.vendor = vendor;
    return std::equal_range(m_devicesByVendor.begin(), m_devicesByVendor.end(), key, PciVendorComp());
}

PciDev::Range PciDev::lkupbyVendorDevid(uint16_t vendor, uint16_t devid) const {
    PciDevInfo key;
    key.vendor = vendor;
    key.devid = devid;
    return std::equal_range(m_devicesByVendor.begin(), m_devicesByVendor.end(), key, PciVendorDevidComp());
}

void PciDev::lkupbyVendorDevid(std::list<PciDevNode*>& out, uint16_t vendor, uint16_t devid) const {
    out.clear();
    addByVendorDevid(out, vendor, devid);
}

void PciDev::addByVendorDevid(std::list<PciDevNode*>& out, uint16_t vendor, uint16_t devid) const {
    // A linear scan in node-creation order; bus and root nodes are skipped by kind.
    for (PciDevNode* n : m_nodes) {
        if (n->kind == PciDevNode::FUNCTION && n->info.vendor == vendor && n->info.devid == devid) {
            out.push_back(n);
        }
    }
}

bool PciDev::descendsFrom(PciDevNode const* node, PciDevNode const* ancestor) {
    if (node == nullptr) {
        return false;
    }
    // The walk starts at the parent and ends at the root, whose parent is null.
    for (PciDevNode const* p = node->parent; p != nullptr; p = p->parent) {
        if (p == ancestor) {
            return true;
        }
    }
    return false;
}

bool PciDev::descendsFrom(PciDevNode const* node, std::list<PciDevNode*> const& ancestors) {
    // True when any one ancestor matches; an empty list gives false.
    for (PciDevNode const* a : ancestors) {
        if (descendsFrom(node, a)) {
            return true;
        }
    }
    return false;
}

uint8_t PciDev::read8(PciDevInfo const& dev, uint32_t offset) {
    uint8_t b;
    readConfig(static_cast<uint8_t>(dev.bus), static_cast<uint8_t>(dev.slot), static_cast<uint8_t>(dev.func),
               offset, &b, 1);
    return b;
}

uint32_t PciDev::read32(uint8_t bus, uint8_t slot, uint8_t func, uint32_t offset) {
    return readDword(bus, slot, func, offset);
}

uint32_t PciDev::read32(PciDevInfo const& dev, uint32_t offset) {
    return read32(static_cast<uint8_t>(dev.bus), static_cast<uint8_t>(dev.slot),
                  static_cast<uint8_t>(dev.func), offset);
}

uint32_t PciDev::readPcieCapEntry(uint8_t bus, uint8_t slot, uint8_t func, uint32_t offset) {
    uint8_t status;
    readConfig(bus, slot, func, kStatusOffset, &status, 1);
    if ((status & kStatusCapList) == 0) {
        throw PciDevIoErr("No cap list support");
    }
    uint8_t ptr;
    readConfig(bus, slot, func, kCapPtrOffset, &ptr, 1);
    // The low two bits of the pointer are cleared; a result below 0x40 would point into the
    // standard header.
    uint32_t cap = ptr & ~3u;
    if (cap < kFirstCapOffset) {
        throw PciDevIoErr("Unable to get PCIe capability");
    }
    for (int visited = 0; visited < kMaxCaps; ++visited) {
        // Each entry's low byte is the capability id and the next byte points to the following
        // entry.
        uint32_t entry = read32(bus, slot, func, cap);
        uint8_t id = static_cast<uint8_t>(entry & 0xFF);
        if (id == kCapIdInvalid) {
            throw PciDevIoErr("Unable to get PCIe capability");
        }
        if (id == kCapIdPcie) {
            // The sum is taken in 64 bits, as readConfig expects.
            return readDword(bus, slot, func, static_cast<uint64_t>(cap) + offset);
        }
        uint32_t next = (entry >> 8) & 0xFF;
        // Reaching the end of the list without a PCI Express entry is reported as not found rather
        // than as an I/O error.
        if (next == 0) {
            throw PciDevNotFndErr();
        }
        if (next < kFirstCapOffset) {
            throw PciDevIoErr("Unable to get PCIe capability");
        }
        cap = next;
    }
    // kMaxCaps entries visited without an end.
    throw PciDevIoErr("Unable to get PCIe capability");
}

std::string PciDev::fmtDevPath(uint8_t bus, uint8_t slot, uint8_t func) {
    char buf[40];
    // Bus 3, slot 0x1f, function 2 gives "/proc/bus/pci/03/1f.2".
    std::snprintf(buf, sizeof buf, "/proc/bus/pci/%02x/%02x.%x", bus, slot, func);
    return buf;
}

void PciDev::dumpPciDeviceTree(std::string& out, PciDevNode const* node) const {
    if (node == nullptr) {
        node = m_root;
        if (node == nullptr) {
            return;
        }
    }
    if (node->kind == PciDevNode::FUNCTION) {
        std::string indent;
        // Only FUNCTION ancestors, that is bridges, add indentation; bus and root nodes add none.
        for (PciDevNode const* p = node->parent; p != nullptr && p->kind == PciDevNode::FUNCTION;
             p = p->parent) {
            indent += "    ";
        }
        char buf[32];
        // Prints bus, slot and function as two hex digits each, for example "03:1f:02".
        std::snprintf(buf, sizeof buf, "%02x:%02x:%02x\n", node->info.bus, node->info.slot, node->info.func);
        out += indent;
        out += buf;
    }
    for (PciDevNode const* child : node->children) {
        dumpPciDeviceTree(out, child);
    }
}

void PciDev::throwIf(bool condition, uint16_t vendor, uint16_t devid) {
    if (condition) {
        std::ostringstream detail;
        // Produces text such as " vendor:0xabcd devid:0x1234".
        detail << std::hex << " vendor:0x" << vendor << " devid:0x" << devid;
        throw PciDevNotFndErr(detail);
    }
}

void PciDev::clearCache() {
    m_devices.clear();
    m_devicesByVendor.clear();
    m_root = nullptr;
    // Each node appears in m_nodes once, so each is deleted once; root and bus nodes are freed
    // here too.
    for (PciDevNode* n : m_nodes) {
        delete n;
    }
    m_nodes.clear();
}

}  // namespace Hal
