#ifndef HAL_SVC_ANNUN_CALDRIXANNUNSVC_H
#define HAL_SVC_ANNUN_CALDRIXANNUNSVC_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "svc/annun/AnnunSvc.h"
#include "svc/annun/CpldLedHelper.h"

namespace Hal {

class Mmio;

// The annunciator of the K586, K651 and K916 appliances: front-panel LEDs on
// the board CPLD, disk-bay LEDs in the GPIO transmit register of the south
// bridge's SATA function at PCI 01:0F.0 (disk 1 the highest byte), mapped
// once for the service's life. No LCD of its own.
class CaldrixAnnunSvc : public AnnunSvc {
public:
    static constexpr uint32_t ht1100HdBusNum = 1;
    static constexpr uint32_t ht1100HdDevNum = 0x0F;
    static constexpr uint32_t ht1100HdFunNum = 0;
    static constexpr uint32_t ht1100HdMmioOffset = 0x1C;
    static constexpr uint32_t hdGpioTxOffset = 0x4200;
    static const uint32_t hdLedMaskMap[4];

    // Throws the memory-window, PCI and I2C errors.
    CaldrixAnnunSvc();
    ~CaldrixAnnunSvc() override;

    void ledInit() override;
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;
    // Disks 1 to 4; throws BadParmSvcErr for any other number.
    void hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink) override;

    void setOneHdLedVal(const HdLedNum& led, const bool& on, bool blink, unsigned& value);
    void setAllHdLedVal(const int& hdnum, unsigned& value, unsigned& reg);

private:
    unsigned mmioBase;
    std::unique_ptr<Mmio> mmio;
    std::unique_ptr<CpldLedHelper> leds;
    // One read-modify-write of the shared disk-LED register at a time.
    static std::mutex hdLock;
};

}  // namespace Hal

#endif
