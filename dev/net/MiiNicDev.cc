/*
 * Drives one network interface's PHY through MII register requests and ethtool requests, and reads
 * the management backplane switch through its pseudo-PHY. Every hardware request goes through
 * Hw::backend(). The object's own socket, opened in the constructor, carries the plain MII
 * register accesses and the EEPROM read. Each ethtool media call and each backplane call opens a
 * fresh socket, held by a ScopedFd for just that call. Switch registers are read indirectly:
 * getStatusReg selects a page, starts a read, polls a busy bit and gathers four 16-bit data
 * registers into one 64-bit value, and the counter, media and link calls are built on it.
 */
#include "dev/net/MiiNicDev.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>

#include "base/HwBackend.h"
#include "base/ScopedFd.h"
#include "base/TimeSource.h"

namespace Hal {

char const MiiNicPrefix[] = "MiiNic";
char const MiiNicIfLongErrStr[] = "infc name too long";
char const MiiNicOpenErrStr[] = "MiiNic failed to open";
char const MiiNicPhyAddrErrStr[] = "failed to get intfc address";
char const MiiNicCmdErrStr[] = "failed to send cmd to driver: ";
char const MiiNicBadSpdErrStr[] = "invalid speed";
char const MiiNicBadDplxErrStr[] = "invalid duplex";
char const MiiNicNoDevErrStr[] = "Device not existed: ";
char const MiiNicEthCmdErrStr[] = "Ethtool cmd failure:";

// Names the mutex shared by every MiiNicDev object, so the locking calls below run one at a time
// across all objects.
template <>
DevMutex StaticLockable<MiiNicDev>::lock_("MiiNicDev");

namespace {

// The one NIC that may lack a PHY: the backplane's, which only carries the
// switch's pseudo-PHY.
char const kBackplaneNic[] = "mgmt_bp";

// MII registers.
constexpr uint16_t kControl = 0;
constexpr uint16_t kStatus = 1;
constexpr uint16_t kAdvertise = 4;
constexpr uint16_t kPartner = 5;

// Control register bits.
constexpr uint16_t kCtlReset = 0x8000;
constexpr uint16_t kCtlSpeed100 = 0x2000;
constexpr uint16_t kCtlAutoneg = 0x1000;
constexpr uint16_t kCtlRestart = 0x0200;
constexpr uint16_t kCtlFullDuplex = 0x0100;
// Status register bits.
constexpr uint16_t kStsAnegDone = 0x0020;
constexpr uint16_t kStsLink = 0x0004;
// Advertisement bits.
constexpr uint16_t kAdvPause = 0x0400;
constexpr uint16_t kAdv10And100 = 0x01E1;  // both speeds, both duplexes, IEEE 802.3

// Common abilities, best first, with the SPEED and DUPLEX they give.
struct Ability {
    uint16_t bit;
    unsigned speed;
    unsigned duplex;
};
// getmedia reads these in order and takes the first bit set in both advertisements; e.g. a common
// mask of 0x00A1 skips 0x0100 and matches 0x0080, giving 100 Mb/s half duplex.
constexpr Ability kAbilities[] = {
    {0x0100, SPEED_100, DUPLEX_FULL},
    {0x0080, SPEED_100, DUPLEX_HALF},
    {0x0040, SPEED_10, DUPLEX_FULL},
    {0x0020, SPEED_10, DUPLEX_HALF},
};

// Ethtool speeds in Mb/s and their codes.
struct EthSpeed {
    uint32_t mbps;
    unsigned code;
};
// getmedia_ethtool maps only these exact rates; any other rate, such as 2500, leaves the speed at
// SPEED_UNKNOWN.
constexpr EthSpeed kEthSpeeds[] = {{10, SPEED_10}, {100, SPEED_100}, {1000, SPEED_1000}};

// autoneg_ethtool passes this as the ethtool advertising mask, one bit for each of the six speed
// and duplex pairs.
constexpr int kAllSpeeds = 0x3F;  // 10, 100 and 1000 Mb/s, half and full

// The kernel's ethtool command blocks, as far as they are used here. The
// kernel's own header is kept out: its speed and duplex macros would take
// the names of the SPEED and DUPLEX codes.
constexpr uint32_t kEthGset = 1;
constexpr uint32_t kEthSset = 2;
constexpr uint32_t kEthGlink = 10;
constexpr uint32_t kEthGeeprom = 11;
constexpr uint8_t kEthHalf = 0;
constexpr uint8_t kEthFull = 1;

// Mirrors the kernel's struct ethtool_cmd field for field so the backend can hand it to the
// driver; the static_assert below pins the 44-byte size, which any added or resized field would
// break.
struct EthCmd {
    uint32_t cmd;
    uint32_t supported;
    uint32_t advertising;
    uint16_t speed;  // Mb/s, low 16 bits
    uint8_t duplex;
    uint8_t port;
    uint8_t phyAddress;
    uint8_t transceiver;
    uint8_t autoneg;
    uint8_t mdioSupport;
    uint32_t maxTxPkt;
    uint32_t maxRxPkt;
    // Joined with speed as (speedHi << 16) | speed to form the 32-bit rate in Mb/s.
    uint16_t speedHi;  // high 16 bits
    uint8_t tpMdix;
    uint8_t tpMdixCtrl;
    uint32_t lpAdvertising;
    uint32_t reserved[2];
};
static_assert(sizeof(EthCmd) == 44, "the kernel's ethtool_cmd");

// The kernel's two-word value block, used here for the link query, whose data is nonzero while the
// link is up.
struct EthValue {
    uint32_t cmd;
    uint32_t data;
};

// The EEPROM request header followed by room for exactly four data bytes; getEepromData sets len
// to that room, and the data comes back in these bytes.
struct EthEepromWord {
    uint32_t cmd;
    uint32_t magic;
    uint32_t offset;
    uint32_t len;
    uint8_t data[4];
};

// The backplane switch's MII registers.
constexpr unsigned long kPageSelect = 16;
// Writing this register starts a switch read; its low two bits (kAccessBusy) stay set while the
// switch is busy.
constexpr unsigned long kAccess = 17;
constexpr unsigned long kData0 = 24;
constexpr uint16_t kAccessBusy = 0x0003;
// getStatusReg reads the access register at most 11 times, sleeping 1 ms between reads, so it
// gives up after about 10 ms.
constexpr unsigned kAccessPolls = 11;

// Switch registers of page 1: the link, speed and duplex summaries.
constexpr unsigned long kLinkSummary = 0x0100;
constexpr unsigned long kSpeedSummary = 0x0104;
constexpr unsigned long kDuplexSummary = 0x0108;
// A port's counters are on page kCounterPage + port.
constexpr int kCounterPage = 0x20;
// The highest port whose counter page still fits the 8-bit page field: 0x20 + 0xDF = 0xFF.
constexpr int kLastPort = 0xFF - kCounterPage;

// The counter registers of a port, in the order they are read, and where
// each one counts. A register may count in two fields.
struct CounterReg {
    uint8_t reg;
    uint64_t _mgmt_if_counter_stat::*field;
    uint64_t _mgmt_if_counter_stat::*also;
};
using S = _mgmt_if_counter_stat;
// getBpIfStats adds each register's 64-bit value into `field` and, when set, into `also`:
// errors_in is the sum of five registers, and the two multicast registers also count toward the
// packet totals.
constexpr CounterReg kCounterRegs[] = {
    {0x44, &S::bytes_in, nullptr},     {0x00, &S::bytes_out, nullptr},      {0x74, &S::errors_in, nullptr},
    {0x78, &S::errors_in, nullptr},    {0x98, &S::errors_in, nullptr},      {0x9C, &S::errors_in, nullptr},
    {0x70, &S::errors_in, nullptr},    {0x30, &S::errors_out, nullptr},     {0x2C, &S::errors_out, nullptr},
    {0x8C, &S::mcast_in, &S::pkts_in}, {0x14, &S::mcast_out, &S::pkts_out}, {0x88, &S::pkts_in, nullptr},
    {0x90, &S::pkts_in, nullptr},      {0x18, &S::pkts_out, nullptr},       {0x10, &S::pkts_out, nullptr},
    {0x84, &S::drops_in, nullptr},     {0x08, &S::drops_out, nullptr},      {0x1C, &S::collisions, nullptr},
};

// The kernel's interface name field holds 16 bytes including the terminating NUL, so 15 characters
// is the longest name accepted.
void checkName(std::string const& name) {
    if (name.size() >= 16) {
        throw MiiNicIfLongErr();
    }
}

// The error number comes in as an argument, so the text describes the failing call and not
// whatever errno holds by then.
[[noreturn]] void throwEthtool(int err) {
    throw MiiNicEthCmdErr(std::strerror(err));
}

int ethSocket() {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        throwEthtool(errno);
    }
    return s;
}

void ethtool(int sock, std::string const& name, void* cmd) {
    // The backend reports failure as a nonzero error number, which becomes the strerror text of
    // MiiNicEthCmdErr.
    int err = Hw::backend().ethtool(sock, name, cmd);
    if (err != 0) {
        throwEthtool(err);
    }
}

// A fresh socket for a backplane operation; `what` starts the detail of the
// failure.
int bpSocket(std::string const& what, std::string const& name) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        // errno is copied at once, before the stream work below can change it.
        int err = errno;
        std::ostringstream os;
        os << what << name << " Error:" << std::strerror(err);
        throw MiiNicCmdErr(os);
    }
    return s;
}

