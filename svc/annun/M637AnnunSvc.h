#ifndef HAL_SVC_ANNUN_M637ANNUNSVC_H
#define HAL_SVC_ANNUN_M637ANNUNSVC_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "svc/annun/AnnunSvc.h"
#include "svc/annun/CpldLedHelper.h"

namespace Hal {

// The annunciator of the M637, M363 and M728 appliances: front-panel LEDs
// on the board CPLD, disk-bay LEDs in the SGPIO LED register of the SATA
// controller at PCI 04:00.0 (disk 1 the lowest byte). No LCD of its own.
class M637AnnunSvc : public AnnunSvc {
public:
    struct hal_pci_dev_t_ {
        uint8_t bus;
        uint8_t dev;
        uint8_t fun;
    };

    static constexpr uint32_t MARVELL_SATA_CTRL_BUS = 4;
    static constexpr uint32_t MARVELL_SATA_CTRL_DEV = 0;
    static constexpr uint32_t MARVELL_SATA_CTRL_FUN = 0;
    static constexpr uint32_t MARVELL_SATA_MMIO_OFF = 0x20;
    static constexpr uint32_t MARVELL_SATA_MMIO_CTL = 0x44;
    static constexpr uint32_t MARVELL_GPIO_INDX_REG = 0x270;
    static constexpr uint32_t MARVELL_GPIO_DATA_REG = 0x274;
    static constexpr uint32_t MARVEL_SGPIO_CMD_REG = 0;
    static constexpr uint32_t MARVEL_SGPIO_LED_REG = 0x38;
    static const uint32_t hdLedMaskMap[4];

    // Throws the I2C errors when the CPLD cannot be reached.
    M637AnnunSvc();
    ~M637AnnunSvc() override;

    void ledInit() override;
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;
    // Disks 1 to 4; any other number is ignored. Opens, maps and closes
    // everything within the call.
    void hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink) override;

    void setOneHdOneLedVal(const HdLedNum& led, const bool& on, bool blink, unsigned& value);
    void setAllHdLedVal(int hdnum, unsigned value, unsigned& reg);
    void setHdVal(int hdnum, const HdLedNum& led, bool on, bool blink, unsigned& reg);

    // The function's sysfs file `name` ("config"), at most 512 bytes.
    void getPciName(hal_pci_dev_t_* dev, char* name, char* path);
    // 0 when the configuration file is open for at least `write` (0 read,
    // 1 read-write); -1 when it cannot be opened.
    int pciConfigSetup(hal_pci_dev_t_* dev, int write);
    // 1 when exactly `count` bytes moved at `offset`, else 0.
    int pciConfigRead(hal_pci_dev_t_* dev, int offset, unsigned char* buf, int count);
    int pciConfigWrite(hal_pci_dev_t_* dev, int offset, unsigned char* buf, int count);
    void pciCleanup();

private:
    std::unique_ptr<CpldLedHelper> leds;
    int pciFd = -1;
    int pciFdMode = 0;
    // One read-modify-write of the shared disk-LED register at a time.
    static std::mutex hdLock;
};

}  // namespace Hal

#endif
