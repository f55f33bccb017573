/*
 * Drives the secure-memory chip over an I2C bus node through the hardware backend. The constructor
 * opens the node, checks that it does plain I2C and detects the chip; execCmd then turns every
 * operation into one combined transfer of a 3-byte header and the data, followed by a fixed pause
 * whether it failed or not. Attempt counters are read back from the configuration zone through
 * ackPoll, and the verify calls judge success by whether that counter reads 0xFF afterwards.
 */
#include "dev/crypt/CryptJuskDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/HalRoot.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"

namespace Hal {

namespace {

typedef CryptSpec S;

char const kSrc[] = "CryptJuskDev";
char const kNode[] = "/dev/i2c/0";
// The bit the node's functions mask must have; without it the constructor fails with EOPNOTSUPP.
const unsigned long kFuncI2c = 0x00000001UL;
// The chip takes this long over every command before it answers again.
const std::chrono::microseconds kCmdPause(40000);
// Key set i's record: the system's stride, not confirmed on a chip's map.
const int kKeyStride = 20;
const int kPacStride = 8;
const int kPacRead = 4;

[[noreturn]] void badParm(int value) {
    throw CryptDevParmErr(value);
}

[[noreturn]] void badParmAt(int value, unsigned line) {
    throw CryptDevParmErr(value, kSrc, line);
}

}  // namespace

CryptJuskDev::CryptJuskDev() {
    fd_ = ::open(rootedPath(kNode).c_str(), O_RDWR | O_CLOEXEC);
    try {
        // A failed open shows here, as a descriptor the query refuses.
        unsigned long funcs = 0;
        int err = Hw::backend().i2cFuncs(fd_, funcs);
        if (err == 0 && (funcs & kFuncI2c) == 0) {
            err = EOPNOTSUPP;
        }
        if (err != 0) {
            // errno is set to the query's code before the throw, for the errno-based error type.
            errno = err;
            throw CryptDevOpenErr("", kSrc, __LINE__);
        }
        detectChip();
    } catch (...) {
        // A throwing constructor runs no destructor, so the descriptor is closed here, detection
        // failures included.
        if (fd_ != -1) {
            ::close(fd_);
            fd_ = -1;
        }
        throw;
    }
}

CryptJuskDev::~CryptJuskDev() {
    if (fd_ != -1) {
        ::close(fd_);
    }
}

void CryptJuskDev::detectChip() {
    // Cleared first, so a failed detection leaves the device marked undetected; an unknown id
    // throws with an empty detail.
    detected_ = false;
    std::vector<unsigned char> id;
    readCfg(id, S::CFG_CHIPID_ADDR, S::CFG_CHIPID_SIZE);
    const ChipTblRow* row = findChip(id.data());
    if (row == nullptr) {
        throw CryptDevDtctErr("");
    }
    setChipGeometry(info_, *row);
    std::vector<unsigned char> fuse, dcr;
    readFuse(fuse, 1);
    readCfg(dcr, S::CFG_DCR_ADDR, S::CFG_DCR_SIZE);
    info_.flags |= chipFlags(fuse[0], dcr[0]);
    detected_ = true;
}

void CryptJuskDev::execCmd(int cmd, unsigned char p1, unsigned char p2, std::vector<unsigned char>& data,
                           unsigned char len) {
    // Header p1, p2, len at 0..2 and data from 3; data bytes the vector lacks stay 0, so a short
    // vector is zero-padded on writes.
    std::vector<uint8_t> buf(len + 4u, 0);
    buf[0] = p1;
    buf[1] = p2;
    buf[2] = len;
    std::copy_n(data.begin(), std::min<std::size_t>(len, data.size()), buf.begin() + 3);
    // The command byte carries the bus address in its upper seven bits: a command byte of 0x20
    // addresses 0x10.
    const uint16_t addr = static_cast<uint16_t>(cmd / 2);
    // By default two messages, the 3-byte header and then len data bytes; each case below reshapes
    // them.
    Hw::Backend::I2cMsg msgs[2] = {{addr, 0, 3, buf.data()}, {addr, 0, len, buf.data() + 3}};
    unsigned count = 2;
    switch (cmd) {
        case S::SYSTEM_WRITE:
        case S::VERIFY_CRYPTO:
        case S::VERIFY_PASSWD:
            // System writes and verifies go as one message of header plus data.
            msgs[0].len = static_cast<uint16_t>(len + 3);
            count = 1;
            break;
        case S::USER_WRITE:
            // User writes keep two messages but join them without a repeated start, so the bus
            // carries one write.
            msgs[1].flags = Hw::Backend::kI2cMsgNoStart;
            break;
        case S::USER_READ:
        case S::SYSTEM_READ:
            // The chip answers straight after the header, without a repeated
            // start. Reading into the caller's bytes needs room for them all.
            if (data.size() < len) {
                badParm(len);
            }
            msgs[1].flags = Hw::Backend::kI2cMsgNoStart | Hw::Backend::kI2cMsgRead;
            // Reads land straight in the caller's vector, which is why its size is checked here.
            msgs[1].buf = data.data();
            break;
        default:
            // Any other command throws before the bus is touched.
            badParm(cmd);
    }
    int err = Hw::backend().i2cRdwr(fd_, msgs, count);
    // The pause runs before the error check, so even a failed transfer leaves 40 ms before the
    // next command.
    Time::sleepFor(kCmdPause);
    if (err != 0) {
        throw CryptDevWrErr(std::strerror(err));
    }
}

void CryptJuskDev::readCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len) {
    data.assign(len, 0);
    // Sized first, which the size check for reads needs; readFuse and readCksum do the same.
    execCmd(S::SYSTEM_READ, S::READ_CONFIG_ZONE, addr, data, len);
}

