/*
 * Talks to a PIC and a TRQ device behind the parallel port, switching between them through
 * southbridge GPIO bytes. The constructor raises the I/O privilege, finds the southbridge by
 * scanning PCI configuration space, takes its system-management I/O base and opens the port device
 * with retries. Every transfer holds the class lock across claim, body and release: claim selects
 * the device and puts the port in ECP mode, and release returns it to compatibility mode and
 * resets the GPIO bytes. The PIC answers each command and each data piece with a three-byte header
 * whose first byte echoes the command and whose third is a status, which errorMsg turns into text.
 */
#include "dev/pport/PPortFpga.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>

#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "core/LogLevel.h"

namespace Hal {

char const PPortFpgaPrefix[] = "PPort Fpga";
char const PPortFpgaOpenErrStr[] = "Open Error";
char const PPortFpgaIoErrStr[] = "IO Access Error";

template <>
DevMutex StaticLockable<PPortFpga>::lock_("PPortFPGA");

namespace {

char const kPortPath[] = "/dev/parport0";
int const kOpenAttempts = 5;

// The PCI configuration address and data ports: a dword written to the first chooses the register
// that a read of the second returns.
unsigned int const kConfigAddress = 0xCF8;
unsigned int const kConfigData = 0xCFC;
// Register 0 of function 3, enabled; the bus goes in bits 23-16, the device
// in bits 15-11.
unsigned int const kScanBase = 0x80000300;
// Buses 0 to 5 and devices 0 to 31 are scanned, 192 addresses at most.
unsigned int const kLastBus = 5;
unsigned int const kLastDevice = 31;
// The whole dword of register 0 must equal this value.
unsigned int const kSouthbridgeId = 0x746b1022;
unsigned int const kIoEnableReg = 0x41;
unsigned int const kIoEnableBit = 0x8000;
unsigned int const kIoBaseReg = 0x58;
unsigned int const kIoBaseMask = 0xFF00;

// The southbridge GPIO control bytes that steer the port.
unsigned int const kGpioC0 = 0xC0;
unsigned int const kGpioCB = 0xCB;
unsigned int const kGpioD0 = 0xD0;

// The mode numbers handed to ppSetMode: claim uses ECP, release uses compatibility.
int const kModeEcp = 16;      // IEEE 1284 ECP
int const kModeCompat = 256;  // IEEE 1284 compatibility
int const kEcpPhase = 5;
unsigned char const kStatusBusyBit = 0x20;
unsigned char const kControlInitBit = 0x04;

// PIC data goes out in pieces of this size, each acknowledged by a header whose status byte must
// be kPicOk.
size_t const kPicPiece = 256;
unsigned char const kPicOk = 1;

// Lower-case digits with no prefix: 255 gives "ff".
std::string hex(unsigned long value) {
    std::ostringstream os;
    os << std::hex << value;
    return os.str();
}

// The returned pointer may be buf or a static string; either way it is copied before buf goes out
// of scope.
std::string sysText(int err) {
    char buf[256];
    return strerror_r(err, buf, sizeof buf);
}

// Throws the IO error with `detail`, reporting `err`, or EIO where the
// failure was no system call's (a short count, a bad answer).
[[noreturn]] void fail(std::string const& detail, int err = 0) {
    errno = err != 0 ? err : EIO;
    throw PPortFpgaIoErr(detail);
}

// Malformed calls are refused before the port is touched.
[[noreturn]] void refuse(std::string const& detail) {
    errno = EINVAL;
    throw PPortFpgaIoErr(detail);
}

// `length` bytes, none of them beyond the `have` given.
void checkLength(char const* op, long long length, size_t have) {
    // Length 10 against 8 bytes given is refused, as is -1.
    if (length < 0 || static_cast<unsigned long long>(length) > have) {
        refuse(std::string(op) + ": length " + std::to_string(length) + " outside the " +
               std::to_string(have) + " bytes given");
    }
}

void checkCount(char const* op, int length) {
    if (length < 0) {
        refuse(std::string(op) + ": negative length " + std::to_string(length));
    }
}

}  // namespace

PPortFpga::PPortFpga(Hw::Backend& hw) : m_hw(hw), fd(-1), pciAddr(0) {
    // The scan and the open run under the same class lock as the transfers.
    std::lock_guard<DevMutex> lock(lock_);
    // Level 3 is needed for ports above 0x3FF, such as 0xCF8 and 0xCFC.
    if (int err = m_hw.iopl(3)) {
        errno = err;
        throw PPortFpgaOpenErr("iopl");
    }
    unsigned int value = 0xFFFFFFFFu;
    unsigned int found = 0;
    // The outer test stops the scan after the first match; a match is never 0 because the address
    // has bit 31 set.
    for (unsigned int bus = 0; bus <= kLastBus && found == 0; ++bus) {
        for (unsigned int dev = 0; dev <= kLastDevice; ++dev) {
            // Bus 2, device 3 gives 0x80000300 | 0x20000 | 0x1800 = 0x80021B00.
            unsigned int address = kScanBase | (bus << 16) | (dev << 11);
            // Reset before each read, so a read that leaves the value untouched cannot match, and
            // so the error message shows the last value read.
            value = 0xFFFFFFFFu;
            m_hw.outDword(address, kConfigAddress);
            m_hw.inDword(kConfigData, value);
            if (value == kSouthbridgeId) {
                found = address;
                break;
            }
        }
    }
    if (found == 0) {
        errno = ENODEV;
        throw PPortFpgaOpenErr("PCI lookup failed, expect ID=0x" + hex(kSouthbridgeId) + ", got ID=0x" +
                               hex(value));
    }
    unsigned int enable = 0;
    m_hw.outDword(found | kIoEnableReg, kConfigAddress);
    m_hw.inDword(kConfigData, enable);
    // Without the enable bit there is no base to read, and the GPIO writes of
    // every transfer would go to an undefined port.
    if ((enable & kIoEnableBit) == 0) {
        errno = ENODEV;
        throw PPortFpgaOpenErr("system-management I/O base not enabled");
    }
    unsigned int base = 0;
    m_hw.outDword(found | kIoBaseReg, kConfigAddress);
    m_hw.inDword(kConfigData, base);
    // A base of 0xB001 gives 0xB000; the GPIO bytes are then at 0xB0C0, 0xB0CB and 0xB0D0.
    pciAddr = base & kIoBaseMask;

    std::string path = rootedPath(kPortPath);
    int err = 0;
    // Five attempts one second apart; fd is set back to -1 after each failure so the check below
    // sees it.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        err = m_hw.ppOpen(path, O_RDWR, fd);
        if (err == 0) {
            break;
        }
        fd = -1;
        Time::sleepFor(std::chrono::seconds(1));
    }
    if (fd < 0) {
        errno = err;
        throw PPortFpgaOpenErr("open()");
    }
    // trqAddrMap answers only these two ids.
    addrMap[2] = 0x2;
    addrMap[8] = 0x7000000;
}

