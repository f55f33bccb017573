/*
 * Keeps Pendrax quiet boot both in bit 0x10 of extended CMOS byte 0x37 and in the boot loader; the
 * network-boot bit sits in the same byte. Both methods hold CMOSDev::lock_ throughout, so this
 * read-modify-write cannot interleave with setNetBoot's on that byte.
 */
#include "svc/sys/PendraxSysSvc.h"

#include <mutex>

#include "core/LogDev.h"

namespace Hal {

namespace {

char const kSite[] = "svc/sys/PendraxSysSvc";

unsigned int const kIndexPort = 0x72;
unsigned int const kDataPort = 0x73;
uint8_t const kFlags = 0x37;
uint8_t const kQuiet = 0x10;

}  // namespace

PendraxSysSvc::PendraxSysSvc() : ExpanderSysSvc(NetBootFlags::extCmos37, 0x71) {}

PendraxSysSvc::~PendraxSysSvc() = default;

void PendraxSysSvc::setQuietBoot(bool on) {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    uint8_t b = readCmos(kIndexPort, kDataPort, kFlags);
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "setQuietBoot(): register value: 0x" << std::hex
                                             << static_cast<unsigned>(b) << std::dec << std::endl;
    // Only the quiet bit changes: 0x25 becomes 0x35 when on, and 0x35 becomes 0x25 when off.
    b = static_cast<uint8_t>(on ? (b | kQuiet) : (b & ~kQuiet));
    os(LOG_LVL_DEBUG, kSite, __LINE__, true)
        << "setQuietBoot(): new value: 0x" << std::hex << static_cast<unsigned>(b) << std::dec << std::endl;
    cmos.outByte(b, kDataPort);
    grub.setQuietBoot(on);
}

bool PendraxSysSvc::isQuietBootSet() {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    uint8_t b = readCmos(kIndexPort, kDataPort, kFlags);
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "isQuietBootSet(): register value: 0x" << std::hex
                                             << static_cast<unsigned>(b) << std::dec << std::endl;
    // Quiet only when both places agree; a clear CMOS bit answers false without asking the boot
    // loader.
    if ((b & kQuiet) == 0) {
        return false;
    }
    return grub.isQuietBoot();
}

}  // namespace Hal
