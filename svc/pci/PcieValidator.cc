/*
 * Checks that devices named in a copied name-to-location table trained to the expected PCI Express
 * lane width. ckDev looks the name up, reads the link status register of the device's PCI Express
 * capability and compares its width field. ckDevs runs a list of such checks in order.
 */
#include "svc/pci/PcieValidator.h"

#include "core/LogDev.h"
#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevErr.h"

namespace Hal {

namespace {

// The checks report under the unit of the presence predicate.
char const kSrc[] = "pci/PciValidatorImpl";

// Link status register offset; its width field is bits 4 to 9, so a status of 0x43 reads as width
// 4.
const uint32_t kLinkStatusOffset = 0x12;
const uint32_t kLinkWidthMask = 0x3F0;
const unsigned kLinkWidthShift = 4;

}  // namespace

PcieValidator::PcieValidator(std::map<std::string, PciDevInfo> const& table) : m_table(table) {}

bool PcieValidator::ckDev(std::string const& name, uint32_t width, bool optional) const {
    auto it = m_table.find(name);
    // A name missing from the table passes only when it is marked optional.
    if (it == m_table.end()) {
        LogDev::Ostream os;
        if (optional) {
            os(LOG_LVL_INFO, kSrc, __LINE__, true)
                << "Optional device " << name << " not found. Skip checking." << std::endl;
            return true;
        }
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "Unable to access PCIe device " << name << std::endl;
        return false;
    }
    PciDevInfo const& dev = it->second;
    // A width mismatch and both caught errors all end at the shared false below.
    try {
        uint32_t status =
            PciDev::readPcieCapEntry(static_cast<uint8_t>(dev.bus), static_cast<uint8_t>(dev.slot),
                                     static_cast<uint8_t>(dev.func), kLinkStatusOffset);
        uint32_t actual = (status & kLinkWidthMask) >> kLinkWidthShift;
        if (actual == width) {
            return true;
        }
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true)
            << "PCIe device at (" << std::hex << dev.bus << ":" << dev.slot << "." << dev.func << std::dec
            << ") negotiated lane width incorrectly (expected: " << width << ", actual: " << actual << ")"
            << std::endl;
    } catch (PciDevNotFndErr const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "Device at " << std::hex << dev.bus << ":" << dev.slot << "."
                                              << dev.func << " not found:" << e.what() << std::endl;
    } catch (PciDevIoErr const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true)
            << "Failed to access PCIe device at " << std::hex << dev.bus << ":" << dev.slot << "." << dev.func
            << ":" << e.what() << std::endl;
    }
    return false;
}

// Stops at the first failure, so later devices are neither read nor logged.
bool PcieValidator::ckDevs(std::vector<PcieCheck> const& checks) const {
    for (PcieCheck const& c : checks) {
        if (!ckDev(c.name, c.width, c.optional)) {
            return false;
        }
    }
    return true;
}

}  // namespace Hal