PPortFpga::~PPortFpga() {
    if (fd >= 0) {
        ::close(fd);
    }
}

uint32_t PPortFpga::trqAddrMap(uint32_t id) {
    auto it = addrMap.find(id);
    if (it != addrMap.end()) {
        return it->second;
    }
    // An id without an entry is logged and answered with 0.
    LogDev::Ostream os;
    os(LOG_LVL_ERR, __FILE__, __LINE__, true) << "trqAddrMap entry not initialized for register "
                                              << "0x" << std::hex << id << std::endl;
    return 0;
}

// The backend returns an error number, 0 on success; the exception reports it through errno.
void PPortFpga::ioctlOk(int err, char const* what) {
    if (err != 0) {
        errno = err;
        throw PPortFpgaIoErr(what);
    }
}

void PPortFpga::select(unsigned char c0, unsigned char first, unsigned char second, unsigned int firstReg,
                       unsigned int secondReg) {
    // The C0 byte goes first, then the other two in the order given: the PIC writes D0 then CB,
    // the TRQ CB then D0.
    m_hw.outByte(c0, pciAddr + kGpioC0);
    m_hw.outByte(first, pciAddr + firstReg);
    m_hw.outByte(second, pciAddr + secondReg);
}

void PPortFpga::claim(int device) {
    ioctlOk(m_hw.ppClaim(fd), "ioctl(PPCLAIM)");
    try {
        // Any other device number throws, and the catch below releases the port claimed above.
        if (device == kPicDevice) {
            select(4, 5, 5, kGpioD0, kGpioCB);
        } else if (device == kTrqDevice) {
            select(4, 4, 4, kGpioCB, kGpioD0);
        } else {
            errno = EINVAL;
            throw PPortFpgaIoErr("Port device selection");
        }
        ioctlOk(m_hw.ppSetMode(fd, kModeEcp), "ioctl(PPSETMODE)");
        unsigned char status = 0;
        unsigned char control = 0;
        ioctlOk(m_hw.ppReadStatus(fd, status), "ioctl(PPRSTATUS)");
        ioctlOk(m_hw.ppReadControl(fd, control), "ioctl(PPRCONTROL)");
        // The ECP phase is set only when the status bit 0x20 and the control bit 0x04 are both
        // clear; otherwise only the mode is set.
        if ((status & kStatusBusyBit) == 0 && (control & kControlInitBit) == 0) {
            ioctlOk(m_hw.ppSetPhase(fd, kEcpPhase), "ioctl(PPSETPHASE)");
        }
    } catch (...) {
        // A port left claimed would refuse every later transfer.
        m_hw.ppRelease(fd);
        throw;
    }
}

