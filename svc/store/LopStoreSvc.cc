/*
 * Maps a flat store address range onto one LOP object's sub-blocks. Every transfer is split at
 * 32-byte boundaries into one get or set command per sub-block. Writes read each sub-block first,
 * merge the new bytes and send the whole sub-block back only when it changed. A platform subclass
 * supplies the Layout that picks the object, the node and the log wording. It also attaches a
 * disk-based initial-configuration service that asks this store which disks qualify.
 */
#include "svc/store/LopStoreSvc.h"

#include <algorithm>
#include <exception>

#include "core/LogDev.h"
#include "dev/lop/LopCmdDev.h"
#include "dev/sock/LopUdp.h"
#include "svc/store/DiskInitialConfigSvc.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/LopStoreSvc";

uint8_t const kGet = 1;
uint8_t const kSet = 2;
// 256 × 32 = 8192 bytes, so offsets 0 to 0x1FFF fit in the uint8_t sub-block number.
uint32_t const kStoreSize = LopStoreSvc::kSubBlocks * LopStoreSvc::kSubBlockSize;

LogDev::Ostream& at(LogDev::Ostream& os, LogLevel level, unsigned int line) {
    os(level, kSite, line, true);
    return os;
}

void invalidAddress(uint32_t address, unsigned int line) {
    LogDev::Ostream os;
    at(os, LOG_LVL_WARNING, line) << "Invalid address: 0x" << std::hex << address << std::dec << std::endl;
}

std::vector<unsigned char> subBlockCmd(const LopStoreSvc::Layout& layout, uint8_t action, uint8_t subBlock,
                                       const ByteStream& data) {
    morid::LopUdp cmd;
    cmd.action = action;
    cmd.obj_id = layout.object;
    cmd.sub_obj = subBlock;
    cmd.slot_id = layout.node;
    cmd.len = LopStoreSvc::kSubBlockSize;
    // The payload is always exactly 32 bytes: longer data is cut and shorter data is zero-padded.
    // For example, 5 bytes are followed by 27 zeros.
    cmd.payload.assign(data.begin(), data.begin() + std::min<std::size_t>(data.size(), cmd.len));
    cmd.payload.resize(cmd.len, 0);
    return cmd.encode();
}

}  // namespace

constexpr uint32_t LopStoreSvc::kBase;
constexpr uint32_t LopStoreSvc::kSubBlockSize;
constexpr uint32_t LopStoreSvc::kSubBlocks;

LopStoreSvc::LopStoreSvc(LopCmdDev& lop, const Layout& layout) : m_lop(lop), m_layout(layout) {
    // Through canLoadInitialConfigFromDevice, the disk service lets only USB disks be checked for
    // a configuration.
    setInitialConfigSvc(new DiskInitialConfigSvc(*this));
}

LopStoreSvc::~LopStoreSvc() = default;

bool LopStoreSvc::canLoadInitialConfigFromDevice(UdevDevice& device) {
    return onUsbBus(device);
}

bool LopStoreSvc::read_sub_block(ByteStream& bytes, uint8_t subBlock) {
    bytes.clear();
    try {
        // A read carries a zeroed sub-block, as the LOP expects.
        std::vector<unsigned char> request = subBlockCmd(m_layout, kGet, subBlock, ByteStream());
        std::vector<unsigned char> reply;
        m_lop.sendLopCmd(request, reply);
        // A reply no longer than the header carries no payload and counts as a failed read.
        if (reply.size() > morid::LopUdp::kHeadSize) {
            bytes.assign(reply.begin() + morid::LopUdp::kHeadSize, reply.end());
            return true;
        }
        return false;
    } catch (const LopDevErr& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_DEBUG, __LINE__) << "sub object=0x" << std::hex << static_cast<unsigned>(subBlock)
                                        << std::dec << " read result : " << e.what() << std::endl;
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__)
            << m_layout.className << " read exception: " << e.what() << std::endl;
    }
    // Reached only from a caught exception, so the caller never sees a partial payload.
    bytes.clear();
    return false;
}

bool LopStoreSvc::write_sub_block(const ByteStream& bytes, uint8_t subBlock) {
    // An empty buffer sends no command at all.
    if (bytes.empty()) {
        return true;
    }
    try {
        std::vector<unsigned char> request = subBlockCmd(m_layout, kSet, subBlock, bytes);
        std::vector<unsigned char> reply;
        m_lop.sendLopCmd(request, reply);
        // The reply is not inspected: only an exception from sendLopCmd counts as a failed write.
        return true;
    } catch (const LopDevErr& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__)
            << "Trelld write error (sub object=0x" << std::hex << static_cast<unsigned>(subBlock) << std::dec
            << "): " << e.what() << std::endl;
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__)
            << m_layout.className << " write exception: " << e.what() << std::endl;
    }
    return false;
}

