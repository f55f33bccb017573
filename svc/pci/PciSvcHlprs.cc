/*
 * Builds a platform's table of expected PCI devices from the PCI inventory. Each add method looks
 * devices up by vendor and device id, builds an entry from a template or from the inventory
 * record, and stores it under a name made of a stem and a counter. The sharing methods also give
 * each entry an instance or CPU index (devindex) and a die, worked out from the counts ProcInfo
 * reports. m_published carries the crypto numbering of addNitroxDevices from call to call, while
 * addNitrox3 numbers from crypto01 on its own. The bandwidth helpers split one budget over node
 * groups in order and write the shares into the inventory nodes.
 */
#include "svc/pci/PciSvcHlprs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/LogDev.h"
#include "dev/pci/CpuDie.h"
#include "dev/pci/ProcInfo.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

// Source name passed, with the line number, to most log lines here.
char const kSrc[] = "PciSvcHlprs";

const uint16_t kOwnVendor = 0xB7B7;
const uint16_t kPlxVendor = 0x10B5;
const uint16_t kPlxPcieToPcix = 0x8114;
const uint16_t kPciBridgeClass = 0x0604;
// Owner stamped on each entry built by entryOf, cryptoEntry or a template here; addSupportedDevs
// takes the owner from its pattern instead.
const uint16_t kOwner = 2;
// devindex given to every entry that addVirtualPciDev publishes.
const uint8_t kVirtualDevIndex = 0xFF;

const uint16_t kCaviumVendor = 0x177D;
const uint16_t kIntelVendor = 0x8086;
const uint16_t kCryptoClass = 0x1000;
const uint16_t kNpuClass = 0x0B30;
const uint16_t kCoprocClass = 0x0B40;
const uint16_t kNitrox3Devid = 0x0011;
const uint16_t kCaveCreekDevid = 0x0434;
const uint16_t kOcteonQ274Devid = 0x0091;
const uint16_t kOcteonQ665Devid = 0x0090;

// Flags OR-ed into crypto entries: kFirstShare on a device's first share, kFurtherShare on its
// other shares, kVfShare on each addNitrox3 entry.
const uint32_t kFirstShare = 0x001;
const uint32_t kFurtherShare = 0x002;
const uint32_t kVfShare = 0x201;
// A physical function's capability list starts at 0x40, a virtual
// function's at 0x70; that is how the two are told apart.
const uint32_t kCapPtrOffset = 0x34;
const uint8_t kPfCapPtr = 0x40;
const uint8_t kVfCapPtr = 0x70;
// Upper bound on the shares addNitroxDevices makes of one device, whatever the gcd allows.
const unsigned kMaxSharesPerDevice = 4;
// Offset of the link status register inside the PCI Express capability.
const uint32_t kLinkStatusOffset = 0x12;
// The single key under which a guest files every virtual function.
const char kGuestKey[] = "NIMBO";

typedef PciInserter<PciSvcHlpr::Table> Inserter;

// The template of an entry for a device found in the inventory.
PciDevInfo entryOf(PciDevInfo const& found) {
    // Copies only the class and ids; the location is passed to the inserter separately, and the
    // revision stays default-constructed.
    PciDevInfo rec;
    rec.devclass = found.devclass;
    rec.vendor = found.vendor;
    rec.devid = found.devid;
    rec.owner = kOwner;
    return rec;
}

// The inventory's slot becomes the location's device field; bus and function carry over unchanged.
PciLoc locOf(PciDevInfo const& dev) {
    PciLoc loc;
    loc.bus = dev.bus;
    loc.device = dev.slot;
    loc.function = dev.func;
    return loc;
}

// A count that cannot be read, or reads negative, is no instance at all.
unsigned numPmxs() {
    return static_cast<unsigned>(std::max(0, ProcInfo::getNumPmxs()));
}

unsigned numCpus() {
    return static_cast<unsigned>(std::max(0, ProcInfo::getNumCpus()));
}

