#ifndef HAL_SVC_SW_SRIOVHELPER_H
#define HAL_SVC_SW_SRIOVHELPER_H

#include <cstdint>

#include "dev/pci/PciDev.h"
#include "svc/sw/PciLoc.h"

namespace Hal {

// The SR-IOV capability of one physical function and where its virtual
// functions sit. It only reads configuration space: NumVFs is what the
// function was set to, not what it could have.
class SrIovHelper {
public:
    // The process-wide inventory, created on first use; nothing is read
    // before probe().
    SrIovHelper();
    explicit SrIovHelper(PciLoc const& pf);
    // Over another inventory (a test's).
    explicit SrIovHelper(PciDev const& pci);
    SrIovHelper(PciDev const& pci, PciLoc const& pf);

    // Sets all five values from the function's configuration space; a
    // function without an SR-IOV capability of version 1 gets 0 for the
    // four capability values. A failed read leaves the values set so far.
    void probe(PciLoc const& pf);

    // The offset of the capability in the extended list, 0 when absent.
    // Next pointers are followed as they are; at most 240 headers are read,
    // so a list that loops ends with 0.
    uint16_t offsetOfExtCap(PciLoc const& loc, uint16_t capId, int version) const;
    uint32_t readConfigValue(PciLoc const& loc, uint16_t offset) const;

    // Where virtual function n (from 0) sits. The routing ID wraps at
    // 65536. Throws BadParmSvcErr for n at or above NumVFs.
    PciLoc locateVf(uint16_t n) const;

    uint16_t getNumVfs() const { return num_vf_; }
    uint16_t getVfOffset() const { return vf_offset_; }
    uint16_t getVfStride() const { return vf_stride_; }
    uint16_t getDevId() const { return vf_dev_id_; }

private:
    uint16_t pf_rid_ = 0;
    uint16_t num_vf_ = 0;
    uint16_t vf_offset_ = 0;
    uint16_t vf_stride_ = 0;
    uint16_t vf_dev_id_ = 0;
    PciDev const* pci_;
};

}  // namespace Hal

#endif
