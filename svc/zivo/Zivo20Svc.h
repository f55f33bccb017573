#ifndef HAL_SVC_ZIVO_ZIVO20SVC_H
#define HAL_SVC_ZIVO_ZIVO20SVC_H

#include "svc/sw/PciSource.h"
#include "svc/zivo/ZivoSvc.h"

namespace Hal {

// The second generation on the Q274, Q665 and Q709 blades: it only tells
// its generation, "20", while the ASIC's PCI function (0xB7B7:0x0006) is
// known to the host; every other operation throws NoSuchSvcErr.
class Zivo20Svc : public ZivoSvc {
public:
    // An empty source is the process-wide PCI inventory, made on first use.
    explicit Zivo20Svc(PciSource pci = PciSource()) : pci(std::move(pci)) {}
    ~Zivo20Svc() override;

    void resetChip(bool hold) override;
    void resetCam(bool hold) override;
    void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width, uint8_t& banks,
                      uint8_t& density) override;
    // NoSuchSvcErr without the PCI function.
    const char* getVersion() const override;

private:
    PciSource pci;
};

}  // namespace Hal

#endif