void PPortFpga::release() {
    if (fd < 0) {
        return;
    }
    // Every step is taken even when one fails, so that the port is not left
    // claimed; the first failure is reported.
    int modeErr = m_hw.ppSetMode(fd, kModeCompat);
    // The GPIO bytes go back to 4 in the order CB, C0, D0, between the mode change and the
    // release.
    m_hw.outByte(4, pciAddr + kGpioCB);
    m_hw.outByte(4, pciAddr + kGpioC0);
    m_hw.outByte(4, pciAddr + kGpioD0);
    int releaseErr = m_hw.ppRelease(fd);
    // When both steps fail, the mode error is the one thrown.
    ioctlOk(modeErr, "ioctl(PPSETMODE)");
    ioctlOk(releaseErr, "ioctl(PPRELEASE)");
}

template <class Body>
void PPortFpga::transfer(int device, Body body) {
    // The lock covers claim, body and release together, so two transfers never share the port.
    std::lock_guard<DevMutex> lock(lock_);
    // A failed claim has already released the port, so neither the body nor the release runs.
    claim(device);
    try {
        body();
    } catch (...) {
        // The transfer's failure is the one the caller needs to see.
        try {
            release();
        } catch (DevErr const&) {
        }
        throw;
    }
    release();
}

// The backend reports the bytes done and an error number separately; callers compare the count
// with what they asked for and pass the error to fail, which falls back to EIO.
size_t PPortFpga::writeSome(unsigned char const* data, size_t len, int& err) {
    size_t done = 0;
    err = m_hw.ppWrite(fd, data, len, done);
    return done;
}

size_t PPortFpga::readSome(unsigned char* data, size_t len, int& err) {
    size_t done = 0;
    err = m_hw.ppRead(fd, data, len, done);
    return done;
}

void PPortFpga::writeTrq(std::vector<unsigned char> const& bytes, int length) {
    // Lengths are checked before the lock and the claim, so a bad call never touches the port.
    checkLength("write to TRQ port", length, bytes.size());
    transfer(kTrqDevice, [&] {
        int err = 0;
        if (writeSome(bytes.data(), static_cast<size_t>(length), err) != static_cast<size_t>(length)) {
            fail("write to TRQ port", err);
        }
    });
}

void PPortFpga::readTrq(std::vector<unsigned char> const& request, std::vector<unsigned char>& answer,
                        int length) {
    // The request is always six bytes; with length 4 the answer vector is resized to 4 and must be
    // filled completely.
    size_t const kRequest = 6;
    checkLength("write to TRQ port", static_cast<long long>(kRequest), request.size());
    checkCount("read from TRQ port", length);
    transfer(kTrqDevice, [&] {
        int err = 0;
        if (writeSome(request.data(), kRequest, err) != kRequest) {
            fail("write to TRQ port", err);
        }
        answer.resize(static_cast<size_t>(length));
        if (readSome(answer.data(), answer.size(), err) != answer.size()) {
            fail("read from TRQ port", err);
        }
    });
}

void PPortFpga::writePP(std::vector<unsigned char>& bytes, int length) {
    // Only the first `length` bytes are written; the vector is not changed.
    checkLength("write failed to FPGA PIC port", length, bytes.size());
    transfer(kPicDevice, [&] {
        int err = 0;
        if (writeSome(bytes.data(), static_cast<size_t>(length), err) != static_cast<size_t>(length)) {
            fail("write failed to FPGA PIC port", err);
        }
    });
}

