#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CpldBusFixture.h"
#include "DaemonFixture.h"
#include "FirmwareImage.h"
#include "I2cFixture.h"
#include "PciFixture.h"
#include "core/SvcErr.h"
#include "svc/annun/CaldrixAnnunSvc.h"
#include "svc/annun/M637AnnunSvc.h"
#include "svc/annun/PendraxAnnunSvc.h"

namespace {

using namespace Hal;

const uint32_t kM637Base = 0x00120000;     // the controller's register window
const uint32_t kCaldrixBase = 0x00140000;  // the south bridge's SATA registers
const char kM637Config[] = "/sys/bus/pci/devices/0000:04:00.0/config";

// The two boards' disk controllers: their PCI functions, the M637
// controller's sysfs configuration file and the physical memory behind them.
// The M637 index and data registers are plain memory here, so the LED
// register and the SGPIO command register are the one data word.
class DiskBays : public HalTest::CpldBusFixture {
protected:
    DiskBays() : pci(root), mem(root.file("/dev/mem"), 0x200000) {
        pci.add(4, 0, 0, 0x11AB, 0x6121, 0x0101).set32(0x20, kM637Base | 0x4);
        pci.add(1, 0x0F, 0, 0x1166, 0x0408, 0x0101).set32(0x1C, kCaldrixBase);
        pci.write();
        std::string config(256, '\0');
        config[0x44] = 0x05;
        root.write(kM637Config, config);
    }

    uint32_t word(uint64_t addr) {
        std::string b = mem.get(addr, 4);
        uint32_t v = 0;
        std::memcpy(&v, b.data(), 4);
        return v;
    }
    void setWord(uint64_t addr, uint32_t v) { mem.put(addr, &v, 4); }

    uint32_t m637Led() { return word(kM637Base + 0x274); }
    uint32_t caldrixLed() { return word(kCaldrixBase + 0x4200); }

    HalTest::PciFixture pci;
    HalTest::PhysMemImage mem;
};

// One byte of the register; everything else as it was.
uint32_t withByte(uint32_t reg, int shift, uint32_t byte) {
    return (reg & ~(0xFFu << shift)) | (byte << shift);
}

TEST_F(DiskBays, M637BytesFromTheLowEnd) {
    M637AnnunSvc svc;
    // Starts with the SGPIO enable bits that the call ORs in, so that only
    // the LED's own bits can change.
    const uint32_t start = 0x5B5BA5A5;
    struct {
        int hd;
        HdLedNum led;
        bool on, blink;
        uint32_t want;
    } const cases[] = {
        {1, HD_LED_FAULT, true, false, 0x5B5BA5A7},                 // bits 0-2 on, the rest kept
        {4, HD_LED_LOCATE, true, true, withByte(start, 24, 0x53)},  // bit 28 set, 27 clear
        {2, HD_LED_ACTIVITY, true, false, withByte(start, 8, 0x25)},
        {3, HD_LED_FAULT, false, true, withByte(start, 16, 0x5E)},
        {1, HD_LED_LOCATE, false, false, 0x5B5BA5A5 & ~0x18u},
        {1, HdLedNum(3), true, true, start},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.hd) + "/" + std::to_string(c.led));
        setWord(kM637Base + 0x274, start);
        HdLedNum led = c.led;
        svc.hdLedSet(c.hd, led, c.on, c.blink);
        EXPECT_EQ(c.want, m637Led());
        EXPECT_EQ(0x38u, word(kM637Base + 0x270)) << "the LED register was the last one indexed";
    }
    // Bays beyond 1 to 4 are ignored.
    setWord(kM637Base + 0x270, 0x77);
    for (int hd : {0, 5, -1}) {
        HdLedNum led = HD_LED_FAULT;
        svc.hdLedSet(hd, led, true, false);
    }
    EXPECT_EQ(0x77u, word(kM637Base + 0x270));
    EXPECT_EQ(start, m637Led());
}

