/*
 * Keeps the state of one upload between start() and finish() and checks each block against it,
 * beside the framing helpers the devices share. start() resets the collected bytes. block()
 * appends decoded bytes only when the sum, the length and the position all agree, so m_data holds
 * the image from offset 0 with no gaps. finish() checks the length and the MD5 digest, then hands
 * the bytes to SimFpgaFlash::write. finish() ends the upload once the slot checks pass, whatever
 * it then answers.
 */
#include "SimFlashUpload.h"

#include <openssl/evp.h>

#include <cstring>

#include "SimFpgaFlash.h"

namespace HalSim {

void SimFlashUpload::start(int slot, uint32_t length) {
    m_active = true;
    m_slot = slot;
    m_length = length;
    m_blocks = 0;
    m_data.clear();
}

uint8_t SimFlashUpload::refusal(int slot) const {
    if (!m_active) {
        return kIllegalCommand;
    }
    return slot != m_slot ? kSlotMismatch : 0;
}

// Even bytes are values and odd bytes counts: {0x41, 3, 0x42, 1} gives "AAAB", taken only when
// `raw` is 4; an odd length can't be pairs and fails.
bool SimFlashUpload::decodeRuns(std::vector<uint8_t> const& sent, size_t raw, std::string& out) {
    if (sent.size() % 2 != 0) {
        return false;
    }
    std::string block;
    for (size_t i = 0; i < sent.size(); i += 2) {
        block.append(sent[i + 1], static_cast<char>(sent[i]));
    }
    if (block.size() != raw) {
        return false;
    }
    out = block;
    return true;
}

uint8_t SimFlashUpload::block(std::vector<uint8_t> const& sent, uint16_t raw, uint32_t position,
                              uint32_t sum) {
    // The sum is checked first, in 32 bits, over the bytes as sent rather than decoded; a block
    // failing any check is not appended and is not counted.
    uint32_t total = 0;
    for (uint8_t b : sent) {
        total += b;
    }
    std::string decoded;
    if (total != sum) {
        return kChecksumMismatch;
    }
    // A block exactly `raw` bytes long is taken as raw bytes even if it could also read as pairs;
    // one longer than `raw` is refused without decoding.
    if (sent.size() == raw) {
        decoded.assign(sent.begin(), sent.end());
    } else if (sent.size() > raw || !decodeRuns(sent, raw, decoded)) {
        return kDataLengthMismatch;
    }
    // Blocks must come in order: each starts where the collected image ends, so a repeated or
    // skipped block gives 20.
    if (position != m_data.size()) {
        return kBadAddress;
    }
    m_data += decoded;
    ++m_blocks;
    return kSuccess;
}

uint8_t SimFlashUpload::finish(int slot, uint8_t const* digest, SimFpgaFlash& flash, uint8_t refused) {
    if (!m_active) {
        return kIllegalCommand;
    }
    if (slot != m_slot) {
        return kSlotMismatch;
    }
    // Copied before the reset below, which ends the upload, so any answer past the slot checks,
    // success or not, needs a new start().
    std::string const data = m_data;
    uint32_t const length = m_length;
    *this = SimFlashUpload();
    if (refused != 0) {
        return refused;
    }
    // Length comes before the digest, so a short image answers 10 even when its digest would
    // match.
    if (data.size() != length) {
        return kDataLengthMismatch;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    // `digest` is read for 16 bytes, the size of an MD5 digest.
    if (EVP_Digest(data.data(), data.size(), md, &mdLength, EVP_md5(), nullptr) != 1 || mdLength != 16 ||
        std::memcmp(md, digest, 16) != 0) {
        return kChecksumMismatch;
    }
    flash.write(slot, data);
    return kSuccess;
}

uint16_t SimFlashUpload::crc(std::vector<uint8_t> const& bytes) {
    uint16_t c = 0xFFFF;
    for (uint8_t b : bytes) {
        c = static_cast<uint16_t>(c ^ b);
        for (int bit = 0; bit < 8; ++bit) {
            // Reflected form: low bit first, polynomial 0x8408, starting at 0xFFFF, with the
            // result inverted below.
            c = static_cast<uint16_t>((c & 1u) != 0 ? (c >> 1) ^ 0x8408u : c >> 1);
        }
    }
    return static_cast<uint16_t>(~c);
}

std::vector<uint8_t> SimFlashUpload::frame(uint8_t cmd, std::vector<uint8_t> const& params) {
    // The length byte is the low byte of the parameter count.
    std::vector<uint8_t> out = {cmd, static_cast<uint8_t>(params.size())};
    out.insert(out.end(), params.begin(), params.end());
    uint16_t const c = crc(out);
    // CRC low byte first, then high.
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    return out;
}

std::vector<uint8_t> SimFlashUpload::answer(uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data) {
    // The status goes after the length, so the length counts only the data.
    std::vector<uint8_t> out = {cmd, static_cast<uint8_t>(data.size()), status};
    out.insert(out.end(), data.begin(), data.end());
    uint16_t const c = crc(out);
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    return out;
}

}  // namespace HalSim