unsigned numDies() {
    // The map only receives the dies; the count that getCpuDies returns is the result.
    std::map<int, CpuDie> dies;
    return ProcInfo::getCpuDies(dies);
}

// An inventory record turned into a crypto entry of the function itself.
PciDevInfo cryptoEntry(PciDevInfo const& found, uint16_t rev) {
    // Keeps the found record's location and device id, so the entry points at the device itself;
    // only class, vendor, revision and owner are overridden.
    PciDevInfo rec = found;
    rec.devclass = kCryptoClass;
    rec.vendor = kCaviumVendor;
    rec.rev = rev;
    rec.owner = kOwner;
    return rec;
}

// Level-4 lines of the Nitrox3 checks carry no site.
void nitrox3Warning(std::string const& text) {
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, nullptr, 0, false) << text << std::endl;
}

}  // namespace

// `published` seeds the crypto counter, so numbering can start after entries that are already in
// the table.
PciSvcHlpr::PciSvcHlpr(PciDev const* inventory, uint32_t published)
    : m_inventory(inventory), m_published(published) {}

std::string PciSvcHlpr::numberedName(char const* stem, unsigned n) {
    // Only single digits get a leading zero: 7 gives "07", 12 gives "12", 100 gives "100".
    return std::string(stem) + (n < 10 ? "0" : "") + std::to_string(n);
}

void PciSvcHlpr::addSupportedDevs(std::multimap<std::string, PciDevInfo> const& patterns, Table& table) {
    // Every pattern is tried against every inventory device, so a device that matches several
    // patterns is stored under each of their names.
    for (PciDevInfo const& dev : m_inventory->devices()) {
        for (auto const& p : patterns) {
            PciDevInfo const& pat = p.second;
            // Vendor, device id, bus, slot and function must all agree; class and revision are not
            // compared.
            if (pat.vendor != dev.vendor || pat.devid != dev.devid || pat.bus != dev.bus ||
                pat.slot != dev.slot || pat.func != dev.func) {
                continue;
            }
            // Class, index, owner and flags come from the pattern; ids and revision come from the
            // device found.
            PciDevInfo rec;
            rec.devclass = pat.devclass;
            rec.vendor = dev.vendor;
            rec.devid = dev.devid;
            rec.rev = dev.rev;
            rec.devindex = pat.devindex;
            rec.owner = pat.owner;
            rec.flags = pat.flags;
            Inserter(table, rec)(p.first, locOf(dev));
        }
    }
}

void PciSvcHlpr::addTRQ(Table& table, unsigned short devid, unsigned char devindex) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kOwnVendor, devid);
    // No own-vendor device with this id is logged at emergency level, and the table is left
    // unchanged.
    if (r.first == r.second) {
        // Without it no traffic reaches the data plane at all.
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, nullptr, 0, true) << "Dataplane INOPERABLE - No TRQ (id:0x" << std::hex << devid
                                            << ") found on this platform." << std::endl;
        return;
    }
    // Only the first device of the range is published, and its devindex comes from the caller.
    Inserter(table, entryOf(*r.first))("trq", locOf(*r.first)).devindex = devindex;
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true) << "Publish 1 TRQ PCI device." << std::endl;
}

void PciSvcHlpr::addPCIBridge(Table& table) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kPlxVendor, kPlxPcieToPcix);
    PciDevInfo tmpl;
    tmpl.devclass = kPciBridgeClass;
    tmpl.vendor = kPlxVendor;
    tmpl.devid = kPlxPcieToPcix;
    // One template serves every bridge, so the revision is fixed at 1 and not read from the
    // device.
    tmpl.rev = 1;
    tmpl.owner = kOwner;
    Inserter insert(table, tmpl);
    unsigned n = 0;
    for (auto it = r.first; it != r.second; ++it) {
        ++n;
        PciLoc loc = locOf(*it);
        loc.function = 0;  // the bridge as a whole
        // n counts from 1, giving pex01, pex02 and devindex 0, 1 in inventory order.
        insert("pex0" + std::to_string(n), loc).devindex = static_cast<uint8_t>(n - 1);
    }
    // Nothing is logged when no bridge is present.
    if (n > 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
            << "Publish total " << n << " PLX PCI-E-to-PCI-X bridges." << std::endl;
    }
}

