/*
 * Sends commands to the PICs of one CAN bus through a datagram socket to the CAN daemon. The
 * constructor opens the socket and, unless raw, learns the host, PIC and spr CAN ids. remoteExeCmd
 * stamps each request with those ids, drains stale datagrams, sends, and hands the reply to
 * checkReply. lockI2CBus and releaseI2CBus contend for the I2C bus behind a PIC, and configI2cMux
 * wraps a start, write, write, stop sequence between them. These call each other while holding the
 * device's recursive lock.
 */
#include "dev/can/CanPicCmdDev.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {

namespace {

const char kFile[] = "dev/CanPicCmdDev";
const std::size_t kHdr = morid::MoridHdrSize;
// Daemon header and frame head: the least a command's answer holds.
const std::size_t kMinReply = kHdr + morid::CanUdp::kHeadSize;
// Lock statuses of the I2C bus.
const unsigned char kLockOwned = 0;
const unsigned char kLockBusy = 1;
const unsigned char kLockHeld = 2;
const int kLockAttempts = 30;
// Contentions with one slot after which that slot's hold is broken.
const int kResetContentions = 10;

// Log prefix "bus.port": bus 1 on port 1040 gives "1.1040".
std::string linePrefix(unsigned short bus, unsigned short port) {
    return std::to_string(bus) + "." + std::to_string(port);
}

std::string cmdText(const morid::CanUdp& req) {
    std::ostringstream os;
    os << std::hex << " cmd:0x" << unsigned(req.code()) << " src:0x" << unsigned(req.srcId()) << " dst:0x"
       << unsigned(req.dstId());
    return os.str();
}

std::string rspText(const morid::CanUdp& rsp) {
    std::ostringstream os;
    os << std::hex << " rsp:0x" << unsigned(rsp.code()) << " src:0x" << unsigned(rsp.srcId()) << " dst:0x"
       << unsigned(rsp.dstId()) << std::dec << " seq:" << unsigned(rsp.seqNo())
       << " useq:" << unsigned(rsp.useq);
    return os.str();
}

// Clears bit 0 of seq before setting code and length. A length above kMaxData throws before the
// request is touched.
void setCodeLen(morid::CanUdp& req, unsigned char code, unsigned char len) {
    if (len > morid::CanUdp::kMaxData) {
        throw CanDevErr("CAN frame data length above 8", len);
    }
    req.seq = static_cast<uint8_t>(req.seq & 0xfe);
    req.setCode(code);
    req.setDataLen(len);
}

}  // namespace

// The socket path joins name, port and bus: "libhal", 1040 and bus 1 give
// "/var/run/morid.libhal.1040.1". A bus other than 1 or 2 throws after the socket is made. A
// non-raw device then asks the daemon for its CAN ids, and any failure there throws out of the
// constructor.
CanPicCmdDev::CanPicCmdDev(unsigned short p, bool r, unsigned short b, const char* name)
    : lock_("CanPicCmdDev"), port(p), raw(r), bus(b) {
    std::lock_guard<DevMutex> g(lock_);
    sock.reset(new MoridClientSock("/var/run/morid." + std::string(name) + "." + std::to_string(port) + "." +
                                   std::to_string(bus)));
    if (bus != 1 && bus != 2) {
        throw CanDevErr("invalid can bus", bus);
    }
    if (!raw) {
        askCanIds();
    }
}

CanPicCmdDev::~CanPicCmdDev() {
    sock.reset();
}

// Sends the get-ids request with an empty payload, then checks the reply in order. A reply of 7
// bytes or fewer throws with its size, a nonzero daemon status throws naming the bus, and a reply
// shorter than header plus three bytes throws. The ids are the three bytes right after the daemon
// header, host id first.
void CanPicCmdDev::askCanIds() {
    morid::MoridPktHdr hdr(morid::MoridPktHdr::kGetCanIds, static_cast<uint8_t>(bus), port);
    std::vector<unsigned char> none, reply;
    sock->sendcmd(hdr, none, reply);
    if (reply.size() <= 7) {
        throw CanDevErr("Get CAN IDs response too short", static_cast<int>(reply.size()));
    }
    unsigned int status = MoridClientSock::gethdr(reply).status;
    if (status != 0) {
        throw CanDevErr(bus == 2 ? "CAN bus 2 unresponsive" : "CAN bus 1 unresponsive",
                        static_cast<int>(status));
    }
    if (reply.size() < kHdr + 3) {
        throw CanDevErr("Get Can IDs Response too short", reply[0]);
    }
    hostCanId = reply[kHdr];
    picCanId = reply[kHdr + 1];
    sprCanId = reply[kHdr + 2];
}