// The failure of a pseudo-PHY request: absent interface, busy driver (not a
// failure), or anything else.
void pseFailure(int err, char const* op, std::string const& name, uint16_t phy, unsigned long reg) {
    if (err == EAGAIN) {
        return;
    }
    std::ostringstream os;
    os << op << " ioctl on: " << name << " Phy & Reg:" << std::hex << phy << ":" << reg
       << " returns:" << std::strerror(err);
    // An absent interface gets its own error type, so getStatusReg can catch it and retry through
    // another interface.
    if (err == ENODEV) {
        throw MiiNicNoDevErr(os);
    }
    throw MiiNicCmdErr(os);
}

}  // namespace

MiiNicDev::MiiNicDev(std::string const& name) : ifName(name), fd(-1) {
    checkName(ifName);
    // The socket stays in the ScopedFd until release on the last line hands it to fd, so any throw
    // before that closes it.
    ScopedFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) {
        throw MiiNicOpenErr();
    }
    uint16_t phy = 0;
    // The PHY address found is not kept; the call only checks that a PHY answers. The backplane
    // NIC passes even when none does.
    if (Hw::backend().miiPhy(sock.get(), ifName, phy) != 0 && ifName != kBackplaneNic) {
        throw MiiNicPhyAddrErr();
    }
    fd = sock.release();
}

