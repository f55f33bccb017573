/*
 * Reads the CPLD's registers through a CanPicCmdDev and caches them in three blocks per slot.
 * Block 0 is read by command 0x40 (8 bytes), block 1 by 0x41 (2 bytes, the first a version) and
 * block 2 by 0x42 (6 bytes). A cache entry stays valid until cleared and remembers whether it was
 * ever filled, so a failed re-read falls back to stale bytes. Most public operations hold the
 * command device's recursive lock throughout. The image that read builds, up to 16 bytes, feeds
 * getChassisMaxSlots and overtempPowerDown.
 */
#include "dev/can/VoltraneCpldDev.h"

#include <loki/Singleton.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>

#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

const char kFile[] = "dev/VoltraneCpldDev";

struct Block {
    unsigned char readCode;
    unsigned char length;
};
const Block kBlockTable[VoltraneCpldDev::kBlocks] = {{0x40, 8}, {0x41, 2}, {0x42, 6}};
const unsigned char kWriteBlock2 = 0x4F;
const unsigned char kPowerRequest = 0x11;
// Block 2 exists from this CPLD version on.
const unsigned char kFirstVersionWithBlock2 = 0x24;
const unsigned char kMaxSlot = 8;
// Failed commands in a row after which a success is worth a line.
const int kReportAfter = 5;

// CPLD commands in a row that failed, over all slots; changed only under the
// command device's lock.
int failures = 0;

typedef Loki::SingletonHolder<VoltraneCpldDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    Holder;

// Every error leaves as a VoltraneCpldDevErr built from the text plus a newline.
[[noreturn]] void fail(const std::string& text) {
    std::ostringstream os;
    os << text << '\n';
    throw VoltraneCpldDevErr(os);
}

// The cache has entries for slots 0 to 8 only.
void checkSlot(unsigned slot, const char* what) {
    // Slot 9 and above throw; slot 0 is accepted.
    if (slot > kMaxSlot) {
        fail(std::string(what) + ": slot " + std::to_string(slot) + " out of range 0 to 8");
    }
}

void checkBlock(unsigned block, const char* what) {
    if (block >= VoltraneCpldDev::kBlocks) {
        fail(std::string(what) + ": block " + std::to_string(block) + " out of range 0 to 2");
    }
}

}  // namespace

struct VoltraneCpldDev::Op {
    const char* lead;
    const char* error;
};

VoltraneCpldDev::VoltraneCpldDev() = default;

VoltraneCpldDev::~VoltraneCpldDev() = default;

VoltraneCpldDev& voltraneCpldDev() {
    return Holder::Instance();
}

// Builds the request like setCodeLen in the command device, but without its length check. A remote
// request goes to CAN id (index * 4) & 0x7C, so index 2 gives 8. Only CanDevErr is caught, counted
// and turned into false; any other exception passes through. A success after more than
// kReportAfter failures in a row is logged, and the count starts again.
bool VoltraneCpldDev::sendCpldCmd(CanPicCmdDev& dev, unsigned char code, unsigned char length,
                                  morid::CanUdp& rsp, bool remote, unsigned char index) {
    morid::CanUdp req;
    req.seq = static_cast<uint8_t>(req.seq & 0xfe);
    req.setCode(code);
    req.setDataLen(length);
    try {
        if (remote) {
            dev.remoteExeCmd(req, rsp, static_cast<unsigned char>((index * 4) & 0x7C));
        } else {
            dev.exeCmd(req, rsp);
        }
    } catch (const CanDevErr& e) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true) << "Blade " << (remote ? index + 1 : 0) << " Cpld read failures("
                                                 << failures << "): " << e.what() << std::endl;
        ++failures;
        return false;
    }
    if (failures > kReportAfter) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kFile, __LINE__, true)
            << " Cpld read succeeded, number of prior attempts: " << failures << std::endl;
    }
    failures = 0;
    return true;
}