void PciSvcHlpr::addVirtualPciDev(Table& table, unsigned short devid, std::string name) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kOwnVendor, devid);
    LogDev::Ostream os;
    // Absence is logged at debug level only and publishes nothing.
    if (r.first == r.second) {
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "No " << name << " device found." << std::endl;
        return;
    }
    Inserter(table, entryOf(*r.first))(name, locOf(*r.first)).devindex = kVirtualDevIndex;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true) << "Publish " << name << " device. " << std::endl;
}

void PciSvcHlpr::addWorkerLiteCompression(Table& table) {
    addVirtualPciDev(table, 0xF141, "wlite_npu");
}

void PciSvcHlpr::addWorkerLiteCrypto(Table& table) {
    addVirtualPciDev(table, 0xF140, "wlite_crypto");
}

void PciSvcHlpr::addVLBB(Table& table) {
    addVirtualPciDev(table, 0xF111, "qbrx_vlbb");
}

// Euclid's algorithm: gcd(6, 4) steps 6,4 to 4,2 to 2,0 and returns 2; when one argument is 0, the
// other is returned.
unsigned PciSvcHlpr::gcd(unsigned a, unsigned b) {
    unsigned x = std::max(a, b);
    unsigned y = std::min(a, b);
    while (y != 0) {
        unsigned r = x % y;
        x = y;
        y = r;
    }
    return x;
}

void PciSvcHlpr::groupByAncestors(NodeList const& ancestors, NodeList const& nodes, GroupList& groups) {
    NodeList behind, others;
    // Each group keeps the order of `nodes`.
    for (PciDevNode* node : nodes) {
        (PciDev::descendsFrom(node, ancestors) ? behind : others).push_back(node);
    }
    groups.push_back(behind);
    groups.push_back(others);
}

void PciSvcHlpr::allocateBandwidthFactor(NodeList& nodes, unsigned& remaining, unsigned cap) {
    // Returning early avoids dividing by zero and leaves `remaining` untouched.
    if (nodes.empty()) {
        return;
    }
    unsigned n = static_cast<unsigned>(nodes.size());
    // With remaining 10, three nodes and cap 4, each node gets min(3, 4) = 3 and remaining drops
    // to 1; a following group of two then gets 0 each.
    unsigned share = std::min(remaining / n, cap);
    remaining -= n * share;
    for (PciDevNode* node : nodes) {
        node->info.bandwidth_factor = share;
    }
}

void PciSvcHlpr::allocateBandwidthFactorByGroup(GroupList& groups, unsigned& remaining, unsigned cap) {
    // Earlier groups are served first and can use up `remaining` before later groups get any.
    for (NodeList& group : groups) {
        allocateBandwidthFactor(group, remaining, cap);
    }
}

void PciSvcHlpr::addNitrox(Table& table, uint16_t rev, unsigned perPmx, uint16_t devid) {
    // One group, which the lookup fills with every device of this id.
    GroupList groups(1);
    m_inventory->lkupbyVendorDevid(groups.front(), kCaviumVendor, devid);
    addNitroxGroups(table, rev, groups, perPmx);
}

void PciSvcHlpr::addNitroxGroups(Table& table, uint16_t rev, GroupList const& groups, unsigned perPmx) {
    size_t total = 0;
    // Each group is shared out on its own, but the crypto numbering runs on across groups through
    // m_published.
    for (NodeList const& group : groups) {
        total += group.size();
        addNitroxDevices(table, rev, group, perPmx);
    }
    unsigned pmxs = numPmxs();
    LogDev::Ostream os;
    // The published total also counts any entries the helper was constructed with.
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
        << "Detected total " << total << " Nitrox crypto devices for total " << pmxs << " Pmxs." << std::endl;
    LogDev::Ostream os2;
    os2(LOG_LVL_NOTICE, kSrc, __LINE__, true)
        << "Publish total " << m_published << " virtual Nitrox crypto devices." << std::endl;
}

