#ifndef HAL_SVC_ZIVO_ZIVOSCCPSVC_H
#define HAL_SVC_ZIVO_ZIVOSCCPSVC_H

#include "dev/card/SccpCpldDev.h"
#include "dev/i2c/MkI2cDev.h"
#include "svc/zivo/ZivoSvc.h"
#include "svc/zivo/ZivoSvcImpl.h"

namespace Hal {

// A packet ASIC behind the switch card's controller: its reset and its
// CAM's are bits 2 and 3 of CPLD register 5 (0 holds in reset), changed
// under the CPLD's own lock so that no other user's bits of the register are
// lost; the SDRAM parameters come from ZivoSvcImpl. The generation is the
// derived class's.
class ZivoSccpSvc : public ZivoSvc {
public:
    ~ZivoSccpSvc() override;
    void resetChip(bool hold) override;
    void resetCam(bool hold) override;
    void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width, uint8_t& banks,
                      uint8_t& density) override;

protected:
    // Both devices are shared and outlive the service.
    explicit ZivoSccpSvc(SccpCpldDev& cpld = SccpCpldDevHolder::Instance(),
                         I2cDev& spd = ZivoSccpI2cDev::Instance());

private:
    void setResetBit(uint8_t bit, bool hold);

    SccpCpldDev& cpld;
    ZivoSvcImpl impl;
};

// The first generation: a release of the ASIC's reset is followed by its
// three start-up register writes (device 0x60), every time.
class Zivo10Svc : public ZivoSccpSvc {
public:
    explicit Zivo10Svc(SccpCpldDev& cpld = SccpCpldDevHolder::Instance(),
                       I2cDev& spd = ZivoSccpI2cDev::Instance(), I2cDev& asic = Zivo10I2cDev::Instance());
    ~Zivo10Svc() override;

    // A failed start-up write leaves the ones before it done.
    void resetChip(bool hold) override;
    const char* getVersion() const override;

private:
    I2cDev& asic;
};

}  // namespace Hal

#endif
