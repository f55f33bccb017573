/*
 * Drives the secure-memory chip through a CAN PIC. Construction detects the chip, and execCmd
 * turns every read, write or select into one locked sequence of single-byte PIC I2C commands. The
 * command device's lock and the PIC's bus lock are held for one chip command at a time.
 * Config-zone addresses for key sets and zones are computed here from the chip geometry that
 * detection stores in info_.
 */
#include "dev/crypt/CryptCanDev.h"

#include <mutex>
#include <sstream>

namespace Hal {

namespace {

typedef CryptSpec S;

char const kSrc[] = "CryptCanDev";
// Bytes between consecutive key sets' records: set 2 starts at CFG_AAC_BASE + 40.
const int kKeyStride = 20;

[[noreturn]] void badParm(int value) {
    throw CryptDevParmErr(value);
}

[[noreturn]] void badParmAt(int value, unsigned line) {
    throw CryptDevParmErr(value, kSrc, line);
}

// The PIC's I2C master, one command a step.
struct Steps {
    CanPicCmdDev& pic;
    unsigned char id;
    morid::CanUdp req;
    morid::CanUdp rsp;

    // Puts two bytes in the request and runs one PIC command; the answer lands in rsp, which check
    // and the read loop inspect right after.
    void send(unsigned char code, unsigned char b0, unsigned char b1, unsigned char n) {
        req.data[0] = b0;
        req.data[1] = b1;
        pic.remoteExeCmd(req, rsp, code, n, id);
    }
    void start() { send(CanPicCmdDev::kI2cStart, 0, 0, 1); }
    void stop() { send(CanPicCmdDev::kI2cStop, 0, 0, 1); }
    void header(unsigned char b) { send(CanPicCmdDev::kI2cWrite, b, 0, 2); }
    // A data byte's status, 0 when the chip took it.
    void check(unsigned i) {
        // Called only for data bytes, so header bytes go unchecked; the offset is the data index,
        // e.g. "Error (3) at offset:0".
        if (rsp.data[1] != 0) {
            std::ostringstream os;
            os << "Error (" << unsigned(rsp.data[1]) << ") at offset:" << i << '\n';
            throw CryptDevI2cCmdErr(os);
        }
    }
};

}  // namespace

CryptCanDev::CryptCanDev(CanPicCmdDev& pic, unsigned char picId) : pic_(pic), picId_(picId) {
    detectChip();
}

void CryptCanDev::detectChip() {
    // Cleared first, so a failed detection leaves the accessor marked undetected.
    detected_ = false;
    std::vector<unsigned char> id;
    readCfg(id, S::CFG_CHIPID_ADDR, S::CFG_CHIPID_SIZE);
    const ChipTblRow* row = findChip(id.data());
    if (row == nullptr) {
        std::ostringstream os;
        // The unknown id goes into the message as unpadded hex, each byte followed by a colon:
        // bytes 0x0a, 0xff give "a:ff:".
        os << std::hex;
        for (unsigned char b : id) {
            os << unsigned(b) << ':';
        }
        os << '\n';
        throw CryptDevDtctErr(os);
    }
    // Geometry comes from the table row first; the fuse byte and the first DCR byte then add flags
    // on top of the row's.
    setChipGeometry(info_, *row);
    std::vector<unsigned char> fuse, dcr;
    readFuse(fuse, 1);
    readCfg(dcr, S::CFG_DCR_ADDR, S::CFG_DCR_SIZE);
    info_.flags |= chipFlags(fuse[0], dcr[0]);
    detected_ = true;
}

void CryptCanDev::execCmd(int cmd, unsigned char p1, unsigned char p2, std::vector<unsigned char>& data,
                          unsigned char len, bool toChip) {
    // Fewer bytes than the command counts would be read past, or written
    // past, the caller's vector.
    if (data.size() < len) {
        badParm(len);
    }
    // The guard holds the command device for the whole command and lets go on every exit,
    // including the throw for a refused bus lock.
    std::lock_guard<CanPicCmdDev> g(pic_);
    unsigned char status = pic_.lockI2CBus(picId_, true);
    if (status != 0) {
        std::ostringstream os;
        os << "I2C lock status:" << unsigned(status) << '\n';
        throw CryptDevI2cLockErr(os);
    }
    // A chip command goes out as start, four header bytes (command, p1, p2, len), the data bytes,
    // then stop.
    Steps s{pic_, picId_, {}, {}};
    try {
        s.start();
        s.header(static_cast<unsigned char>(cmd));
        s.header(p1);
        s.header(p2);
        s.header(len);
        for (unsigned i = 0; i < len; ++i) {
            if (toChip) {
                s.send(CanPicCmdDev::kI2cWrite, data[i], 1, 2);
                s.check(i);
            } else {
                // The second byte is 1 for every byte but the last, which gets 0: with len 3 the
                // reads send 1, 1, 0.
                s.send(CanPicCmdDev::kI2cRead, 0, i + 1 < len ? 1 : 0, 2);
                s.check(i);
                data[i] = s.rsp.data[0];
            }
        }
        s.stop();
    } catch (...) {
        // The PIC's bus must not stay locked for this host; what ends it
        // cannot replace the error that got here.
        try {
            s.stop();
        } catch (const std::exception&) {
        }
        try {
            pic_.releaseI2CBus(picId_, true);
        } catch (const std::exception&) {
        }
        throw;
    }
    // On success the bus is released outside the try, so an error from the release itself
    // propagates.
    pic_.releaseI2CBus(picId_, true);
}

void CryptCanDev::readCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len) {
    // Sized to len first, which execCmd's size check needs; readFuse and readCksum do the same.
    data.assign(len, 0);
    execCmd(S::SYSTEM_READ, S::READ_CONFIG_ZONE, addr, data, len, false);
}