void PPortFpga::readPP(std::vector<unsigned char>& bytes, int length) {
    checkCount("read from FPGA PIC port", length);
    transfer(kPicDevice, [&] {
        // The vector is resized before the read and keeps that size even when the read comes up
        // short.
        bytes.resize(static_cast<size_t>(length));
        int err = 0;
        size_t got = readSome(bytes.data(), bytes.size(), err);
        if (got != bytes.size()) {
            std::string d = "read response for write command, expect " + std::to_string(length) + ", got " +
                            std::to_string(got);
            if (err != 0) {
                d += "(read error: " + sysText(err) + "(" + std::to_string(err) + "))";
            }
            fail(d, err);
        }
    });
}

std::string PPortFpga::picStatus(unsigned char status, char const* unreadable) {
    unsigned char detail = 0;
    // Only statuses 12 and 13 read a detail byte. Status 13 with detail 3 gives "FPGA error: BUSY
    // low"; status 7 keeps detail 0 and gives "Bitstream not loaded: unknown bitstream file".
    if (status == 12 || status == 13) {
        int err = 0;
        if (readSome(&detail, 1, err) != 1) {
            return unreadable;
        }
    }
    return errorMsg(status, detail);
}

void PPortFpga::writePic(std::vector<unsigned char> const& bytes, int commandLength, int dataLength) {
    // The command code is byte 0 even of an empty command.
    checkLength("FPGA PIC write", 1, bytes.size());
    checkCount("FPGA PIC write", commandLength);
    checkCount("FPGA PIC write", dataLength);
    // Summed in long long, so two large ints cannot overflow; 10 command bytes and 600 data bytes
    // need 610 bytes given.
    checkLength("FPGA PIC write", static_cast<long long>(commandLength) + dataLength, bytes.size());
    transfer(kPicDevice, [&] {
        // Built once for every failure message of this call.
        std::string const head = "FPGA PIC write error for command 0x" + hex(bytes[0]);
        int err = 0;
        if (writeSome(bytes.data(), static_cast<size_t>(commandLength), err) !=
            static_cast<size_t>(commandLength)) {
            fail(head + ": failed to write command", err);
        }
        unsigned char hdr[3] = {0, 0, 0};
        size_t got = readSome(hdr, sizeof hdr, err);
        if (got < sizeof hdr) {
            std::string d = head + ": response header too short 0x" + hex(got);
            if (err != 0) {
                d += "(read error: " + sysText(err) + ")";
            }
            fail(d, err);
        }
        // The header's first byte must echo the command code; byte 1 is not checked here, and byte
        // 2 is the status.
        if (hdr[0] != bytes[0]) {
            fail("FPGA PIC write error command 0x" + hex(bytes[0]) + ": unexpected reponse (0x" +
                 hex(hdr[0]) + ")");
        }
        if (hdr[2] != kPicOk) {
            fail(head + ":" + picStatus(hdr[2], "unknow FPGA error"));
        }
        size_t offset = static_cast<size_t>(commandLength);
        size_t left = static_cast<size_t>(dataLength);
        // 600 data bytes go out as pieces of 256, 256 and 88, each followed by a header whose
        // status alone is checked.
        while (left > 0) {
            size_t piece = std::min(left, kPicPiece);
            if (writeSome(bytes.data() + offset, piece, err) != piece) {
                fail(head + ": write failed", err);
            }
            got = readSome(hdr, sizeof hdr, err);
            if (got < sizeof hdr) {
                std::string d = head + ": response header too short 0x" + hex(got);
                if (err != 0) {
                    d += "(read error: " + sysText(err) + "(" + hex(static_cast<unsigned long>(err)) + "))";
                }
                fail(d, err);
            }
            if (hdr[2] != kPicOk) {
                fail(head + ":" + picStatus(hdr[2], "unknown FPGA error"));
            }
            offset += piece;
            left -= piece;
        }
    });
}