const char* CanPicCmdDev::statusText(unsigned int status) {
    return morid::statusText(status);
}

// Sends only the first len bytes of the frame, behind a raw-frame daemon header. A len of 0 sends
// the header alone, and a negative or oversized len throws. The return value is whatever socksend
// reports.
int CanPicCmdDev::exeRawCmd(std::vector<unsigned char>& frame, int len) {
    std::lock_guard<DevMutex> g(lock_);
    if (!raw) {
        throw CanDevErr("Cannot send raw frame on non-raw device", -1);
    }
    if (len < 0 || static_cast<std::size_t>(len) > frame.size()) {
        throw CanDevErr("raw frame length beyond the frame", len);
    }
    std::vector<unsigned char> datagram(kHdr + static_cast<std::size_t>(len));
    morid::MoridPktHdr(morid::MoridPktHdr::kRawFrame, static_cast<uint8_t>(bus), port)
        .encode(datagram.data());
    std::copy(frame.begin(), frame.begin() + len, datagram.begin() + kHdr);
    return static_cast<int>(sock->socksend(datagram));
}

// Runs its checks in order, each throwing: a reply too short for the daemon header plus frame
// head, then a nonzero daemon status, then a nonzero error field from the remote PIC. That last
// check comes after the frame is copied into rsp and both frames are logged. Only a reply past all
// of them is compared by command code.
CanPicCmdDev::Reply CanPicCmdDev::checkReply(const std::vector<unsigned char>& reply,
                                             const morid::CanUdp& req, morid::CanUdp& rsp, unsigned short bus,
                                             unsigned short port) {
    if (reply.size() < kMinReply) {
        throw CanDevErr("Command response too short", static_cast<int>(reply.size()));
    }
    std::string prefix = linePrefix(bus, port);
    unsigned int status = MoridClientSock::gethdr(reply).status;
    if (status != 0) {
        std::ostringstream os;
        os << prefix << "] Command failed.  Morid status: " << std::hex << status << " " << statusText(status)
           << cmdText(req) << '\n';
        throw CanDevErr(os);
    }
    // reply.size() is at least kMinReply here, so the subtraction cannot wrap; a longer datagram
    // is cut to one frame.
    rsp.fill(reply.data() + kHdr, std::min(reply.size() - kHdr, morid::CanUdp::kSize));
    std::string rspDesc = rspText(rsp);
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true) << prefix << "]" << cmdText(req) << std::endl;
    }
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true) << prefix << "]" << rspDesc << std::endl;
    }
    if (rsp.err() != 0) {
        std::ostringstream os;
        os << prefix << "] Got remote Can Pic error " << unsigned(rsp.err()) << ", payload[0]:0x" << std::hex
           << unsigned(rsp.data[0]) << rspDesc << '\n';
        throw CanDevErr(os);
    }
    return rsp.code() == req.code() ? Reply::Match : Reply::Mismatch;
}