void CryptCanDev::writeCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len) {
    // data must already hold len bytes, or execCmd throws with len as the value.
    execCmd(S::SYSTEM_WRITE, S::WRITE_CONFIG_ZONE, addr, data, len, true);
}

void CryptCanDev::readFuse(std::vector<unsigned char>& data, unsigned char len) {
    data.assign(len, 0);
    execCmd(S::SYSTEM_READ, S::READ_FUSE_BYTE, 0, data, len, false);
}

void CryptCanDev::readCksum(std::vector<unsigned char>& data, unsigned char len) {
    data.assign(len, 0);
    execCmd(S::SYSTEM_READ, S::READ_CHECKSUM, 0, data, len, false);
}

void CryptCanDev::readCrypto(int set, std::vector<unsigned char>& data) {
    if (set < 0 || set >= info_.numKeys) {
        badParm(set);
    }
    // Reads keyLen bytes at the set's record: set 1 reads from CFG_AAC_BASE + 20.
    readCfg(data, static_cast<unsigned char>(S::CFG_AAC_BASE + kKeyStride * set),
            static_cast<unsigned char>(info_.keyLen));
}

void CryptCanDev::selectZone(int zone, ZoneInfo& info) {
    if (zone < 0 || zone >= info_.numZones) {
        badParmAt(zone, __LINE__);
    }
    std::vector<unsigned char> none;
    // Zone selection carries no data, so the empty vector passes the size check with len 0.
    execCmd(S::SYSTEM_WRITE, S::SET_USER_ZONE, static_cast<unsigned char>(zone), none, 0, true);
    std::vector<unsigned char> regs;
    // Then the zone's two access registers, two bytes a zone: zone 3 reads from CFG_AR_BASE + 6.
    readCfg(regs, static_cast<unsigned char>(S::CFG_AR_BASE + 2 * zone), 2);
    info.setZoneInfo(zone, regs[0], regs[1]);
}

void CryptCanDev::readZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2,
                           unsigned char len) {
    // At most one page a transfer; writeZone keeps the same limit.
    if (len > info_.pageSize) {
        badParm(len);
    }
    data.assign(len, 0);
    execCmd(S::USER_READ, a1, a2, data, len, false);
}

void CryptCanDev::writeZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2,
                            unsigned char len) {
    if (len > info_.pageSize) {
        badParmAt(len, __LINE__);
    }
    execCmd(S::USER_WRITE, a1, a2, data, len, true);
}

}  // namespace Hal
