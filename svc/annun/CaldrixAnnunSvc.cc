/*
 * Front-panel LED calls go straight to a CPLD LED helper on I2C, while disk-bay LEDs are set by a
 * read-modify-write of one memory-mapped GPIO register. The constructor reads the window's base
 * from PCI config space and maps it. hdLedSet then extracts the disk's byte, applies the LED
 * table, merges the byte back with the per-disk mask and writes the register, all under a mutex
 * shared by every instance.
 */
#include "svc/annun/CaldrixAnnunSvc.h"

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/firmware/Mmio.h"
#include "dev/pci/PciDev.h"
#include "svc/annun/DiskBayLeds.h"

namespace Hal {

namespace {

const char kSrc[] = "annun/CaldrixAnnunSvc";
const char kI2cBus[] = "/dev/i2c-0";
// The CPLD sits behind an I2C multiplexer at this address, reached on this channel of the bus
// above.
const int kCpldMux = 0x70;
const int kCpldChannel = 8;

// Activity, locate, fault; locate and fault exclude each other when lit.
const DiskLedBits kLeds[3] = {
    {0xE0, 0x40, 0x20, 0},
    {0x18, 0x10, 0x08, 0x07},
    {0x07, 0x03, 0x01, 0x18},
};

}  // namespace

// Each mask clears one disk's byte: disk 2's entry keeps everything but bits 16 to 23.
const uint32_t CaldrixAnnunSvc::hdLedMaskMap[4] = {0x00FFFFFF, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};

std::mutex CaldrixAnnunSvc::hdLock;

CaldrixAnnunSvc::CaldrixAnnunSvc()
    : mmioBase(0), mmio(new Mmio), leds(new CpldLedHelper(kCpldMux, kI2cBus, kCpldChannel)) {
    mmioBase = PciDev::read32(ht1100HdBusNum, ht1100HdDevNum, ht1100HdFunNum, ht1100HdMmioOffset);
    mmio->initMap(mmioBase + hdGpioTxOffset, 0);
}

CaldrixAnnunSvc::~CaldrixAnnunSvc() = default;

void CaldrixAnnunSvc::ledInit() {}

void CaldrixAnnunSvc::ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                             uint32_t& timeout) {
    leds->ledSet(led, color, blink, slot, timeout);
}

void CaldrixAnnunSvc::ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                             uint32_t& timeout) {
    leds->ledGet(led, color, blink, slot, timeout);
}

void CaldrixAnnunSvc::lcdRegister(uint16_t) {}

void CaldrixAnnunSvc::lcdUnregister() {}

void CaldrixAnnunSvc::hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink) {
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "Caldrix hdLedSet with base = 0x" << std::hex << mmioBase
                                            << " offset: " << hdGpioTxOffset << std::dec << std::endl;
    if (hdnum < 1 || hdnum > 4) {
        throw BadParmSvcErr("hdLedSet() - incorrect HD num.");
    }
    std::lock_guard<std::mutex> g(hdLock);
    unsigned reg = mmio->readw(hdGpioTxOffset);
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "Caldrix mmio.readw addr = 0x" << std::hex << hdGpioTxOffset
                                            << " val = 0x" << reg << std::dec << std::endl;
    // Disk 1 shifts by 24 and disk 4 by 0: from reg 0x12345678, disk 2 takes 0x34.
    unsigned value = (reg >> (8 * (4 - hdnum))) & 0xFF;
    setOneHdLedVal(led, on, blink, value);
    setAllHdLedVal(hdnum, value, reg);
    mmio->writew(hdGpioTxOffset, reg);
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "Caldrix mmio.writew addr = 0x" << std::hex << hdGpioTxOffset
                                            << " val = 0x" << reg << std::dec << std::endl;
}

void CaldrixAnnunSvc::setOneHdLedVal(const HdLedNum& led, const bool& on, bool blink, unsigned& value) {
    applyDiskLed(kLeds, led, on, blink, value);
}

void CaldrixAnnunSvc::setAllHdLedVal(const int& hdnum, unsigned& value, unsigned& reg) {
    // Checked again because the method is public; an out-of-range disk leaves `reg` and `value`
    // untouched.
    if (hdnum < 1 || hdnum > 4) {
        return;
    }
    // Disk 2 with byte 0x40: value becomes 0x400000 and replaces bits 16 to 23 of reg.
    value <<= 8 * (4 - hdnum);
    reg = (reg & hdLedMaskMap[hdnum - 1]) | value;
}

}  // namespace Hal
