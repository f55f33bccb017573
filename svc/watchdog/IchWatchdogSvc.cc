/*
 * Drives the TCO watchdog through port I/O at PMBASE + 0x60, after init has found that base and
 * cleared the no-reboot bit through a memory mapping that lives only for init. flags carries
 * kInitialised, set only at the end of a successful init, and kEnabled. enable, disable and touch
 * test kInitialised before any port access. The private inWord, outWord and inByte add tcoBase to
 * a register offset and go through the hardware backend given at construction.
 */
#include "svc/watchdog/IchWatchdogSvc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dev/firmware/Mmio.h"
#include "dev/pci/PciDev.h"

namespace Hal {

namespace {

// The LPC bridge.
uint8_t const kBus = 0;
uint8_t const kSlot = 31;
uint8_t const kFunc = 0;
uint32_t const kPmBaseReg = 0x40;
uint32_t const kRcbaReg = 0xF0;
// PMBASE: bits 7-15; the root complex base: bits 14-31.
uint32_t const kPmBaseMask = 0xFF80;
uint32_t const kRcbaMask = 0xFFFFC000u;
unsigned int const kTcoOffset = 0x60;
// The general control register's page and the no-reboot bit.
unsigned int const kGcsPage = 0x3000;
unsigned int const kGcs = 0x410;
unsigned int const kNoReboot = 0x20;

// TCO registers.
unsigned int const kRld = 0x00;
unsigned int const kDatIn = 0x02;
unsigned int const kDatOut = 0x03;
unsigned int const kSts1 = 0x04;
unsigned int const kSts2 = 0x06;
unsigned int const kCnt1 = 0x08;
unsigned int const kCnt2 = 0x0A;
unsigned int const kMsg1 = 0x0C;
unsigned int const kMsg2 = 0x0D;
unsigned int const kWdCnt = 0x0E;
unsigned int const kSwIrqGen = 0x10;
unsigned int const kTmr = 0x12;
uint16_t const kHalt = 0x0800;

unsigned const kMinTicks = 2;
unsigned const kMaxTicks = 1023;

}  // namespace

IchWatchdogSvc::IchWatchdogSvc(Hw::Backend& hw) : m_hw(hw) {
    std::strncpy(name, "ICH WDT", sizeof name - 1);
    flags = 0;
    minInterval = 2;
    maxInterval = 613;
    step = 1;
}

IchWatchdogSvc::~IchWatchdogSvc() = default;

uint16_t IchWatchdogSvc::inWord(unsigned int offset) {
    // Starts at all ones, which is what comes back if the backend leaves it unwritten.
    unsigned short v = 0xFFFF;
    m_hw.inWord(tcoBase + offset, v);
    return v;
}

void IchWatchdogSvc::outWord(uint16_t value, unsigned int offset) {
    m_hw.outWord(value, tcoBase + offset);
}

uint8_t IchWatchdogSvc::inByte(unsigned int offset) {
    unsigned char v = 0xFF;
    m_hw.inByte(tcoBase + offset, v);
    return v;
}

int IchWatchdogSvc::init() {
    if ((flags & kInitialised) != 0) {
        return 0;
    }
    int err = m_hw.iopl(3);
    if (err != 0) {
        reportErrno("ICH watchdog - iopl error:", err);
        return 1;
    }
    // Both bases are checked before anything is written: with either one
    // missing the timer cannot be driven, and its ports would be the DMA
    // controller's.
    uint16_t pmBase = static_cast<uint16_t>(PciDev::read32(kBus, kSlot, kFunc, kPmBaseReg) & kPmBaseMask);
    // Example: a register value of 0x0401 masks to 0x0400, which later gives tcoBase 0x0460.
    if (pmBase == 0) {
        std::fprintf(stderr, "ICH watchdog - the LPC bridge has no PMBASE\n");
        return 1;
    }
    // The mapping object is released at every return from init, the error returns included.
    std::unique_ptr<Mmio> mem;
    try {
        mem.reset(new Mmio());
    } catch (MmioRdErr const&) {
        reportErrno("ICH watchdog - Error opening /dev/mem:", errno);
        return 1;
    }
    uint32_t rcba = PciDev::read32(kBus, kSlot, kFunc, kRcbaReg) & kRcbaMask;
    if (rcba == 0) {
        std::fprintf(stderr, "ICH watchdog - the LPC bridge has no root complex base\n");
        return 1;
    }
    try {
        // Maps the page at root complex base + 0x3000; the general control register is at offset
        // 0x410 in it, that is base + 0x3410.
        mem->initMap(rcba + kGcsPage, 0);
    } catch (MmioMapErr const&) {
        reportErrno("ICH watchdog - Error mapping /dev/mem:", errno);
        return 1;
    }
    // Read-modify-write: only the no-reboot bit is cleared, and the register's other bits are
    // written back as read.
    unsigned gcs = mem->readw(kGcs) & ~kNoReboot;
    mem->writew(kGcs, gcs);
    // Set only after every check has passed, so a failed first init leaves tcoBase at 0 and
    // kInitialised clear.
    tcoBase = static_cast<uint16_t>(pmBase + kTcoOffset);
    flags |= kInitialised;
    return 0;
}

int IchWatchdogSvc::system_active() {
    return 0;
}

int IchWatchdogSvc::enable(u_int16_t seconds) {
    if ((flags & kInitialised) == 0) {
        return 1;
    }
    // Ticks of 0.6 s: seconds * 5 / 3, truncated. For example, 2 s gives 3 ticks and 614 s gives
    // 1023. 1 s gives 1 tick and 615 s gives 1025, so both are refused, as is 0.
    unsigned ticks = static_cast<unsigned>(seconds) * 5u / 3u;
    if (ticks < kMinTicks || ticks > kMaxTicks) {
        return 1;
    }
    // The order of steps: the new count goes in first, then both status registers get all ones,
    // then the reload makes the timer start from the new count, and only then is the halt bit
    // cleared to let it run.
    outWord(static_cast<uint16_t>(ticks), kTmr);
    outWord(0xFFFF, kSts1);
    outWord(0xFFFF, kSts2);
    outWord(1, kRld);
    outWord(static_cast<uint16_t>(inWord(kCnt1) & ~kHalt), kCnt1);
    currentInterval = seconds;
    flags |= kEnabled;
    return 0;
}

int IchWatchdogSvc::disable() {
    if ((flags & kInitialised) == 0) {
        return 1;
    }
    // Setting the halt bit stops the count; the control register's other bits are kept.
    outWord(static_cast<uint16_t>(inWord(kCnt1) | kHalt), kCnt1);
    flags &= ~kEnabled;
    return 0;
}

int IchWatchdogSvc::touch(u_int16_t /*seconds*/) {
    if ((flags & kInitialised) == 0) {
        return 1;
    }
    // A write to the reload register restarts the count from the programmed value.
    outWord(1, kRld);
    return 0;
}

// Does nothing and reports success, like close and system_active.
int IchWatchdogSvc::reboot() {
    return 0;
}

int IchWatchdogSvc::close() {
    return 0;
}

void IchWatchdogSvc::dump_tco_regs() {
    // The base is printed even before init, when it is still 0; the registers are read only once
    // init has succeeded.
    std::printf("TCO base: %x\n", tcoBase);
    if ((flags & kInitialised) == 0) {
        return;
    }
    std::printf("TCO_RLD: %x\n", inWord(kRld));
    std::printf("TCO_DAT_IN: %x\n", inByte(kDatIn));
    std::printf("TCO_DAT_OUT: %x\n", inByte(kDatOut));
    std::printf("TCO1_STS: %x\n", inWord(kSts1));
    std::printf("TCO2_STS: %x\n", inWord(kSts2));
    std::printf("TCO1_CNT: %x\n", inWord(kCnt1));
    std::printf("TCO2_CNT: %x\n", inWord(kCnt2));
    std::printf("TCO_MSG1: %x\n", inByte(kMsg1));
    std::printf("TCO_MSG2: %x\n", inByte(kMsg2));
    std::printf("TCO_WDCNT: %x\n", inByte(kWdCnt));
    std::printf("SW_IRQ_GEN: %x\n", inByte(kSwIrqGen));
    std::printf("TCO_TMR: %x\n", inWord(kTmr));
}

SaskelWatchdogSvc::~SaskelWatchdogSvc() = default;

UlvarethWatchdogSvc::~UlvarethWatchdogSvc() = default;

}  // namespace Hal