// Closes the socket the constructor took over.
MiiNicDev::~MiiNicDev() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void MiiNicDev::getEepromData(unsigned offset, unsigned& word) {
    std::lock_guard<DevMutex> guard(lock_);
    // Zeroing first leaves magic and the data bytes at 0; len asks for exactly the four bytes that
    // data can hold.
    EthEepromWord req;
    std::memset(&req, 0, sizeof req);
    req.cmd = kEthGeeprom;
    req.offset = offset;
    req.len = sizeof req.data;
    ethtool(fd, ifName, &req);
    // Bytes are assembled little-endian whatever the host order: EEPROM bytes 12 34 56 78 give
    // 0x78563412.
    word = static_cast<unsigned>(req.data[0]) | static_cast<unsigned>(req.data[1]) << 8 |
           static_cast<unsigned>(req.data[2]) << 16 | static_cast<unsigned>(req.data[3]) << 24;
}

void MiiNicDev::setEepromData(unsigned, unsigned) {}

// Goes to PHY address 0 on the object's own socket; a nonzero backend result becomes MiiNicCmdErr
// with `label` as its text.
uint16_t MiiNicDev::readMii(uint16_t reg, char const* label) {
    uint16_t value = 0;
    if (Hw::backend().miiRead(fd, ifName, 0, reg, value) != 0) {
        throw MiiNicCmdErr(label);
    }
    return value;
}

void MiiNicDev::writeMii(uint16_t reg, uint16_t value, char const* label) {
    if (Hw::backend().miiWrite(fd, ifName, 0, reg, value) != 0) {
        throw MiiNicCmdErr(label);
    }
}

