#ifndef HAL_DEV_CRYPTSPEC_H
#define HAL_DEV_CRYPTSPEC_H

#include <cstdint>
#include <string>

namespace Hal {

// The secure-memory chip's commands, configuration-zone map and bits.
struct CryptSpec {
    // Commands: the first byte of every chip command, also its bus address.
    static constexpr int USER_WRITE = 0xB0;
    static constexpr int USER_READ = 0xB2;
    static constexpr int SYSTEM_WRITE = 0xB4;
    static constexpr int SYSTEM_READ = 0xB6;
    static constexpr int VERIFY_CRYPTO = 0xB8;
    static constexpr int VERIFY_PASSWD = 0xBA;

    // First parameter of SYSTEM_WRITE.
    static constexpr int WRITE_CONFIG_ZONE = 0;
    static constexpr int WRITE_FUSES = 1;
    static constexpr int SEND_CHECKSUM = 2;
    static constexpr int SET_USER_ZONE = 3;
    // First parameter of SYSTEM_READ.
    static constexpr int READ_CONFIG_ZONE = 0;
    static constexpr int READ_FUSE_BYTE = 1;
    static constexpr int READ_CHECKSUM = 2;
    // Added to the password set of VERIFY_PASSWD.
    static constexpr int WR_PWD_IDX = 0;
    static constexpr int RD_PWD_IDX = 0x10;

    // Configuration-zone addresses.
    static constexpr int CFG_CHIPID_ADDR = 0x00;
    static constexpr int CFG_CHIPID_SIZE = 8;
    static constexpr int CFG_DCR_ADDR = 0x18;
    static constexpr int CFG_DCR_SIZE = 1;
    static constexpr int CFG_AR_BASE = 0x20;
    static constexpr int CFG_AAC_BASE = 0x50;
    static constexpr int CFG_PAC_BASE = 0xB0;

    // Device configuration register and fuse bits, each active when 0.
    static constexpr int DCR_SME = 0x80;
    static constexpr int DCR_UCR = 0x40;
    static constexpr int DCR_UAT = 0x20;
    static constexpr int DCR_ETA = 0x10;
    static constexpr int FUSE_SEC = 0x08;
    static constexpr int FUSE_PER = 0x04;
    static constexpr int FUSE_CMA = 0x02;
    static constexpr int FUSE_FAB = 0x01;
    // ChipInfo flags.
    static constexpr int CHIP_SUPERVSR_MODE = 0x01;
    static constexpr int CHIP_UNLTD_CKSUM_RD = 0x02;
    static constexpr int CHIP_UNLTD_AUTHS = 0x04;
    static constexpr int CHIP_EIGHT_TRIALS = 0x08;
    static constexpr int CHIP_SEC_BLOWN = 0x10;
    static constexpr int CHIP_PER_BLOWN = 0x20;
    static constexpr int CHIP_CMA_BLOWN = 0x40;
    static constexpr int CHIP_FAB_BLOWN = 0x80;

    // A zone's access register.
    static constexpr int Z_PM1 = 0x80;
    static constexpr int Z_PM0 = 0x40;
    static constexpr int Z_AM1 = 0x20;
    static constexpr int Z_AM0 = 0x10;
    static constexpr int Z_ER = 0x08;
    static constexpr int Z_WLM = 0x04;
    static constexpr int Z_MDF = 0x02;
    static constexpr int Z_PGO = 0x01;
    // A zone's password register.
    static constexpr int Z_AK1 = 0x80;
    static constexpr int Z_AK0 = 0x40;
    static constexpr int Z_POK1 = 0x20;
    static constexpr int Z_POK0 = 0x10;
    static constexpr int Z_PW2 = 0x04;
    static constexpr int Z_PW1 = 0x02;
    static constexpr int Z_PW0 = 0x01;
    // ZoneInfo flags.
    static constexpr int ZONE_FREE = 0x001;
    static constexpr int ZONE_WR_PWD = 0x002;
    static constexpr int ZONE_RD_PWD = 0x004;
    static constexpr int ZONE_WR_AUTH = 0x008;
    static constexpr int ZONE_RD_AUTH = 0x010;
    static constexpr int ZONE_ENCRYPTED = 0x020;
    static constexpr int ZONE_WR_LOCKED = 0x040;
    static constexpr int ZONE_MOD_FORBDN = 0x080;
    static constexpr int ZONE_PROG_0_ONLY = 0x100;

    static constexpr int CHIP_NUM_PWDS = 8;
    static constexpr int CHIP_NUM_KEYS = 4;
    static constexpr int CHIP_KEY_LEN = 8;
    static constexpr int ACK_POLL_UDELAY = 100000;  // microseconds
    static constexpr int MAXNUM_CHIPS = 9;
};

// One known chip model.
struct ChipTblRow {
    char name[16];
    int32_t numZones;
    int32_t zonePages;
    int32_t pageSize;
    unsigned char id[CryptSpec::CFG_CHIPID_SIZE];
};

extern const ChipTblRow ChipTbl[CryptSpec::MAXNUM_CHIPS];

// The detected model.
struct ChipInfo {
    std::string name;
    int32_t numZones = 0;
    int32_t zonePages = 0;
    int32_t pageSize = 0;
    int32_t numPwds = 0;
    int32_t numKeys = 0;
    int32_t keyLen = 0;
    int32_t flags = 0;
};

// Access settings of one user zone.
struct ZoneInfo {
    int32_t zone = 0;
    int32_t flags = 0;
    int32_t ak = 0;
    int32_t pok = 0;
    int32_t pw = 0;

    void setZoneInfo(int zone, unsigned char access, unsigned char password);
};

// A 24-bit password in the low three bytes; sent most significant byte first.
struct Passwd {
    uint32_t value = 0;
};

// The ChipTbl row whose identification bytes are `id` (CFG_CHIPID_SIZE
// bytes), or null.
const ChipTblRow* findChip(const unsigned char* id);
// Copies a row's geometry into `info` with the fixed key and password counts;
// the flags are left as they are.
void setChipGeometry(ChipInfo& info, const ChipTblRow& row);
// The CHIP_* flags that a fuse byte and a configuration register give.
int chipFlags(unsigned char fuse, unsigned char dcr);
// Attempts left that an attempts counter stands for on a chip with `flags`;
// -1 for a counter value the chip never holds.
int attemptsLeft(int flags, unsigned char counter);

}  // namespace Hal

#endif
