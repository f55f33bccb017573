/*
 * Decodes the chip's raw register bytes into the flags and counts the device code reports. It
 * matches the identification bytes against the model table and copies the matched row's geometry.
 * It turns fuse and configuration-register bytes into CHIP_* flags, and a zone's access and
 * password registers into ZONE_* flags and key fields. It maps an attempts counter to the attempts
 * it leaves. Every bit that is active when 0 goes through one table-driven helper, so fuse,
 * configuration and zone flags follow the same rule; nothing here keeps state.
 */
#include "dev/crypt/CryptSpec.h"

#include <cstring>

namespace Hal {

typedef CryptSpec S;

const ChipTblRow ChipTbl[CryptSpec::MAXNUM_CHIPS] = {
    {"AT0104C", 4, 2, 16, {0x3B, 0xB2, 0x11, 0x00, 0x10, 0x80, 0x00, 0x01}},
    {"AT0204C", 4, 4, 16, {0x3B, 0xB2, 0x11, 0x00, 0x10, 0x80, 0x00, 0x02}},
    {"AT0404C", 4, 8, 16, {0x3B, 0xB2, 0x11, 0x00, 0x10, 0x80, 0x00, 0x04}},
    {"AT0808C", 8, 8, 16, {0x3B, 0xB2, 0x11, 0x00, 0x10, 0x80, 0x00, 0x08}},
    {"AT1616C", 16, 8, 16, {0x3B, 0xB2, 0x11, 0x00, 0x10, 0x80, 0x00, 0x16}},
    {"AT3216C", 16, 2, 128, {0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x00, 0x32}},
    {"AT6416C", 16, 4, 128, {0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x00, 0x64}},
    {"AT12816C", 16, 8, 128, {0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x01, 0x28}},
    {"AT25616C", 16, 16, 128, {0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x02, 0x56}},
};

namespace {

struct BitFlag {
    int bit;
    int flag;
};

// Each bit sets its flag when it reads 0.
const BitFlag kDcrFlags[] = {{S::DCR_SME, S::CHIP_SUPERVSR_MODE},
                             {S::DCR_UCR, S::CHIP_UNLTD_CKSUM_RD},
                             {S::DCR_UAT, S::CHIP_UNLTD_AUTHS},
                             {S::DCR_ETA, S::CHIP_EIGHT_TRIALS}};
const BitFlag kFuseFlags[] = {{S::FUSE_SEC, S::CHIP_SEC_BLOWN},
                              {S::FUSE_PER, S::CHIP_PER_BLOWN},
                              {S::FUSE_CMA, S::CHIP_CMA_BLOWN},
                              {S::FUSE_FAB, S::CHIP_FAB_BLOWN}};
const BitFlag kZoneFlags[] = {{S::Z_ER, S::ZONE_ENCRYPTED},
                              {S::Z_WLM, S::ZONE_WR_LOCKED},
                              {S::Z_MDF, S::ZONE_MOD_FORBDN},
                              {S::Z_PGO, S::ZONE_PROG_0_ONLY}};

// ORs the flag of each row whose bit reads 0; e.g. kFuseFlags with fuse 0x0B (only FUSE_PER clear)
// gives CHIP_PER_BLOWN alone.
template <std::size_t N>
int clearedBits(const BitFlag (&table)[N], unsigned char value) {
    int flags = 0;
    for (const BitFlag& b : table) {
        if ((value & b.bit) == 0) {
            flags |= b.flag;
        }
    }
    return flags;
}

// Counters drop one bit per failed attempt; index = attempts left.
const unsigned char kEightTrials[] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
// A four-trial counter loses one bit in each half per failure: 0xFF, 0xEE, 0xCC, 0x88, 0x00 for 4
// down to 0 left.
const unsigned char kFourTrials[] = {0x00, 0x88, 0xCC, 0xEE, 0xFF};

}  // namespace

void ZoneInfo::setZoneInfo(int z, unsigned char access, unsigned char password) {
    zone = z;
    // ZONE_FREE stays set in every case; the other flags are added on top of it.
    flags = S::ZONE_FREE;
    const int pm = access & (S::Z_PM1 | S::Z_PM0);
    // Both PM bits set adds no password flag, exactly one adds write and read password, and both
    // clear adds write password only.
    if (pm != (S::Z_PM1 | S::Z_PM0)) {
        flags = S::ZONE_FREE | S::ZONE_WR_PWD;
        if (pm == S::Z_PM1 || pm == S::Z_PM0) {
            flags |= S::ZONE_RD_PWD;
        }
    }
    const int am = access & (S::Z_AM1 | S::Z_AM0);
    // Exactly one AM bit set means write authentication; AM0 alone adds read authentication as
    // well. E.g. access 0x5F gives FREE, WR_PWD, RD_PWD, WR_AUTH and RD_AUTH, with no flag from
    // the low four bits since all are set.
    if (am == S::Z_AM1 || am == S::Z_AM0) {
        flags |= S::ZONE_WR_AUTH;
    }
    if (am == S::Z_AM0) {
        flags |= S::ZONE_RD_AUTH;
    }
    flags |= clearedBits(kZoneFlags, access);
    // Password register 0x9B gives ak 2, pok 1 and pw 3; bit 3 is not read.
    ak = password >> 6;
    pok = (password >> 4) & 0x03;
    pw = password & 0x07;
}

// All CFG_CHIPID_SIZE bytes must match; the first matching row wins, and callers must handle null.
const ChipTblRow* findChip(const unsigned char* id) {
    for (const ChipTblRow& row : ChipTbl) {
        if (std::memcmp(row.id, id, sizeof row.id) == 0) {
            return &row;
        }
    }
    return nullptr;
}

void setChipGeometry(ChipInfo& info, const ChipTblRow& row) {
    // strnlen keeps the copy inside the 16-byte field even when a name fills it with no
    // terminator.
    info.name = std::string(row.name, strnlen(row.name, sizeof row.name));
    info.numZones = row.numZones;
    info.zonePages = row.zonePages;
    info.pageSize = row.pageSize;
    info.numPwds = S::CHIP_NUM_PWDS;
    info.numKeys = S::CHIP_NUM_KEYS;
    info.keyLen = S::CHIP_KEY_LEN;
}

int chipFlags(unsigned char fuse, unsigned char dcr) {
    // Fuse bits map to the upper four flags and configuration bits to the lower four, so OR-ing
    // the two loses nothing.
    return clearedBits(kFuseFlags, fuse) | clearedBits(kDcrFlags, dcr);
}

int attemptsLeft(int flags, unsigned char counter) {
    const bool eight = (flags & S::CHIP_EIGHT_TRIALS) != 0;
    // The table follows the chip's trial mode: 0x88 gives 1 on a four-trial chip but -1 on an
    // eight-trial chip, where that value does not occur.
    const unsigned char* table = eight ? kEightTrials : kFourTrials;
    const int n = eight ? int(sizeof kEightTrials) : int(sizeof kFourTrials);
    for (int i = 0; i < n; ++i) {
        if (table[i] == counter) {
            return i;
        }
    }
    return -1;
}

}  // namespace Hal