// All four outputs are set to their unknown or false values first, so every early return below
// leaves them there.
void MiiNicDev::getmedia(bool& autoneg, unsigned& speed, unsigned& duplex, bool& link) {
    std::lock_guard<DevMutex> guard(lock_);
    autoneg = false;
    speed = SPEED_UNKNOWN;
    duplex = DUPLEX_UNKNOWN;
    link = false;
    uint16_t control = readMii(kControl, "mii control");
    uint16_t status = readMii(kStatus, "mii status");
    // With autonegotiation off, speed and duplex come straight from the control bits and autoneg
    // stays false.
    if ((control & kCtlAutoneg) == 0) {
        // A forced gigabit link reads as 10 or 100: the gigabit bit is not
        // part of this reading.
        speed = (control & kCtlSpeed100) != 0 ? SPEED_100 : SPEED_10;
        duplex = (control & kCtlFullDuplex) != 0 ? DUPLEX_FULL : DUPLEX_HALF;
        link = (status & kStsLink) != 0;
        return;
    }
    // Negotiation is on but not finished: the defaults stand, and link reads false even when the
    // status bit says up.
    if ((status & kStsAnegDone) == 0) {
        return;
    }
    // The modes both ends advertise; when none of the four kAbilities bits is common, the loop
    // finds nothing and every output keeps its default.
    uint16_t common = readMii(kAdvertise, "mii advertise");
    common &= readMii(kPartner, "mii link partner advertise");
    for (Ability const& a : kAbilities) {
        if ((common & a.bit) != 0) {
            speed = a.speed;
            duplex = a.duplex;
            link = (status & kStsLink) != 0;
            autoneg = true;
            return;
        }
    }
}

// The four-argument form with the link state dropped.
void MiiNicDev::getmedia(bool& autoneg, unsigned& speed, unsigned& duplex) {
    bool link;
    getmedia(autoneg, speed, duplex, link);
}

// A bad speed is checked before the duplex, so when both are bad MiiNicBadSpdErr wins. The
// autonegotiation bit is left clear, and every other control bit is written as 0: SPEED_100 with
// DUPLEX_FULL writes 0x2100.
void MiiNicDev::forceSpeed(unsigned speed, unsigned duplex) {
    std::lock_guard<DevMutex> guard(lock_);
    uint16_t control;
    switch (speed) {
        case SPEED_10:
            control = 0;
            break;
        case SPEED_100:
            control = kCtlSpeed100;
            break;
        default:
            throw MiiNicBadSpdErr();
    }
    switch (duplex) {
        case DUPLEX_HALF:
            break;
        case DUPLEX_FULL:
            control |= kCtlFullDuplex;
            break;
        default:
            throw MiiNicBadDplxErr();
    }
    writeMii(kControl, control, "force media");
}

// The advertisement is written before the restart, so the negotiation that the restart begins uses
// it; control becomes 0x1200.
void MiiNicDev::autoneg() {
    std::lock_guard<DevMutex> guard(lock_);
    writeMii(kAdvertise, kAdv10And100, "advertise register");
    writeMii(kControl, kCtlAutoneg | kCtlRestart, "autoneg enable");
}

void MiiNicDev::reset() {
    std::lock_guard<DevMutex> guard(lock_);
    writeMii(kControl, kCtlReset, "reset");
    // The sleep runs under the lock, so other locking calls wait the full second while the PHY
    // comes out of reset.
    Time::sleepFor(std::chrono::seconds(1));
}

int MiiNicDev::getPause() {
    std::lock_guard<DevMutex> guard(lock_);
    return (readMii(kAdvertise, "mii advertise read") & kAdvPause) != 0 ? 1 : 3;
}

