#include "svc/pci/PciValidatorImpl.h"

#include <algorithm>
#include <utility>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevComp.h"

namespace Hal {

namespace {

const uint32_t kVirtualFlag = 0x20;

}  // namespace

PciValidatorImpl::PciValidatorImpl(PciSource source) : m_source(std::move(source)) {}

PciValidatorImpl::~PciValidatorImpl() = default;

bool PciValidatorImpl::operator()(const PciDevInfo& dev) const {
    if (dev.flags & kVirtualFlag) {
        return true;
    }
    // The class range is sorted by location, so the first function at the
    // location is found by bisection.
    PciDev::Range r = takePci(m_source).lkup(dev.devclass);
    auto it = std::lower_bound(r.first, r.second, dev, PciUniqueComp());
    if (it == r.second || PciUniqueComp()(dev, *it)) {
        return false;
    }
    return it->vendor == dev.vendor && it->devid == dev.devid;
}

}  // namespace Hal