// Throws on a raw device. The data length sits in the low four bits of len, and the upper bits are
// cleared before the check. The source and destination ids are written into req, so the caller's
// request is changed.
void CanPicCmdDev::remoteExeCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char dst) {
    std::lock_guard<DevMutex> g(lock_);
    if (raw) {
        throw CanDevErr("Can't send remote CAN command on raw device", -1);
    }
    req.len = static_cast<uint8_t>(req.len & 0x0f);
    if (req.dataLen() > morid::CanUdp::kMaxData) {
        throw CanDevErr("CAN frame data length above 8", req.dataLen());
    }
    req.setSrc(hostCanId);
    req.setDst(dst);
    std::string prefix = linePrefix(bus, port);
    // The answer check looks at the command code only: an answer that came
    // too late for an earlier command would pass for this one's.
    std::vector<unsigned char> reply;
    // Empties the datagrams already queued, logging each, so the next datagram read is the answer
    // to this request.
    while (sock->takeWaiting(reply)) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true) << prefix << "] discarded a late " << reply.size()
                                                 << "-byte datagram before" << cmdText(req) << std::endl;
    }
    morid::MoridPktHdr hdr(morid::MoridPktHdr::kCanCmd, static_cast<uint8_t>(bus), port);
    sock->sendcmd(hdr, req, reply);
    if (checkReply(reply, req, rsp, bus, port) == Reply::Match) {
        return;
    }
    {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kFile, __LINE__, true)
            << prefix << "] CAN command/resp mismatch " << cmdText(req) << rspText(rsp) << std::endl;
    }
    // On a mismatch, one more datagram is read, waiting up to kReplyWaitSec, so the awaited answer
    // is not taken for the next command's. Its size goes into the thrown error.
    sock->sockrecv(reply, MoridClientSock::kReplyWaitSec, 0);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kFile, __LINE__, true)
            << prefix << "] cleared " << std::hex << reply.size() << " bytes from socket" << std::endl;
    }
    throw CanDevErr("discarding command/resp mismatch.", static_cast<int>(reply.size()));
}

void CanPicCmdDev::remoteExeCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char code, unsigned char len,
                                unsigned char dst) {
    setCodeLen(req, code, len);
    remoteExeCmd(req, rsp, dst);
}

// Goes to this blade's own PIC, addressed by the id learned from the daemon.
void CanPicCmdDev::exeCmd(morid::CanUdp& req, morid::CanUdp& rsp) {
    remoteExeCmd(req, rsp, picCanId);
}

void CanPicCmdDev::exeCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char code, unsigned char len) {
    setCodeLen(req, code, len);
    exeCmd(req, rsp);
}

void CanPicCmdDev::remoteCanCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char code, unsigned char len,
                                unsigned char dst, bool remote) {
    if (remote) {
        remoteExeCmd(req, rsp, code, len, dst);
    } else {
        exeCmd(req, rsp, code, len);
    }
}

// Each attempt sends the lock request: data[0] 0 and data[1] this host's id. The answer holds the
// owner in data[0] and the status in data[1]. There are up to kLockAttempts attempts, each
// followed by a one-second sleep. A command that throws is logged and still counts as an attempt.
// If every attempt threw, the initial kLockBusy is returned.
unsigned char CanPicCmdDev::lockI2CBus(unsigned char dst, bool remote) {
    std::lock_guard<DevMutex> g(lock_);
    unsigned char status = kLockBusy;
    int attempts = 0;
    int contentions = 0;
    int resetSlot = 0;
    std::map<int, int> perSlot;
    morid::CanUdp req, rsp;
    while (status != kLockOwned && attempts < kLockAttempts) {
        try {
            req.data[0] = 0x00;
            req.data[1] = hostCanId;
            remoteCanCmd(req, rsp, kI2cLock, 2, dst, remote);
            status = rsp.data[1];
            unsigned char owner = rsp.data[0];
            if (status == kLockOwned) {
                // Owned on the first attempt returns without a log line.
                if (attempts == 0) {
                    return kLockOwned;
                }
                LogDev::Ostream os;
                if (contentions == 0) {
                    os(LOG_LVL_INFO, kFile, __LINE__, true) << "I2C lock successful." << std::endl;
                } else {
                    os(LOG_LVL_NOTICE, kFile, __LINE__, true)
                        << "I2C lock successful after " << contentions << " lock contention"
                        << (contentions >= 2 ? "s" : "") << std::endl;
                }
                return kLockOwned;
            }
            if (status == kLockBusy) {
                LogDev::Ostream os;
                os(LOG_LVL_WARNING, kFile, __LINE__, true) << "I2C bus currently busy" << std::endl;
            } else if (status == kLockHeld && owner == hostCanId) {
                {
                    LogDev::Ostream os;
                    os(LOG_LVL_WARNING, kFile, __LINE__, true) << "I2C bus left in self owned state"
                                                               << " - release and retry" << std::endl;
                }
                // A hold left over from this host is released and the loop tries again. If the
                // release fails, the caller is told it owns the bus anyway.
                if (releaseI2CBus(dst, remote) != 0) {
                    LogDev::Ostream os;
                    os(LOG_LVL_WARNING, kFile, __LINE__, true) << "Unable to release - continue"
                                                               << " as bus owner" << std::endl;
                    return kLockOwned;
                }
            } else if (status == kLockHeld) {
                ++contentions;
                // Owner id 11 counts for slot 3 and owner 7 for slot 2. Before the common
                // one-second sleep, the backoff below adds 1000 ms on slot 3 and nothing on slot
                // 1.
                int remoteSlot = (owner + 1) / 4;
                int locks = ++perSlot[remoteSlot];
                // Once kResetContentions answers name the same slot, the bus is reset after this
                // attempt's sleep and every slot count starts again.
                if (locks >= kResetContentions) {
                    resetSlot = remoteSlot;
                }
                {
                    LogDev::Ostream os;
                    os(LOG_LVL_DEBUG, kFile, __LINE__, true)
                        << "I2C bus currently locked "
                        << "by another blade "
                        << " (myId=0x" << std::hex << unsigned(hostCanId) << std::dec
                        << ", remoteSlot=" << remoteSlot << ")"
                        << ", locks=" << locks << " Retrying..." << std::endl;
                }
                // Lower slots retry first, so contending blades spread apart.
                Time::sleepFor(std::chrono::milliseconds(500) * (getSlotId() - 1));
            } else {
                LogDev::Ostream os;
                os(LOG_LVL_WARNING, kFile, __LINE__, true)
                    << "CAN/PIC unexpected I2C lock status:" << unsigned(status) << std::endl;
            }
        } catch (const std::exception& e) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, kFile, __LINE__, true) << "Caught Can exception: " << e.what() << std::endl;
        }
        Time::sleepFor(std::chrono::seconds(1));
        if (resetSlot != 0) {
            {
                LogDev::Ostream os;
                os(LOG_LVL_NOTICE, kFile, __LINE__, true)
                    << "Resetting I2C bus after " << kResetContentions << " lock contentions with slot "
                    << resetSlot << std::endl;
            }
            perSlot.clear();
            resetDevice(kI2cBusDevice, dst, remote);
            resetSlot = 0;
        }
        ++attempts;
    }
    LogDev::Ostream os;
    os(LOG_LVL_ERR, kFile, __LINE__, true)
        << "I2C bus lock failure - giving up. status = " << unsigned(status) << std::endl;
    return status;
}