// Uses a fresh socket, not the object's. The link is asked first; with the link down the settings
// query is skipped.
void MiiNicDev::getmedia_ethtool(bool& autoneg, unsigned& speed, unsigned& duplex, bool& link) {
    std::lock_guard<DevMutex> guard(lock_);
    ScopedFd sock(ethSocket());
    autoneg = false;
    speed = SPEED_UNKNOWN;
    duplex = DUPLEX_UNKNOWN;
    link = false;
    EthValue value{kEthGlink, 0};
    ethtool(sock.get(), ifName, &value);
    link = value.data != 0;
    if (!link) {
        return;
    }
    EthCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.cmd = kEthGset;
    ethtool(sock.get(), ifName, &cmd);
    // Example: speedHi 0 and speed 1000 give 1000, which maps to SPEED_1000. A rate outside
    // kEthSpeeds leaves SPEED_UNKNOWN, but duplex and autoneg are still filled.
    uint32_t mbps = static_cast<uint32_t>(cmd.speedHi) << 16 | cmd.speed;
    for (EthSpeed const& s : kEthSpeeds) {
        if (s.mbps == mbps) {
            speed = s.code;
        }
    }
    // Duplex values other than half and full leave DUPLEX_UNKNOWN.
    if (cmd.duplex == kEthHalf) {
        duplex = DUPLEX_HALF;
    } else if (cmd.duplex == kEthFull) {
        duplex = DUPLEX_FULL;
    }
    autoneg = cmd.autoneg != 0;
}

// Reads the driver's current settings and changes only the fields below before writing them back,
// so port, transceiver and the rest keep the driver's values.
void MiiNicDev::forcemedia_ethtool(bool& autoneg, unsigned& speed, unsigned& duplex, int advertising) {
    std::lock_guard<DevMutex> guard(lock_);
    ScopedFd sock(ethSocket());
    EthCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.cmd = kEthGset;
    ethtool(sock.get(), ifName, &cmd);
    // With autoneg set, speed and duplex stay as read; without it, advertising stays as read.
    if (autoneg) {
        cmd.autoneg = 1;
        cmd.advertising = static_cast<uint32_t>(advertising);
    } else {
        cmd.autoneg = 0;
        // SPEED_10 gives 10 and SPEED_1000 gives 1000; SPEED_100 and any other code give 100.
        cmd.speed = speed == SPEED_10 ? 10 : speed == SPEED_1000 ? 1000 : 100;
        cmd.speedHi = 0;
        cmd.duplex = duplex == DUPLEX_HALF ? kEthHalf : kEthFull;
    }
    // The same block goes back with its command switched from get to set.
    cmd.cmd = kEthSset;
    ethtool(sock.get(), ifName, &cmd);
}

// Passes kAllSpeeds, so all six speed and duplex pairs are advertised; the speed and duplex values
// are not looked at.
void MiiNicDev::autoneg_ethtool() {
    std::lock_guard<DevMutex> guard(lock_);
    bool on = true;
    unsigned speed = SPEED_UNKNOWN;
    unsigned duplex = DUPLEX_UNKNOWN;
    forcemedia_ethtool(on, speed, duplex, kAllSpeeds);
}

// The advertising value 0 is not looked at, because autoneg is off.
void MiiNicDev::forceSpeed_ethtool(unsigned speed, unsigned duplex) {
    std::lock_guard<DevMutex> guard(lock_);
    bool off = false;
    forcemedia_ethtool(off, speed, duplex, 0);
}

// Uses the caller's socket, not the object's, and takes no lock; the backplane calls supply both.
void MiiNicDev::writePseMii(std::string& name, int sock, uint16_t phy, unsigned long reg,
                            unsigned long value) {
    checkName(name);
    // Register and value are cut to 16 bits, the width of an MII register.
    int err =
        Hw::backend().miiWrite(sock, name, phy, static_cast<uint16_t>(reg), static_cast<uint16_t>(value));
    if (err != 0) {
        pseFailure(err, "writePseMii", name, phy, reg);
    }
}

uint16_t MiiNicDev::readPseMii(std::string& name, int sock, uint16_t phy, unsigned long reg) {
    checkName(name);
    uint16_t value = 0;
    int err = Hw::backend().miiRead(sock, name, phy, static_cast<uint16_t>(reg), value);
    if (err != 0) {
        pseFailure(err, "readPseMii", name, phy, reg);
        // Reached only on EAGAIN, because every other error throws inside pseFailure.
        return 0;
    }
    return value;
}