void PPortFpga::readPic(std::vector<unsigned char> const& command, std::vector<unsigned char>& answer,
                        int headerLength, int dataLength) {
    // At least two bytes are required first, so that command[1], the number of command bytes to
    // send, exists before it is used as a length.
    checkLength("FPGA PIC read", 2, command.size());
    checkLength("FPGA PIC read", command[1], command.size());
    // The answer's first three bytes are read into it before anything else.
    if (headerLength < 3) {
        refuse("FPGA PIC read: header length " + std::to_string(headerLength) + " below 3");
    }
    checkCount("FPGA PIC read", dataLength);
    transfer(kPicDevice, [&] {
        std::string const head = "FPGA PIC read error for command 0x" + hex(command[0]);
        size_t const cmdLen = command[1];
        int err = 0;
        if (writeSome(command.data(), cmdLen, err) != cmdLen) {
            fail(head + ": failed to write command", err);
        }
        // Sized to the header first; the first three bytes land at its start.
        answer.resize(static_cast<size_t>(headerLength));
        size_t got = readSome(answer.data(), 3, err);
        if (got < 3) {
            std::string d = head + ": response header too short 0x" + hex(got);
            if (err != 0) {
                d += "(read error: " + sysText(err) + ")";
            }
            fail(d, err);
        }
        if (answer[0] != command[0]) {
            fail(head + ": incorrect reponse (0x" + hex(answer[0]) + ")");
        }
        // Byte 1 is compared with headerLength: with headerLength 5 it must be 5.
        bool lengthOk = answer[1] == headerLength;
        if (!lengthOk || answer[2] != kPicOk) {
            std::string d = head + ":";
            if (!lengthOk) {
                d += "(expected response length 0x" + hex(static_cast<unsigned long>(headerLength)) +
                     " received 0x" + hex(answer[1]) + ")";
            }
            d += picStatus(answer[2], "Unknown FPGA error");
            fail(d);
        }
        // With headerLength 5 and dataLength 10 the answer ends 15 bytes long: header start at 0
        // to 2, its rest at 3 to 4, data at 5 to 14.
        size_t const rest = static_cast<size_t>(headerLength) - 3;
        if (rest > 0) {
            got = readSome(answer.data() + 3, rest, err);
            if (got != rest) {
                fail(head + ": expected 0x" + hex(rest) + " received 0x" + hex(got), err);
            }
        }
        // With dataLength 0 the answer stays headerLength long.
        if (dataLength != 0) {
            size_t const data = static_cast<size_t>(dataLength);
            answer.resize(static_cast<size_t>(headerLength) + data);
            got = readSome(answer.data() + headerLength, data, err);
            if (got != data) {
                fail(head + ": expected 0x" + hex(data) + " received 0x" + hex(got), err);
            }
        }
    });
}

std::string PPortFpga::errorMsg(uint8_t status, uint8_t detail) {
    static char const* const kStatus[] = {
        "Unknown error",
        "No error",
        "Illegal command",
        "Command length mismatch",
        "FIFO read failed",
        "Data read failed",
        "Flash slot mismatch",
        nullptr,  // 7: with the bitstream
        "FPGA device type mismatch",
        "Bit file version mismatch",
        "Bit file length mismatch",
        "Bit file checksum mismatch",
        "FPGA not configured",
        nullptr,  // 13: with the FPGA's state
        "Flash erase failed",
        "Flash read failed",
        "Flash write failed",
        "Bad slot",
        "Bad port",
        "Bad device",
        "Bad address",
        "Bad length",
        "I2C read failed",
        "I2C write failed",
    };
    static char const* const kFpgaState[] = {
        "unknown",   "INIT_B high",      "INIT_B low",
        "BUSY low",  "BUSY high",        "DONE low",
        "DONE high", "flash not loaded", "FPGA is not responding",
    };
    // Statuses past the table, such as 40, give entry 0, "Unknown error"; 7 and 13 are answered
    // before the lookup, so their empty entries are never returned.
    size_t const count = sizeof kStatus / sizeof kStatus[0];
    if (status == 7) {
        std::string s = "Bitstream not loaded: ";
        switch (detail) {
            case 1:
                return s + "QBRX bitstream file";
            case 2:
                return s + "TRQ bitstream file";
            default:
                return s + "unknown bitstream file";
        }
    }
    if (status == 13) {
        size_t states = sizeof kFpgaState / sizeof kFpgaState[0];
        // A detail past the state table, such as 9, gives "unknown".
        return std::string("FPGA error: ") + kFpgaState[detail < states ? detail : 0];
    }
    return kStatus[status < count ? status : 0];
}

}  // namespace Hal
