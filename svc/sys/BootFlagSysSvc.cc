/*
 * Reads and sets a BIOS network-boot flag by SMI command, by whole CMOS byte or by masked bits, as
 * the NetBootFlag given by the subclass selects. Each call holds CMOSDev::lock_ throughout, so
 * every index write stays paired with its data access.
 */
#include "svc/sys/BootFlagSysSvc.h"

#include <mutex>

namespace Hal {

namespace {

unsigned int const kSmiPort = 0xB2;

}  // namespace

BootFlagSysSvc::BootFlagSysSvc(NetBootFlag const& flag) : cmos(), m_flag(flag) {}

BootFlagSysSvc::~BootFlagSysSvc() = default;

uint8_t BootFlagSysSvc::readCmos(unsigned int indexPort, unsigned int dataPort, uint8_t index) {
    cmos.outByte(index, indexPort);
    return cmos.inByte(dataPort);
}

void BootFlagSysSvc::setNetBoot(bool on) {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    NetBootFlag const& f = m_flag;
    if (f.smiOn != 0) {
        // The BIOS's handler stores it; nothing is read back.
        cmos.outByte(on ? f.smiOn : f.smiOff, kSmiPort);
        return;
    }
    // Whole-byte flags write `on` or `off` as it is: cmos51 puts 0x01 or 0x00 into byte 0x51.
    if (f.bits == 0xFF) {
        cmos.outByte(f.index, f.indexPort);
        cmos.outByte(on ? f.on : f.off, f.dataPort);
        return;
    }
    // The index written for the read still selects the byte.
    uint8_t b = readCmos(f.indexPort, f.dataPort, f.index);
    // Only the mask bits change: with bits 0x20 and a read of 0x15, on writes 0x35 and off writes
    // 0x15.
    b = static_cast<uint8_t>(on ? (b | f.bits) : (b & ~f.bits));
    cmos.outByte(b, f.dataPort);
}

bool BootFlagSysSvc::isNetBootSet() {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    NetBootFlag const& f = m_flag;
    if (f.smiFetch != 0) {
        cmos.outByte(f.smiFetch, kSmiPort);
    }
    return (readCmos(f.indexPort, f.dataPort, f.index) & f.bits) != 0;
}

}  // namespace Hal