void PciSvcHlpr::addNitroxDevices(Table& table, uint16_t rev, NodeList const& nodes, unsigned perPmx) {
    const unsigned pmxs = numPmxs();
    const unsigned n = static_cast<unsigned>(nodes.size());
    // Without instances or devices nothing is published, and the divisions below never see a zero.
    if (pmxs == 0 || n == 0) {
        return;
    }
    // n x per is the least common multiple of devices and instances, so
    // every instance gets as many entries as any other, up to a cap.
    const unsigned per = std::min(pmxs / gcd(n, pmxs), kMaxSharesPerDevice);
    // perPmx is clamped to 1..pmxs, so pmxs / k below is at least 1.
    const unsigned k = std::max(1u, std::min(perPmx, pmxs));
    const unsigned dies = numDies();
    for (PciDevNode const* node : nodes) {
        uint8_t firstIndex = 0;
        for (unsigned e = 0; e < per; ++e) {
            // idx is the running count over all calls, so the instance rotation continues from
            // earlier devices.
            const unsigned idx = m_published;
            PciDevInfo rec = cryptoEntry(node->info, rev);
            // Every share points at function 0 of its device.
            rec.func = 0;
            PciDevInfo& stored = table[numberedName("crypto", idx + 1)];
            stored = rec;
            if (k == 1) {
                // With k = 1, consecutive entries rotate over the instances: idx 0..5 with six
                // instances gives devindex 0..5.
                stored.devindex = static_cast<uint8_t>(idx % pmxs);
            } else {
                // With pmxs 4 and k 2, idx 0..3 gives devindex 0, 1, 0, 1 and idx 4..7 gives 2, 3,
                // 2, 3.
                unsigned q = (idx / pmxs) & 0xFF;
                stored.devindex = static_cast<uint8_t>((q * pmxs) / k + idx % (pmxs / k));
            }
            if (e == 0) {
                firstIndex = stored.devindex;
                stored.flags |= kFirstShare;
            } else {
                stored.flags |= kFurtherShare;
            }
            // Every share of a device sits on the die of its first.
            stored.die = (firstIndex * dies) / pmxs;
            ++m_published;
        }
    }
}