uint64_t MiiNicDev::getStatusReg(std::string& name, int sock, uint16_t phy, unsigned long pageReg) {
    // The page byte stays in place with bit 0 set, and the register number moves to bits 8 to 15
    // with 2 in the low bits: pageReg 0x0104 gives 0x0101 and 0x0402.
    unsigned long pageSelect = (pageReg & ~0xFFUL) | 1;
    unsigned long startRead = ((pageReg & 0xFF) << 8) | 2;
    // Only MiiNicNoDevErr is retried, and only once. For any name other than eth2 the retry uses
    // the same name, and a second absent-interface error propagates. The change to `name` reaches
    // the caller's string, so later accesses go straight to eth3.
    try {
        writePseMii(name, sock, phy, kPageSelect, pageSelect);
        writePseMii(name, sock, phy, kAccess, startRead);
    } catch (MiiNicNoDevErr const&) {
        // Blades without eth2 reach the switch through eth3.
        if (name == "eth2") {
            name = "eth3";
        }
        writePseMii(name, sock, phy, kPageSelect, pageSelect);
        writePseMii(name, sock, phy, kAccess, startRead);
    }
    // Polls until the busy bits clear and throws on the eleventh busy read.
    for (unsigned poll = 1;; ++poll) {
        if ((readPseMii(name, sock, phy, kAccess) & kAccessBusy) == 0) {
            break;
        }
        if (poll == kAccessPolls) {
            throw MiiNicCmdErr("getStatusReg: timeout wait for result ");
        }
        Time::sleepMs(1);
    }
    uint64_t value = 0;
    // Data registers 24 to 27 hold the value low word first: register 24 gives bits 0 to 15,
    // register 27 bits 48 to 63.
    for (unsigned i = 0; i < 4; ++i) {
        value |= static_cast<uint64_t>(readPseMii(name, sock, phy, kData0 + i)) << (16 * i);
    }
    return value;
}

void MiiNicDev::getBpIfStats(std::string& name, int port, _mgmt_if_counter_stat& stats) {
    std::lock_guard<DevMutex> guard(lock_);
    // The counters are zeroed before the port check, so a rejected port still leaves them at 0;
    // zeroing is also needed because the loop below only adds.
    stats.pkts_in = stats.bytes_in = stats.pkts_out = stats.bytes_out = 0;
    stats.mcast_in = stats.mcast_out = stats.errors_in = stats.errors_out = 0;
    stats.drops_in = stats.drops_out = stats.collisions = 0;
    if (port < 0 || port > kLastPort) {
        std::ostringstream os;
        os << "getBpIfStats port: " << port;
        throw MiiNicCmdErr(os);
    }
    ScopedFd sock(bpSocket("getBpIfStats socket: ", name));
    // Port 3 gives page 0x23 in bits 8 to 15, so register 0x44 is read as pageReg 0x2344.
    unsigned long page = static_cast<unsigned long>(kCounterPage + port) << 8;
    // `name` is passed on by reference, so once one read falls back to eth3, every later register
    // goes through eth3 too.
    for (CounterReg const& c : kCounterRegs) {
        uint64_t v = getStatusReg(name, sock.get(), kSwitchPhy, page | c.reg);
        stats.*c.field += v;
        if (c.also != nullptr) {
            stats.*c.also += v;
        }
    }
}

void MiiNicDev::getbpstats(int& port, _mgmt_if_counter_stat& stats) {
    std::string name("eth2");
    getBpIfStats(name, port, stats);
}

void MiiNicDev::getbpmedia(std::string& name, uint64_t& speeds, uint64_t& duplexes) {
    std::lock_guard<DevMutex> guard(lock_);
    // Both summaries share one socket, and a fallback to eth3 on the first read carries over to
    // the second.
    ScopedFd sock(bpSocket("getbpmedia socket: ", name));
    speeds = getStatusReg(name, sock.get(), kSwitchPhy, kSpeedSummary);
    duplexes = getStatusReg(name, sock.get(), kSwitchPhy, kDuplexSummary);
}

void MiiNicDev::getbplnks(std::string& name, uint64_t& links) {
    std::lock_guard<DevMutex> guard(lock_);
    // Cleared before the socket opens, so a socket failure leaves 0 rather than the caller's old
    // value.
    links = 0;
    ScopedFd sock(bpSocket("getbplnks: socket() ", name));
    links = getStatusReg(name, sock.get(), kSwitchPhy, kLinkSummary);
}

}  // namespace Hal
