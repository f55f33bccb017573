#ifndef HAL_SVC_SENSOR_S2765SENSIMPL_H
#define HAL_SVC_SENSOR_S2765SENSIMPL_H

#include <memory>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "dev/pport/PPEepromDev.h"
#include "svc/sensor/host/HostSensSvc.h"

namespace Hal {

// The S2765 board: three banked monitors on the host SMBus (0x29, 0x2A,
// 0x2B), programmed at construction; fan failure bits, CPU fans and
// temperatures, and the power supplies from a word of the parallel-port
// EEPROM and the supply signals at 0x2F. Each monitor sequence holds that
// monitor's lock, so no other caller selects a bank between a selection and
// its reads.
class S2765SensImpl : public HostSensSvc {
public:
    // Throws the I2C errors; the monitors already opened are released.
    S2765SensImpl(int numfan, int numpwr, int numcpu);
    ~S2765SensImpl() override;
    S2765SensImpl(S2765SensImpl const&) = delete;
    S2765SensImpl& operator=(S2765SensImpl const&) = delete;

    void initWinbond1();
    void initWinbond2();
    void initWinbond3();
    // 0 for a count of 0; no count stands for a stopped fan.
    int cnvrtSpeed(unsigned char count);

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;

private:
    // Selects `bank` on `dev` and reads `reg`; the caller holds the lock.
    int readBanked(I2cDev& dev, unsigned char bank, unsigned char reg);

    int numfan;
    int numpwr;
    int numcpu;
    // Released in reverse: the third first.
    std::unique_ptr<I2cDev> m_first;
    std::unique_ptr<I2cDev> m_second;
    std::unique_ptr<I2cDev> m_third;
    PPEepromDev* m_eeprom;
};

}  // namespace Hal

#endif