// An invalid entry is read afresh, with one retry. If both tries fail, an entry filled before
// keeps its old bytes, and one never filled throws op.error. The bytes appended are capped at the
// block's length, and may be fewer when updateCache stored a shorter frame.
void VoltraneCpldDev::cachedRead(CanPicCmdDev& dev, std::vector<unsigned char>& out, unsigned block,
                                 unsigned entry, bool remote, unsigned char index, const Op& op) {
    Entry& e = cache[block][entry];
    const Block& b = kBlockTable[block];
    if (!e.valid) {
        morid::CanUdp rsp;
        if (sendCpldCmd(dev, b.readCode, b.length, rsp, remote, index) ||
            sendCpldCmd(dev, b.readCode, b.length, rsp, remote, index)) {
            e.bytes.assign(rsp.data, rsp.data + b.length);
            e.valid = true;
            e.filled = true;
        } else if (e.filled) {
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, kFile, __LINE__, true) << op.lead << "- reverting to previously cached data"
                                                     << std::endl;
        } else {
            fail(op.error);
        }
    }
    std::size_t n = std::min<std::size_t>(e.bytes.size(), b.length);
    out.insert(out.end(), e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// Always asks this blade's own PIC; slot only picks the cache entries. Block 2 is read only when
// block 1's first byte is 0x24 or above, so full entries give a 10- or 16-byte image.
int VoltraneCpldDev::read(CanPicCmdDev& dev, std::vector<unsigned char>& out, unsigned char slot) {
    std::lock_guard<CanPicCmdDev> g(dev);
    checkSlot(slot, "Cpld read");
    out.clear();
    const Op op = {"Cpld read ", "Cpld read - PIC communication failed"};
    cachedRead(dev, out, 0, slot, false, 0, op);
    cachedRead(dev, out, 1, slot, false, 0, op);
    const std::vector<unsigned char>& block1 = cache[1][slot].bytes;
    if (!block1.empty() && block1[0] >= kFirstVersionWithBlock2) {
        cachedRead(dev, out, 2, slot, false, 0, op);
    }
    return static_cast<int>(out.size());
}

// For index 0 to 7, reads block 0 of remote blade index + 1 into cache slot index + 1, from CAN id
// index * 4.
int VoltraneCpldDev::readRemote0(CanPicCmdDev& dev, std::vector<unsigned char>& out, unsigned char index) {
    std::lock_guard<CanPicCmdDev> g(dev);
    if (index >= kMaxSlot) {
        fail("Cpld remoteRead0: index " + std::to_string(index) + " out of range 0 to 7");
    }
    out.clear();
    const Op op = {"Cpld remoteRead0 ", "Cpld remoteRead0 - PIC communication failed"};
    cachedRead(dev, out, 0, index + 1u, true, index, op);
    return static_cast<int>(out.size());
}

void VoltraneCpldDev::updateCache(CanPicCmdDev& dev, const std::vector<unsigned char>& frame, unsigned char slot,
                                  unsigned char block, unsigned char frameLen) {
    std::lock_guard<CanPicCmdDev> g(dev);
    checkSlot(slot, "updateCache");
    checkBlock(block, "updateCache");
    // Drops the frame's head and stores the rest, up to frameLen, as the entry. The entry is
    // marked valid and filled, so later reads use it without asking the PIC.
    if (frameLen < morid::CanUdp::kHeadSize || frameLen > frame.size()) {
        fail("updateCache: frame length " + std::to_string(frameLen) + " outside 6 to " +
             std::to_string(frame.size()));
    }
    Entry& e = cache[block][slot];
    e.bytes.assign(frame.begin() + morid::CanUdp::kHeadSize, frame.begin() + frameLen);
    e.valid = true;
    e.filled = true;
}

// Takes no lock of its own; callers hold it. Only the valid flag drops: the bytes and filled stay
// for the fallback in cachedRead.
void VoltraneCpldDev::clearCache(CanPicCmdDev&, unsigned char slot, unsigned char block) {
    checkSlot(slot, "clearCache");
    checkBlock(block, "clearCache");
    cache[block][slot].valid = false;
}

uint32_t VoltraneCpldDev::nextRegToClear(unsigned char slot) {
    checkSlot(slot, "nextRegToClear");
    // Round robin per slot: 0, 1, 2, then 0 again.
    uint32_t block = nextClear[slot];
    nextClear[slot] = (block + 1) % kBlocks;
    return block;
}

void VoltraneCpldDev::clearAllCached(CanPicCmdDev& dev, unsigned char slot) {
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true) << "VoltraneCpldDev::clearAllCached" << std::endl;
    }
    std::lock_guard<CanPicCmdDev> g(dev);
    checkSlot(slot, "clearAllCached");
    // A nonzero slot invalidates one block per call, in turn. Slot 0 invalidates every block of
    // slots 1 to 8 and leaves slot 0's own entries as they are.
    if (slot != 0) {
        clearCache(dev, slot, static_cast<unsigned char>(nextRegToClear(slot)));
        return;
    }
    for (unsigned char s = 1; s <= kMaxSlot; ++s) {
        for (unsigned char b = 0; b < kBlocks; ++b) {
            clearCache(dev, s, b);
        }
    }
}