void PciSvcHlpr::addNitrox3(Table& table, uint16_t rev, bool guest) {
    const unsigned cpus = numCpus();
    NodeList nodes;
    m_inventory->lkupbyVendorDevid(nodes, kCaviumVendor, kNitrox3Devid);
    // A guest without these functions publishes and logs nothing.
    if (guest && nodes.empty()) {
        return;
    }
    // Reads the device's configuration space on each call and keeps the low byte of the dword at
    // the capability pointer offset.
    auto capPtr = [](PciDevNode const* node) {
        return static_cast<uint8_t>(PciDev::read32(node->info, kCapPtrOffset) & 0xFF);
    };
    // The bus number padded to two decimal digits, so a physical function and a virtual function
    // on the same bus share a key.
    auto busKey = [](PciDevNode const* node) { return numberedName("", node->info.bus); };
    std::map<std::string, std::vector<PciDevNode const*>> pfVfMap;
    for (PciDevNode const* node : nodes) {
        if (capPtr(node) == kPfCapPtr) {
            // operator[] creates an empty list for the bus; a second physical function on the same
            // bus adds no new key.
            pfVfMap[busKey(node)];
        }
    }
    // A guest sees the virtual functions only. Should it see a physical
    // function after all, that one's list stays empty and fails the count
    // check below, so nothing is published.
    if (guest) {
        pfVfMap[kGuestKey];
    }
    size_t vfs = 0;
    for (PciDevNode const* node : nodes) {
        if (capPtr(node) != kVfCapPtr) {
            continue;
        }
        std::string key = guest ? std::string(kGuestKey) : busKey(node);
        auto it = pfVfMap.find(key);
        // A single unmatched virtual function ends the method before anything is published.
        if (it == pfVfMap.end()) {
            nitrox3Warning("Unable to find PCI bus " + key + " PF device");
            return;
        }
        it->second.push_back(node);
        ++vfs;
    }
    // Keys iterate in string order, and that order also fixes the order of the entries below.
    for (auto const& pf : pfVfMap) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "PF: " << pf.first << std::endl;
        for (PciDevNode const* vf : pf.second) {
            LogDev::Ostream vos;
            vos(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "VF: " << std::hex << vf->info.bus << "|"
                                                     << vf->info.slot << "|" << vf->info.func << std::endl;
        }
    }
    const size_t pfs = pfVfMap.size();
    // Outside a guest, vfs == 0 covers an inventory with no such functions; the virtual functions
    // must also divide evenly among the physical ones.
    if (pfs == 0 || vfs == 0 || vfs % pfs != 0) {
        nitrox3Warning("Not all VFs are found!");
        return;
    }
    // Every physical function must serve every CPU; an average that would
    // do is not enough when one list is short.
    for (auto const& pf : pfVfMap) {
        // Virtual functions beyond the first `cpus` in a list stay unpublished.
        if (pf.second.size() < cpus) {
            nitrox3Warning("Insufficient VFs!");
            return;
        }
    }
    // A machine that reports no die, or more dies than CPUs, counts every
    // CPU group as at least one CPU instead of dividing by zero.
    const unsigned dies = std::max(1u, numDies());
    // Four CPUs on two dies give cpusPerDie 2: CPUs 0 and 1 sit on die 0, CPUs 2 and 3 on die 1.
    const unsigned cpusPerDie = std::max(1u, cpus / dies);
    // Numbering starts at crypto01 here, whatever m_published holds, and this method does not
    // advance it.
    unsigned seq = 1;
    // Entries run CPU by CPU: with two physical functions, crypto01 and crypto02 are CPU 0 on
    // each, and crypto03 and crypto04 are CPU 1.
    for (unsigned cpu = 0; cpu < cpus; ++cpu) {
        for (auto const& pf : pfVfMap) {
            PciDevInfo& stored = table[numberedName("crypto", seq)];
            // The cpu-th virtual function of each list, in inventory order; the size check above
            // keeps the index in range.
            stored = cryptoEntry(pf.second[cpu]->info, rev);
            stored.flags |= kVfShare;
            stored.devindex = static_cast<uint8_t>(cpu);
            stored.die = cpu / cpusPerDie;
            ++seq;
        }
    }
}

void PciSvcHlpr::addOcteon(Table& table, uint16_t devid, uint16_t rev, bool onlyFirst) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kCaviumVendor, devid);
    const unsigned dies = numDies();
    // Counted before anything is written, because the die spread below needs the total.
    const unsigned n = static_cast<unsigned>(std::distance(r.first, r.second));
    // No device, or no die count, is logged at emergency level and leaves the table unchanged.
    if (n == 0 || dies == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSrc, __LINE__, true)
            << "Failed to add Octeon: numdies  " << dies << " numOcteons " << n << std::endl;
        return;
    }
    PciDevInfo tmpl;
    tmpl.devclass = kNpuClass;
    tmpl.vendor = kCaviumVendor;
    tmpl.devid = devid;
    tmpl.rev = rev;
    tmpl.owner = kOwner;
    Inserter insert(table, tmpl);
    unsigned i = 0;
    for (auto it = r.first; it != r.second; ++it) {
        // i counts from 1, giving npu01, npu02 and devindex 0, 1 in inventory order.
        ++i;
        PciLoc loc = locOf(*it);
        loc.function = 0;
        PciDevInfo& stored = insert("npu0" + std::to_string(i), loc);
        stored.devindex = static_cast<uint8_t>(i - 1);
        if (dies >= n) {
            // With one die and one device, i / D names die 1, which no
            // machine of one die has.
            stored.die = i / dies < dies ? i / dies : 0;
        } else {
            // Devices spread evenly over the dies, the first on die 0.
            stored.die = ((i - 1) * dies) / n;
        }
        // onlyFirst stops after the first entry, whose die is already set, so the logged total is
        // 1.
        if (onlyFirst) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "Skip publishing additional "
                                                      << "Cavium Octeon devices." << std::endl;
            break;
        }
    }
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
        << "Publish total " << i << " Cavium Octeon devices." << std::endl;
}