ssize_t LopStoreSvc::read(ByteStream& data, uint32_t address, ssize_t length) {
    if (address < m_base) {
        invalidAddress(address, __LINE__);
        return 0;
    }
    // Checked against m_base first, so this subtraction cannot wrap. Address 0x5800 gives offset
    // 0x2000, the loop does not run, and an empty `data` is returned.
    uint64_t offset = address - m_base;
    data.clear();
    {
        LogDev::Ostream os;
        at(os, LOG_LVL_DEBUG, __LINE__) << length << " total bytes to read" << std::endl;
    }
    ssize_t remaining = length;
    // Past the last sub-block the store ends: the LOP's sub-block numbers do
    // not wrap round to the start.
    while (remaining > 0 && offset < kStoreSize) {
        {
            LogDev::Ostream os;
            at(os, LOG_LVL_DEBUG, __LINE__) << remaining << " remaining bytes to read" << std::endl;
        }
        // Example: address 0x3805 with length 40 gives offset 5, sub-block 0, start 5 and a chunk
        // of 27. The next pass is sub-block 1, start 0, chunk 13, for 40 bytes in all.
        uint8_t n = static_cast<uint8_t>(offset / kSubBlockSize);
        std::size_t start = offset % kSubBlockSize;
        std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(remaining), kSubBlockSize - start);
        ByteStream block;
        // A failed or short sub-block has no trustworthy bytes: zeros in
        // their place would read as stored data.
        if (!read_sub_block(block, n) || block.size() < kSubBlockSize) {
            // "actual" counts the bytes the short reply did hold past `start`, capped at the
            // chunk, for the log only.
            std::size_t got = block.size() > start ? std::min(block.size() - start, chunk) : 0;
            LogDev::Ostream os;
            at(os, m_layout.shortLevel, __LINE__)
                << m_layout.shortText << " (actual=" << got << ", intended=" << chunk << ") at 0x" << std::hex
                << offset << std::dec << std::endl;
            break;
        }
        data.insert(data.end(), block.begin() + static_cast<std::ptrdiff_t>(start),
                    block.begin() + static_cast<std::ptrdiff_t>(start + chunk));
        remaining -= static_cast<ssize_t>(chunk);
        // This moves to the start of the next sub-block, so every pass after the first has start
        // 0.
        offset = (offset / kSubBlockSize + 1) * kSubBlockSize;
    }
    LogDev::Ostream os;
    at(os, LOG_LVL_DEBUG, __LINE__) << data.size() << " total bytes read" << std::endl;
    return static_cast<ssize_t>(data.size());
}

ssize_t LopStoreSvc::write(const ByteStream& data, uint32_t address) {
    if (address < m_base) {
        invalidAddress(address, __LINE__);
        return 0;
    }
    uint64_t offset = address - m_base;
    std::size_t remaining = data.size();
    std::size_t position = 0;
    {
        LogDev::Ostream os;
        at(os, LOG_LVL_DEBUG, __LINE__) << remaining << " total bytes to write" << std::endl;
    }
    while (remaining > 0 && offset < kStoreSize) {
        {
            LogDev::Ostream os;
            at(os, LOG_LVL_DEBUG, __LINE__) << remaining << " remaining bytes to write" << std::endl;
        }
        uint8_t n = static_cast<uint8_t>(offset / kSubBlockSize);
        std::size_t start = offset % kSubBlockSize;
        std::size_t chunk = std::min<std::size_t>(remaining, kSubBlockSize - start);
        auto given = data.begin() + static_cast<std::ptrdiff_t>(position);
        ByteStream image;
        // Without the whole old sub-block the merge would overwrite the bytes
        // around the written range with zeros.
        bool ok = read_sub_block(image, n) && image.size() >= kSubBlockSize;
        if (ok) {
            // Trims a longer reply so that exactly the 32 bytes of the sub-block are merged and
            // sent.
            image.resize(kSubBlockSize);
            auto old = image.begin() + static_cast<std::ptrdiff_t>(start);
            // An unchanged range sends no command, and `ok` stays true, so the range counts as
            // written.
            if (!std::equal(given, given + static_cast<std::ptrdiff_t>(chunk), old)) {
                std::copy(given, given + static_cast<std::ptrdiff_t>(chunk), old);
                ok = write_sub_block(image, n);
            }
        }
        if (!ok) {
            LogDev::Ostream os;
            at(os, LOG_LVL_WARNING, __LINE__)
                << "Write at 0x" << std::hex << address << std::dec << " failed" << std::endl;
            break;
        }
        remaining -= chunk;
        position += chunk;
        offset = (offset / kSubBlockSize + 1) * kSubBlockSize;
    }
    // A failed sub-block is not counted, so the result is the bytes of the sub-blocks done before
    // it.
    std::size_t written = data.size() - remaining;
    LogDev::Ostream os;
    at(os, LOG_LVL_DEBUG, __LINE__) << written << " bytes written" << std::endl;
    return static_cast<ssize_t>(written);
}

}  // namespace Hal