bool VoltraneCpldDev::clearCounters(CanPicCmdDev& dev, unsigned char slot) {
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true) << "VoltraneCpldDev::clearCounters" << std::endl;
    }
    std::lock_guard<CanPicCmdDev> g(dev);
    checkSlot(slot, "clearCounters");
    const char lead[] = "Unable to clear cpld counters : ";
    const unsigned char len = kBlockTable[2].length;
    try {
        morid::CanUdp req, rsp;
        req.seq = static_cast<uint8_t>(req.seq & 0xfe);
        // Reads block 2 from this blade's own PIC, whatever the slot. A reply of any other length
        // is not written back.
        dev.exeCmd(req, rsp, kBlockTable[2].readCode, len);
        if (rsp.dataLen() != len) {
            LogDev::Ostream os;
            os(LOG_LVL_NOTICE, kFile, __LINE__, true) << lead << " reply len = " << unsigned(rsp.dataLen())
                                                      << std::endl;
            return false;
        }
        std::copy(rsp.data, rsp.data + len, req.data);
        // The sticky counter bits: writing them back cleared clears them.
        req.data[1] = static_cast<uint8_t>(req.data[1] & 0x3F);
        req.data[2] = static_cast<uint8_t>(req.data[2] & 0xFC);
        dev.exeCmd(req, rsp, kWriteBlock2, len);
        // The write's first answer byte is the CPLD's status, 0 for success. Only after success is
        // the slot's block 2 entry invalidated, so the next read sees the cleared counters.
        if (rsp.data[0] != 0) {
            LogDev::Ostream os;
            os(LOG_LVL_NOTICE, kFile, __LINE__, true) << lead << " cpld status: " << unsigned(rsp.data[0])
                                                      << std::endl;
            return false;
        }
    } catch (const CanDevErr& e) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kFile, __LINE__, true) << lead << e.what() << std::endl;
        return false;
    }
    clearCache(dev, slot, 2);
    return true;
}

uint16_t VoltraneCpldDev::getChassisMaxSlots(CanPicCmdDev& dev) {
    std::lock_guard<CanPicCmdDev> g(dev);
    // Computed once and kept; 0 means not yet known.
    if (maxSlots != 0) {
        return maxSlots;
    }
    unsigned slot = dev.getSlotId();
    if (slot < 1 || slot > kMaxSlot) {
        fail("Read bad slot number from Cpld (" + std::to_string(slot) + ")");
    }
    std::vector<unsigned char> image;
    // read takes the same recursive lock again.
    read(dev, image, static_cast<unsigned char>(slot));
    // A block 1 cached from a short frame leaves no version or size byte.
    if (image.size() < 10) {
        fail("Cpld image too short for the chassis size (" + std::to_string(image.size()) + " bytes)");
    }
    unsigned char version = image[8];
    // Byte 8 is block 1's version byte and byte 9 holds the size bits. Version 0x11 or lower takes
    // bits 4-5, later versions bits 3-4. Version 0x24 with byte 9 0x08 gives 1, so 4 slots; size
    // bits 0 give 8.
    unsigned sizeBits = version <= 0x11 ? (image[9] >> 4) & 3 : (image[9] >> 3) & 3;
    maxSlots = sizeBits == 0 ? 8 : 4;
    return maxSlots;
}

void VoltraneCpldDev::overtempPowerDown(CanPicCmdDev& dev, unsigned char slot) {
    std::lock_guard<CanPicCmdDev> g(dev);
    {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kFile, __LINE__, true)
            << "Critical Blade " << unsigned(slot) << " overheat detected!  Powering down NOW" << std::endl;
    }
    std::vector<unsigned char> image;
    try {
        // Any read failure, CPLD or CAN error alike, is logged, and the power-down goes on with an
        // empty image.
        read(dev, image, slot);
    } catch (const std::exception& e) {
        image.clear();
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kFile, __LINE__, true) << "overtempPowerDown: Unable to read CPLD -"
                                                   << "continue with power down request =" << e.what()
                                                   << std::endl;
    }
    // Bit 1 of register 0x50 asks the CPLD for the power-down mode; the image
    // never reaches that register, so the bytes sent are 0x02 and zeros.
    image.resize(128, 0);
    image[0x50] = static_cast<unsigned char>(image[0x50] | 0x02);
    morid::CanUdp req, rsp;
    // Whatever fails, the power request still goes out: the blade is
    // overheating.
    try {
        // Sends bytes 0x50 to 0x55 of the padded image with the block-2 write command.
        std::copy(image.begin() + 0x50, image.begin() + 0x56, req.data);
        dev.exeCmd(req, rsp, kWriteBlock2, 6);
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kFile, __LINE__, true) << "overtempPowerDown: Power Mode set failed - "
                                                   << "continue with power down request = " << e.what()
                                                   << std::endl;
    }
    // Waits one second before syncing file systems and asking for power-off.
    Time::sleepFor(std::chrono::seconds(1));
    try {
        std::string output;
        if (norvcpp::SysExeCmd().forkCmd("/bin/sync", output) != 0) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, kFile, __LINE__, true) << "overtempPowerDown: sync failed - continue with powerdown"
                                                       << std::endl;
        }
        req.data[0] = 0x00;
        req.data[1] = 0x02;
        // Sends the power request to CAN id (4 * slot - 3) & 0x7F: slot 3 gives 9, slot 1 gives 1,
        // and slot 0 wraps to 0x7D.
        dev.remoteExeCmd(req, rsp, kPowerRequest, 2, static_cast<unsigned char>((4 * int(slot) - 3) & 0x7F));
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kFile, __LINE__, true) << "overtempPowerDown: Power down "
                                                 << "request failed = " << e.what() << std::endl;
    }
}

}  // namespace Hal
