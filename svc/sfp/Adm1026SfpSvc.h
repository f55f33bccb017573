#ifndef HAL_SVC_SFP_ADM1026SFPSVC_H
#define HAL_SVC_SFP_ADM1026SFPSVC_H

#include <cstddef>
#include <cstdint>

#include "dev/i2c/MkI2cDev.h"
#include "svc/sfp/SccpSfpInfo.h"
#include "svc/sfp/SfpSignalSvc.h"

namespace Hal {

// The Brimlo boards, whose module signals are general-purpose pins of the
// ADM1026 hardware monitor (register 0x25); module EEPROMs through
// SccpSfpInfo. Construction sets the monitor's pin configuration registers
// to 0xAA (all four pins of each inputs); a failing write throws the I2C
// error and no service exists.
class Adm1026SfpSvc : public SfpSignalSvc {
public:
    ~Adm1026SfpSvc() override;
    void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset, uint32_t length) override;

protected:
    // `adm` is shared and outlives the service; `pinRegs` are the pin
    // configuration registers the board uses.
    Adm1026SfpSvc(SfpBoard const& board, I2cDev& adm, uint8_t const* pinRegs, std::size_t pinRegCount);
    void readSources(SfpSignal const& signal, SfpSources& bytes) override;

private:
    I2cDev& adm;
    SccpSfpInfo info;
};

class Brimlo8044SfpSvc : public Adm1026SfpSvc {
public:
    explicit Brimlo8044SfpSvc(I2cDev& adm = Adm1026I2cDev::Instance());
};

class Brimlo7652SfpSvc : public Adm1026SfpSvc {
public:
    explicit Brimlo7652SfpSvc(I2cDev& adm = Adm1026I2cDev::Instance());
};

}  // namespace Hal

#endif