TEST_F(DiskBays, M637EnablesTheWindowAndClosesItsDescriptor) {
    M637AnnunSvc svc;
    int open = I2cTest::openDescriptors();
    for (int pass = 0; pass < 2; ++pass) {
        HdLedNum led = HD_LED_LOCATE;
        svc.hdLedSet(2, led, true, false);
        EXPECT_EQ(open, I2cTest::openDescriptors());
    }
    EXPECT_EQ(char(0x85), HalTest::readFile(root.file(kM637Config)).at(0x44));

    // Without the configuration file nothing is written back to it, and the
    // LED is set all the same.
    std::remove(root.file(kM637Config).c_str());
    setWord(kM637Base + 0x274, 0x0B0B0000);
    HdLedNum led = HD_LED_FAULT;
    testing::internal::CaptureStdout();
    svc.hdLedSet(1, led, true, false);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, printed.find("Cannot open /sys/bus/pci/devices/0000:04:00.0/config, errno:2")) << printed;
    EXPECT_EQ(0x0B0B0007u, m637Led());
    EXPECT_EQ(open, I2cTest::openDescriptors());
}

TEST_F(DiskBays, CaldrixBytesFromTheHighEndWithLocateAndFaultExclusive) {
    CaldrixAnnunSvc svc;
    struct Step {
        int hd;
        HdLedNum led;
        bool on, blink;
        uint32_t want;
    };
    setWord(kCaldrixBase + 0x4200, 0xC0C0C0C0);
    Step const steps[] = {
        {1, HD_LED_ACTIVITY, true, false, 0x20C0C0C0},  // bit 29 set, 30 and 31 clear
        {4, HD_LED_ACTIVITY, true, false, 0x20C0C020},  // disk 4: bits 5-7
        {2, HD_LED_FAULT, true, false, 0x20C1C020},
        {2, HD_LED_LOCATE, true, false, 0x20C8C020},  // locate clears the fault bits
        {2, HD_LED_FAULT, true, false, 0x20C1C020},   // and the reverse
        {3, HD_LED_LOCATE, true, false, 0x20C1C820},
        {3, HD_LED_FAULT, false, true, 0x20C1CB20},  // blinking fault: bits 0 and 1, locate kept
        {3, HdLedNum(3), true, true, 0x20C1CB20},
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(std::to_string(s.hd) + "/" + std::to_string(s.led));
        HdLedNum led = s.led;
        svc.hdLedSet(s.hd, led, s.on, s.blink);
        EXPECT_EQ(s.want, caldrixLed());
    }
    for (int hd : {0, 5}) {
        HdLedNum led = HD_LED_FAULT;
        EXPECT_EQ(HalTest::thrownText<BadParmSvcErr>([&] { svc.hdLedSet(hd, led, true, false); }),
                  "hdLedSet() - incorrect HD num.");
    }
    EXPECT_EQ(0x20C1CB20u, caldrixLed());
    EXPECT_TRUE(log.has(LOG_LVL_DEBUG, "Caldrix mmio.writew addr = 0x4200 val = 0x20c1cb20"));
}

TEST_F(DiskBays, FrontPanelLedsGoToTheCpldHelper) {
    cpld.set(5, 0xF2);
    M637AnnunSvc m637;
    CaldrixAnnunSvc caldrix;
    PendraxAnnunSvc pendrax;
    for (AnnunSvc* svc : {static_cast<AnnunSvc*>(&m637), static_cast<AnnunSvc*>(&caldrix),
                          static_cast<AnnunSvc*>(&pendrax)}) {
        LedFunction led = LED_ALARM;
        LedColor color = LED_RED;
        unsigned blink = 0, slot = 0, timeout = 0;
        svc->ledSet(led, color, blink, slot, timeout);
        EXPECT_EQ(0xFA, cpld.get(5));
        color = LED_OFF;
        svc->ledGet(led, color, blink, slot, timeout);
        EXPECT_EQ(LED_RED, color);
        svc->ledInit();
        svc->lcdRegister(3);
        svc->lcdUnregister();
        EXPECT_TRUE(svc->lcdAvailable());
        cpld.set(5, 0xF2);
    }
}

}  // namespace