void CryptJuskDev::writeCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len) {
    // Sends the first len bytes of data; execCmd pads a shorter vector with zeros.
    execCmd(S::SYSTEM_WRITE, S::WRITE_CONFIG_ZONE, addr, data, len);
}

void CryptJuskDev::readFuse(std::vector<unsigned char>& data, unsigned char len) {
    data.assign(len, 0);
    execCmd(S::SYSTEM_READ, S::READ_FUSE_BYTE, 0, data, len);
}

void CryptJuskDev::readCksum(std::vector<unsigned char>& data, unsigned char len) {
    data.assign(len, 0);
    execCmd(S::SYSTEM_READ, S::READ_CHECKSUM, 0, data, len);
}

void CryptJuskDev::readCrypto(int set, std::vector<unsigned char>& data) {
    if (set < 0 || set >= info_.numKeys) {
        badParm(set);
    }
    readCfg(data, static_cast<unsigned char>(S::CFG_AAC_BASE + kKeyStride * set),
            static_cast<unsigned char>(info_.keyLen));
}

void CryptJuskDev::selectZone(int zone, ZoneInfo& info) {
    if (zone < 0 || zone >= info_.numZones) {
        badParmAt(zone, __LINE__);
    }
    std::vector<unsigned char> none;
    // Zone selection carries no data: one 3-byte message.
    execCmd(S::SYSTEM_WRITE, S::SET_USER_ZONE, static_cast<unsigned char>(zone), none, 0);
    std::vector<unsigned char> regs;
    // Then the zone's two registers, two bytes a zone: zone 3 reads from CFG_AR_BASE + 6.
    readCfg(regs, static_cast<unsigned char>(S::CFG_AR_BASE + 2 * zone), 2);
    info.setZoneInfo(zone, regs[0], regs[1]);
}

void CryptJuskDev::readZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2,
                            unsigned char len) {
    if (len > info_.pageSize) {
        badParm(len);
    }
    data.assign(len, 0);
    execCmd(S::USER_READ, a1, a2, data, len);
}

