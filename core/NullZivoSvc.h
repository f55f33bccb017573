#ifndef HAL_CORE_NULLZIVOSVC_H
#define HAL_CORE_NULLZIVOSVC_H

#include "svc/zivo/ZivoSvc.h"

namespace Hal {

// The packet-ASIC service of a platform without the ASIC.
class NullZivoSvc : public ZivoSvc {
public:
    NullZivoSvc() = default;
    ~NullZivoSvc() override;
    void resetChip(bool hold) override;
    void resetCam(bool hold) override;
    void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width, uint8_t& banks,
                      uint8_t& density) override;
    const char* getVersion() const override;
};

}  // namespace Hal

#endif