// Release is the lock command with data[0] 1. Its status is read from data[1] and logged when
// nonzero.
unsigned char CanPicCmdDev::releaseI2CBus(unsigned char dst, bool remote) {
    std::lock_guard<DevMutex> g(lock_);
    morid::CanUdp req, rsp;
    req.data[0] = 0x01;
    req.data[1] = 0x00;
    remoteCanCmd(req, rsp, kI2cLock, 2, dst, remote);
    unsigned char status = rsp.data[1];
    if (status != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kFile, __LINE__, true)
            << "I2C bus release failure = " << unsigned(status) << std::endl;
    }
    return status;
}

void CanPicCmdDev::resetDevice(unsigned char device, unsigned char dst, bool remote) {
    std::lock_guard<DevMutex> g(lock_);
    morid::CanUdp req, rsp;
    req.data[0] = device;
    remoteCanCmd(req, rsp, kResetDevice, 1, dst, remote);
}

// Holds the device lock for the whole sequence, so no other command of this process lands in
// between. A failed lock throws with the lock status. Start, the mux address, the channel and stop
// then go out as separate commands, and the bus is released without checking the release status.
void CanPicCmdDev::configI2cMux(unsigned char muxAddr, unsigned char channel, unsigned char dst,
                                bool remote) {
    std::lock_guard<DevMutex> g(lock_);
    morid::CanUdp req, rsp;
    unsigned char result = lockI2CBus(dst, remote);
    if (result != 0) {
        throw CanDevErr("Configure I2C mux failed.", result);
    }
    req.data[0] = 0;
    remoteCanCmd(req, rsp, kI2cStart, 1, dst, remote);
    req.data[0] = muxAddr;
    req.data[1] = 0;
    remoteCanCmd(req, rsp, kI2cWrite, 2, dst, remote);
    req.data[0] = channel;
    req.data[1] = 0;
    remoteCanCmd(req, rsp, kI2cWrite, 2, dst, remote);
    remoteCanCmd(req, rsp, kI2cStop, 1, dst, remote);
    releaseI2CBus(dst, remote);
}

}  // namespace Hal
