/*
 * Serves a virtual guest's store from one 64-byte block held in process memory. Construction reads
 * the unit key from the configuration, decodes it into the block, and fills the tag, lengths, time
 * and digest around it before marking this instance valid. Reads copy slices of that block within
 * its fixed address range. Writes, the marketing name and the system record never touch the block.
 */
#include "guest/NimboStoreSvc.h"

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "guest/NimboHalCfg.h"
#include "guest/SecurityHlprs.h"
#include "svc/store/VirtEdition.h"

namespace Hal {

namespace {

char const kSite[] = "NimboStoreSvc";
char const kGuestName[] = "Talvo nImbo Guest";

// Byte offsets within the block of the layout described in the header; bytes 6 and 7 stay zero
// from the memset.
const std::size_t kTagAt = 0;
const std::size_t kLen1At = 2;
const std::size_t kLen2At = 4;
const std::size_t kTimeAt = 8;
const std::size_t kDigestAt = 12;
const std::size_t kKeyAt = 32;
const int kKeyBytes = 32;

// The unit-key block, shared by every instance.
uint8_t s_block[NimboStoreSvc::kBlockSize];

// Stores the most significant byte first, so 0x0020 lands as 00 20.
void putBig16(std::size_t at, uint16_t v) {
    s_block[at] = static_cast<uint8_t>(v >> 8);
    s_block[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

NimboStoreSvc::NimboStoreSvc() : halCfg(&NimboHalCfg::instance()), secHlprs(&SecurityHlprs::instance()) {
    buildBlock();
}

NimboStoreSvc::~NimboStoreSvc() = default;

void NimboStoreSvc::buildBlock() {
    std::string key;
    try {
        key = halCfg->getUnitKeyStr();
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        return;  // a guest without a key has no block
    }
    // The block is cleared only once a key exists, so a guest without a key keeps whatever an
    // earlier construction built; a decode failure leaves valid false.
    std::memset(s_block, 0, sizeof s_block);
    int len = kKeyBytes;
    // len carries the space in and the decoded count out; any count other than 32 rejects the key.
    if (!secHlprs->b64_decode(key, s_block + kKeyAt, len) || len != kKeyBytes) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true) << "Failed to decode the nimbo unit key" << std::endl;
        return;
    }
    s_block[kTagAt] = 0xDA;
    s_block[kTagAt + 1] = 0xD2;
    putBig16(kLen1At, kKeyBytes);
    putBig16(kLen2At, kKeyBytes);
    // The seconds are truncated to 32 bits and then written high half first.
    uint32_t now =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(Time::sinceEpoch()).count());
    putBig16(kTimeAt, static_cast<uint16_t>(now >> 16));
    putBig16(kTimeAt + 2, static_cast<uint16_t>(now));
    secHlprs->SHA1(s_block + kKeyAt, kKeyBytes, s_block + kDigestAt);
    valid = true;
}

ssize_t NimboStoreSvc::read(ByteStream& data, uint32_t address, ssize_t length) {
    if (!valid) {
        return 0;
    }
    // The end is compared without forming address + length: a length past
    // 32 bits must not wrap back into the block, and one near the top of
    // its type must not overflow.
    const int64_t from = address;
    const int64_t len = length;
    // Example: address 0x3E30 with length 16 reaches exactly 0x3E40 and passes; length 17 goes one
    // byte past the block and is refused.
    if (address < kBlockAddr || len < -from || len > static_cast<int64_t>(kBlockAddr + kBlockSize) - from) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true) << "Store Read invalid store addr 0x" << std::hex
                                                   << address << std::dec << ", len " << length << std::endl;
        return 0;
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true)
        << "Store read addr 0x" << std::hex << address << std::dec << " , len " << length << std::endl;
    if (length > 0) {
        uint8_t const* from = s_block + (address - kBlockAddr);
        data.insert(data.end(), from, from + length);
    }
    return length;
}

ssize_t NimboStoreSvc::write(const ByteStream& /*data*/, uint32_t address) {
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true)
        << "Store write addr 0x" << std::hex << address << std::dec << std::endl;
    return 0;
}

const char* NimboStoreSvc::getComponentName() {
    return "NIMBO Server Storage";
}

void NimboStoreSvc::xlateMarketingName(char* /*name*/) {
    if (!marketingName.empty()) {
        return;
    }
    // The early return above means this file read happens only while marketingName is still empty.
    VirtEdition::nameFromVersionFile(kGuestName, marketingName);
}

ssize_t NimboStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    std::memset(&info, 0, sizeof info);
    return sizeof info;
}

}  // namespace Hal
