/*
 * Front-panel LED calls go straight to a CPLD helper the service owns. Disk LEDs take a longer
 * path: hdLedSet finds the SATA controller's register base and enables its window through the
 * sysfs PCI configuration file, maps the GPIO index and data registers, and under a class-wide
 * lock rewrites one disk's byte of the SGPIO LED register. The configuration descriptor is cached
 * in pciFd, with its mode in pciFdMode, until pciCleanup closes it.
 */
#include "svc/annun/M637AnnunSvc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/HalRoot.h"
#include "dev/firmware/Mmio.h"
#include "dev/pci/PciDev.h"
#include "svc/annun/DiskBayLeds.h"

namespace Hal {

namespace {

const char kI2cBus[] = "/dev/i2c-0";
const int kCpldMux = 0x70;
const int kCpldChannel = 8;
const unsigned kPathMax = 512;
const unsigned char kMmioEnable = 0x80;
const unsigned kSgpioEnable = 0x0B0B0000;

// Activity, locate, fault.
const DiskLedBits kLeds[3] = {
    {0xE0, 0x40, 0x20, 0},
    {0x18, 0x10, 0x08, 0},
    {0x07, 0x06, 0x07, 0},
};

}  // namespace

// Entry n-1 clears disk n's byte of the LED register and keeps the other three disks' bytes.
const uint32_t M637AnnunSvc::hdLedMaskMap[4] = {0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF};

// Static, so every instance shares it; all of them address the same fixed PCI function.
std::mutex M637AnnunSvc::hdLock;

M637AnnunSvc::M637AnnunSvc() : leds(new CpldLedHelper(kCpldMux, kI2cBus, kCpldChannel)) {}

M637AnnunSvc::~M637AnnunSvc() {
    pciCleanup();
}

void M637AnnunSvc::ledInit() {}

void M637AnnunSvc::ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                          uint32_t& timeout) {
    leds->ledSet(led, color, blink, slot, timeout);
}

void M637AnnunSvc::ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                          uint32_t& timeout) {
    leds->ledGet(led, color, blink, slot, timeout);
}

void M637AnnunSvc::lcdRegister(uint16_t) {}

void M637AnnunSvc::lcdUnregister() {}

void M637AnnunSvc::hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink) {
    if (hdnum < 1 || hdnum > 4) {
        return;
    }
    // The configuration file is closed on every way out.
    struct Cleanup {
        M637AnnunSvc* svc;
        ~Cleanup() { svc->pciCleanup(); }
    } cleanup{this};
    Mmio mmio;
    // The low 16 bits of the base address register are masked off to leave the start of the
    // region.
    unsigned base = PciDev::read32(MARVELL_SATA_CTRL_BUS, MARVELL_SATA_CTRL_DEV, MARVELL_SATA_CTRL_FUN,
                                   MARVELL_SATA_MMIO_OFF) &
                    0xFFFF0000u;
    hal_pci_dev_t_ dev = {MARVELL_SATA_CTRL_BUS, MARVELL_SATA_CTRL_DEV, MARVELL_SATA_CTRL_FUN};
    unsigned char ctl = 0;
    // Without the byte as it stands there is nothing sound to write back.
    if (pciConfigRead(&dev, MARVELL_SATA_MMIO_CTL, &ctl, 1) == 1) {
        ctl = static_cast<unsigned char>(ctl | kMmioEnable);
        pciConfigWrite(&dev, MARVELL_SATA_MMIO_CTL, &ctl, 1);
    }
    mmio.initMap(base + MARVELL_GPIO_INDX_REG, 0);
    {
        std::lock_guard<std::mutex> g(hdLock);
        // The data register shows whichever SGPIO register the index register last selected, so
        // each data access follows its own index write.
        unsigned index = MARVEL_SGPIO_CMD_REG;
        mmio.writew(MARVELL_GPIO_INDX_REG, index);
        unsigned cmd = mmio.readw(MARVELL_GPIO_DATA_REG) | kSgpioEnable;
        mmio.writew(MARVELL_GPIO_DATA_REG, cmd);
        index = MARVEL_SGPIO_LED_REG;
        mmio.writew(MARVELL_GPIO_INDX_REG, index);
        unsigned value = mmio.readw(MARVELL_GPIO_DATA_REG);
        setHdVal(hdnum, led, on, blink, value);
        mmio.writew(MARVELL_GPIO_DATA_REG, value);
    }
}

void M637AnnunSvc::setOneHdOneLedVal(const HdLedNum& led, const bool& on, bool blink, unsigned& value) {
    applyDiskLed(kLeds, led, on, blink, value);
}

void M637AnnunSvc::setAllHdLedVal(int hdnum, unsigned value, unsigned& reg) {
    if (hdnum < 1 || hdnum > 4) {
        return;
    }
    // Example: disk 2, value 0x5A and reg 0x11223344 give (0x11223344 & 0xFFFF00FF) | 0x5A00 =
    // 0x11225A44.
    reg = (reg & hdLedMaskMap[hdnum - 1]) | ((value & 0xFF) << (8 * (hdnum - 1)));
}

void M637AnnunSvc::setHdVal(int hdnum, const HdLedNum& led, bool on, bool blink, unsigned& reg) {
    if (hdnum < 1 || hdnum > 4) {
        return;
    }
    // Disk 3 of reg 0x11223344 takes bits 16 to 23, which gives 0x22.
    unsigned value = (reg >> (8 * (hdnum - 1))) & 0xFF;
    setOneHdOneLedVal(led, on, blink, value);
    setAllHdLedVal(hdnum, value, reg);
}

void M637AnnunSvc::getPciName(hal_pci_dev_t_* dev, char* name, char* path) {
    // Bus 4, device 0, function 0 and name config give /sys/bus/pci/devices/0000:04:00.0/config; a
    // longer result is cut to 511 characters.
    std::snprintf(path, kPathMax, "%s%02x:%02x.%d/%s", "/sys/bus/pci/devices/0000:", dev->bus, dev->dev,
                  static_cast<int>(dev->fun), name);
}

int M637AnnunSvc::pciConfigSetup(hal_pci_dev_t_* dev, int write) {
    // A read-write descriptor also serves reads, but a read-only one is closed and reopened for a
    // write, as happens in hdLedSet between reading and writing the control byte.
    if (pciFd >= 0 && write <= pciFdMode) {
        return 0;
    }
    pciCleanup();
    char path[kPathMax];
    char name[] = "config";
    getPciName(dev, name, path);
    int fd = ::open(rootedPath(path).c_str(), (write != 0 ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        std::printf("Cannot open %s, errno:%d", path, errno);
        return -1;
    }
    pciFd = fd;
    pciFdMode = write != 0 ? 1 : 0;
    return 0;
}

int M637AnnunSvc::pciConfigRead(hal_pci_dev_t_* dev, int offset, unsigned char* buf, int count) {
    if (pciConfigSetup(dev, 0) != 0) {
        return 0;
    }
    // A short transfer or an error from pread counts as failure.
    return ::pread(pciFd, buf, static_cast<size_t>(count), offset) == count ? 1 : 0;
}

int M637AnnunSvc::pciConfigWrite(hal_pci_dev_t_* dev, int offset, unsigned char* buf, int count) {
    if (pciConfigSetup(dev, 1) != 0) {
        return 0;
    }
    return ::pwrite(pciFd, buf, static_cast<size_t>(count), offset) == count ? 1 : 0;
}

void M637AnnunSvc::pciCleanup() {
    if (pciFd >= 0) {
        ::close(pciFd);
        pciFd = -1;
    }
}

}  // namespace Hal
