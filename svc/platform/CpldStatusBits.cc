/*
 * Turns a CPLD family's status rows into a bit-keyed log table, walks a register block logging
 * each set bit, and builds the write-back image that clears them. fillStatusBits fills the table
 * once. walkStatusBits and clearImage then both work from the same block read.
 */
#include "svc/platform/CpldStatusBits.h"

#include <algorithm>

#include "core/LogOstream.h"

namespace Hal {

const CpldFamily* const kCpldFamilies[] = {&kM637Cpld, &kCaldrixCpld, &kPendraxCpld, &kR651Cpld};
const size_t kCpldFamilyCount = sizeof kCpldFamilies / sizeof kCpldFamilies[0];

void fillStatusBits(const CpldFamily& family, CpldStatusBits& bits) {
    for (const CpldStatusRows* set : family.rowSets) {
        // A null set contributes nothing; the loop goes on to the next slot.
        for (size_t i = 0; set != nullptr && i < set->count; ++i) {
            const CpldStatusRow& r = set->rows[i];
            // A later set overwrites an earlier row with the same bit, so a derived family's rows
            // replace its base rows.
            bits[r.bit] = LogDat{r.level, r.text, r.qualReg, r.qualMask};
        }
    }
}

namespace {

bool isSet(const std::vector<uint8_t>& block, size_t reg, uint8_t mask) {
    return reg < block.size() && (block[reg] & mask) != 0;
}

}  // namespace

void walkStatusBits(const CpldStatusBits& bits, const std::vector<uint8_t>& block, LogOstream& os,
                    int skipReg) {
    for (const auto& row : bits) {
        // Example: key 21 is register 2, mask 0x20.
        size_t reg = row.first / 8;
        uint8_t mask = static_cast<uint8_t>(1u << (row.first % 8));
        const LogDat& d = row.second;
        if (static_cast<int>(reg) == skipReg || !isSet(block, reg, mask)) {
            continue;
        }
        if (d.qualMask != 0 && !isSet(block, d.qualReg, d.qualMask)) {
            continue;
        }
        os(d.level, nullptr, 0, false) << d.text << std::endl;
    }
}

std::vector<uint8_t> clearImage(const CpldFamily& family, const std::vector<uint8_t>& block) {
    // At most clearSize registers are taken. Example: clearSize 8 with a 5-byte block gives a
    // 5-byte image.
    std::vector<uint8_t> image(block.begin(), block.begin() + std::min(family.clearSize, block.size()));
    for (size_t r = 0; r < image.size(); ++r) {
        image[r] = static_cast<uint8_t>(image[r] | family.clearMask[r]);
    }
    return image;
}

}  // namespace Hal
