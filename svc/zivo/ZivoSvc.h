#ifndef HAL_SVC_ZIVO_ZIVOSVC_H
#define HAL_SVC_ZIVO_ZIVOSVC_H

#include <cstdint>

namespace Hal {

// The packet-acceleration ASIC: its generation, the reset lines of the ASIC
// and its CAM, and the parameters of its SDRAM.
class ZivoSvc {
public:
    virtual ~ZivoSvc();
    virtual void resetChip(bool hold) = 0;
    virtual void resetCam(bool hold) = 0;
    // Row and column address bits, ranks, primary width, banks per device
    // and rank density, in this order.
    virtual void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width,
                              uint8_t& banks, uint8_t& density) = 0;
    virtual const char* getVersion() const = 0;
};

}  // namespace Hal

#endif
