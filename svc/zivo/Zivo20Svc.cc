/*
 * Answers only the generation query, and only while the PCI source lists a function with vendor
 * kVendor and device kDevice. The reset and SDRAM operations throw NoSuchSvcErr whose text is
 * their own signature.
 */
#include "svc/zivo/Zivo20Svc.h"

#include "core/SvcErr.h"

namespace Hal {

namespace {

uint16_t const kVendor = 0xB7B7;
uint16_t const kDevice = 0x0006;

}  // namespace

Zivo20Svc::~Zivo20Svc() = default;

void Zivo20Svc::resetChip(bool) {
    throw NoSuchSvcErr("virtual void Hal::Zivo20Svc::resetChip(bool)");
}

void Zivo20Svc::resetCam(bool) {
    throw NoSuchSvcErr("virtual void Hal::Zivo20Svc::resetCam(bool)");
}

void Zivo20Svc::getSdramData(uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&) {
    throw NoSuchSvcErr(
        "virtual void Hal::Zivo20Svc::getSdramData(uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, "
        "uint8_t&)");
}

const char* Zivo20Svc::getVersion() const {
    PciDev::Range found = takePci(pci).lkupbyVendorDevid(kVendor, kDevice);
    // An empty range, where begin equals end, means no matching function was listed.
    if (found.first == found.second) {
        throw NoSuchSvcErr("virtual const char* Hal::Zivo20Svc::getVersion() const");
    }
    return "20";
}

}  // namespace Hal