void PciSvcHlpr::addSingleOcteon(Table& table, uint16_t devid, uint16_t rev) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kCaviumVendor, devid);
    unsigned found = 0;
    // Only the first device of the id is published, as npu01 with devindex 0; absence is logged as
    // a total of 0, not as an error.
    if (r.first != r.second) {
        PciDevInfo tmpl;
        tmpl.devclass = kNpuClass;
        tmpl.vendor = kCaviumVendor;
        tmpl.devid = devid;
        tmpl.rev = rev;
        tmpl.owner = kOwner;
        PciLoc loc = locOf(*r.first);
        loc.function = 0;
        Inserter(table, tmpl)("npu01", loc).devindex = 0;
        found = 1;
    }
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
        << "Publish total " << found << " Cavium Octeon devices." << std::endl;
}

void PciSvcHlpr::addOcteonQ274(Table& table) {
    // Each blade passes its own device id and a fixed revision.
    addSingleOcteon(table, kOcteonQ274Devid, 1);
}

void PciSvcHlpr::addOcteonQ665(Table& table) {
    addSingleOcteon(table, kOcteonQ665Devid, 2);
}

void PciSvcHlpr::addCaveCreek(Table& table) {
    const unsigned pmxs = numPmxs();
    const unsigned dies = numDies();
    NodeList nodes;
    m_inventory->lkupbyVendorDevid(nodes, kIntelVendor, kCaveCreekDevid);
    unsigned idx = 0;
    for (PciDevNode const* node : nodes) {
        PciDevInfo const& dev = node->info;
        PciDevInfo tmpl;
        tmpl.devclass = kCoprocClass;
        tmpl.vendor = kIntelVendor;
        tmpl.devid = kCaveCreekDevid;
        tmpl.rev = dev.rev;
        tmpl.owner = kOwner;
        // A fresh template for each device carries that device's revision.
        Inserter insert(table, tmpl);
        // One entry per instance, all at the device's location; with no instances a device
        // publishes nothing, but it is still counted in the log.
        for (unsigned e = 0; e < pmxs; ++e) {
            PciDevInfo& stored = insert(numberedName("coproc", idx + 1), locOf(dev));
            // idx runs across devices: two devices and four instances give coproc01..08 with
            // devindex 0, 1, 2, 3, 0, 1, 2, 3.
            stored.devindex = static_cast<uint8_t>(idx % pmxs);
            // Four instances on two dies put instances 0 and 1 on die 0, and 2 and 3 on die 1.
            stored.die = (stored.devindex * dies) / pmxs;
            // The link's speed code times its width.
            uint32_t link =
                PciDev::readPcieCapEntry(static_cast<uint8_t>(dev.bus), static_cast<uint8_t>(dev.slot),
                                         static_cast<uint8_t>(dev.func), kLinkStatusOffset);
            // The link is read again for each entry; a status of 0x43 gives 3 times 4, a factor of
            // 12.
            stored.bandwidth_factor = (link & 0xF) * ((link & 0x3F0) >> 4);
            ++idx;
        }
    }
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
        << "Detected total " << nodes.size() << " Cave Creek devices for total " << pmxs << " Pmxs."
        << std::endl;
    LogDev::Ostream os2;
    os2(LOG_LVL_NOTICE, kSrc, __LINE__, true)
        << "Publish total " << idx << " virtual Cave Creek devices." << std::endl;
}

}  // namespace Hal