void CryptJuskDev::writeZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2,
                             unsigned char len) {
    if (len > info_.pageSize) {
        badParmAt(len, __LINE__);
    }
    // Truncates or zero-pads the caller's vector to len, unlike the CAN accessor, which leaves it
    // as it is.
    data.resize(len, 0);
    execCmd(S::USER_WRITE, a1, a2, data, len);
}

unsigned char CryptJuskDev::getAAC(int set) {
    if (set < 0 || set >= info_.numKeys) {
        badParm(set);
    }
    std::vector<unsigned char> b;
    // One byte at the set's record start, which getAuthsLeft converts as the attempts counter; set
    // 3 reads CFG_AAC_BASE + 60.
    ackPoll(b, S::CFG_AAC_BASE + kKeyStride * set);
    return b[0];
}

unsigned char CryptJuskDev::getPAC(int set, int readFlag) {
    if (set < 0 || set >= info_.numPwds) {
        badParm(set);
    }
    std::vector<unsigned char> b;
    // With readFlag 1 the byte 4 further into the set's record is read: set 2 read gives
    // CFG_PAC_BASE + 20, set 2 otherwise CFG_PAC_BASE + 16.
    ackPoll(b, S::CFG_PAC_BASE + kPacStride * set + (readFlag == 1 ? kPacRead : 0));
    return b[0];
}

void CryptJuskDev::ackPoll(std::vector<unsigned char>& data, int addr) {
    // The address is cast to a byte below, so anything outside 0..255 is refused rather than
    // wrapped.
    if (addr < 0 || addr > 0xFF) {
        badParm(addr);
    }
    try {
        readCfg(data, static_cast<unsigned char>(addr), 1);
    } catch (const CryptDevErr&) {
        Time::sleepFor(std::chrono::microseconds(S::ACK_POLL_UDELAY));
        throw;
    }
}

int CryptJuskDev::cnvtAttempts(unsigned char counter) {
    int left = attemptsLeft(info_.flags, counter);
    // A negative answer from attemptsLeft throws with the counter byte as the value.
    if (left < 0) {
        badParm(counter);
    }
    return left;
}

int CryptJuskDev::getAuthsLeft(int set) {
    if (set < 0 || set >= info_.numKeys) {
        badParm(set);
    }
    return cnvtAttempts(getAAC(set));
}

int CryptJuskDev::getPwdsLeft(int set, int readFlag) {
    if (set < 0 || set >= info_.numPwds) {
        badParm(set);
    }
    return cnvtAttempts(getPAC(set, readFlag));
}

bool CryptJuskDev::verifyAuth(int set, std::vector<unsigned char>& data) {
    if (set < 0 || set >= info_.numKeys) {
        badParm(set);
    }
    // The length goes out as one byte, so more than 255 bytes are refused.
    if (data.size() > 0xFF) {
        badParm(static_cast<int>(data.size()));
    }
    execCmd(S::VERIFY_CRYPTO, static_cast<unsigned char>(set), 0, data, static_cast<unsigned char>(data.size()));
    // Success is judged by the counter afterwards: only 0xFF counts, the value CryptGpa records as
    // the next record's first byte.
    return getAAC(set) == 0xFF;
}

bool CryptJuskDev::verifyPwd(int set, const Passwd& pwd, int readFlag) {
    if (set < 0 || set >= info_.numPwds) {
        badParm(set);
    }
    // The low 24 bits of the password, high byte first: 0x123456 gives 0x12, 0x34, 0x56.
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(pwd.value >> 16),
                                        static_cast<unsigned char>(pwd.value >> 8),
                                        static_cast<unsigned char>(pwd.value)};
    const int idx = readFlag == 1 ? S::RD_PWD_IDX : S::WR_PWD_IDX;
    // The read or write index is added to the set in p1; the counter checked afterwards is the one
    // getPwdsLeft reads for the same readFlag.
    execCmd(S::VERIFY_PASSWD, static_cast<unsigned char>(set + idx), 0, bytes, 3);
    return getPAC(set, readFlag) == 0xFF;
}

}  // namespace Hal
