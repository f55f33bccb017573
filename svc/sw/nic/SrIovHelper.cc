/*
 * Reads a physical function's SR-IOV extended capability from PCI config space and turns a VF
 * index into that VF's bus, device and function. probe walks the extended capability list from
 * 0x100 to the SR-IOV header. It then caches the VF count, first-VF offset, stride and VF device
 * id, and locateVf works only from these and the PF's routing id. Without the capability all four
 * are zero, so locateVf rejects every index.
 */
#include "svc/sw/nic/SrIovHelper.h"

#include <string>

#include "core/SvcErr.h"

namespace Hal {

namespace {

const uint16_t kSrIovCapId = 0x0010;
const int kSrIovVersion = 1;
const uint16_t kExtCapStart = 0x100;
// Headers read before a list is taken to loop.
const unsigned kExtCapBudget = 240;
const uint16_t kNumVfs = 0x10;
const uint16_t kOffsetStride = 0x14;
const uint16_t kVfDevId = 0x18;

}  // namespace

SrIovHelper::SrIovHelper() : pci_(&PciDev::instance()) {}

SrIovHelper::SrIovHelper(PciLoc const& pf) : SrIovHelper() {
    probe(pf);
}

SrIovHelper::SrIovHelper(PciDev const& pci) : pci_(&pci) {}

SrIovHelper::SrIovHelper(PciDev const& pci, PciLoc const& pf) : pci_(&pci) {
    probe(pf);
}

void SrIovHelper::probe(PciLoc const& pf) {
    // Packs the PF's location as bus in 8 bits, device in 5 and function in 3, so 3:00.1 becomes
    // 0x0301.
    pf_rid_ = static_cast<uint16_t>((pf.bus & 0xFF) << 8 | (pf.device & 0x1F) << 3 | (pf.function & 0x7));
    uint16_t const c = offsetOfExtCap(pf, kSrIovCapId, kSrIovVersion);
    if (c == 0) {
        num_vf_ = 0;
        vf_offset_ = 0;
        vf_stride_ = 0;
        vf_dev_id_ = 0;
        return;
    }
    // The VF count is the low half of the dword at +0x10.
    num_vf_ = static_cast<uint16_t>(readConfigValue(pf, static_cast<uint16_t>(c + kNumVfs)));
    uint32_t const offsetStride = readConfigValue(pf, static_cast<uint16_t>(c + kOffsetStride));
    // Offset is the low half of the dword at +0x14, and stride is the high half.
    vf_offset_ = static_cast<uint16_t>(offsetStride);
    vf_stride_ = static_cast<uint16_t>(offsetStride >> 16);
    // The VF device id is the high half of the dword at +0x18.
    vf_dev_id_ = static_cast<uint16_t>(readConfigValue(pf, static_cast<uint16_t>(c + kVfDevId)) >> 16);
}

uint16_t SrIovHelper::offsetOfExtCap(PciLoc const& loc, uint16_t capId, int version) const {
    uint16_t offset = kExtCapStart;
    for (unsigned budget = kExtCapBudget;;) {
        uint32_t const h = readConfigValue(loc, offset);
        // A header holds the capability id in bits 0 to 15, the version in bits 16 to 19, and the
        // next offset in bits 20 to 31.
        if ((h & 0xFFFF) == capId && static_cast<int>((h >> 16) & 0xF) == version) {
            return offset;
        }
        // After 240 headers the list is taken to loop, and the search reports not found rather
        // than spin.
        if (--budget == 0) {
            return 0;
        }
        uint16_t const next = static_cast<uint16_t>(h >> 20);
        // A zero next pointer ends the list.
        if (next == 0) {
            return 0;
        }
        offset = next;
    }
}

uint32_t SrIovHelper::readConfigValue(PciLoc const& loc, uint16_t offset) const {
    return pci_->read32(static_cast<uint8_t>(loc.bus), static_cast<uint8_t>(loc.device),
                        static_cast<uint8_t>(loc.function), offset);
}

PciLoc SrIovHelper::locateVf(uint16_t n) const {
    if (n >= num_vf_) {
        // Reported, not asserted: a caller's bad index must not end the
        // process that loaded the library.
        throw BadParmSvcErr("SrIovHelper::locateVf: n < num_vf_ does not hold (n=" + std::to_string(n) +
                            ", num_vf_=" + std::to_string(num_vf_) + ")");
    }
    // Unsigned throughout: n times the stride alone can pass what an int holds.
    uint16_t const rid = static_cast<uint16_t>(uint32_t{pf_rid_} + vf_offset_ + uint32_t{n} * vf_stride_);
    // Splits the routing id back up. With PF 0x0300, offset 0x80, stride 2 and n=1, rid is 0x0382:
    // bus 3, device 16, function 2.
    PciLoc loc;
    loc.bus = rid >> 8;
    loc.device = (rid >> 3) & 0x1F;
    loc.function = rid & 0x7;
    return loc;
}

}  // namespace Hal
