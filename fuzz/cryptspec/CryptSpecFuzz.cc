// Fuzz target of what a secure-memory chip's own bytes decide: the model
// found from its identification bytes, the flags from its fuse byte and
// configuration register, a zone's access settings and the attempts left that
// a counter stands for. Input: 8 identification bytes, fuse, register, access
// register, password register, counter (missing bytes read 0).
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dev/crypt/CryptSpec.h"

namespace {

typedef Hal::CryptSpec S;

void check(const uint8_t* data, size_t size) {
    uint8_t in[13] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);

    const Hal::ChipTblRow* row = Hal::findChip(in);
    for (const Hal::ChipTblRow& r : Hal::ChipTbl) {
        bool same = std::memcmp(r.id, in, sizeof r.id) == 0;
        if (same != (row == &r)) {
            std::abort();
        }
    }
    Hal::ChipInfo info;
    if (row != nullptr) {
        Hal::setChipGeometry(info, *row);
        if (info.name.empty() || info.numZones < 1 || info.numZones > 16 || info.pageSize < 1 ||
            info.keyLen != S::CHIP_KEY_LEN) {
            std::abort();
        }
    }

    const int flags = Hal::chipFlags(in[8], in[9]);
    // One flag a cleared bit: four of the fuse byte's low half, four of the
    // register's high half.
    const unsigned cleared = std::bitset<4>(~in[8] & 0x0F).count() + std::bitset<4>((~in[9] >> 4) & 0x0F).count();
    if (flags < 0 || flags > 0xFF || std::bitset<8>(static_cast<unsigned>(flags)).count() != cleared) {
        std::abort();
    }

    Hal::ZoneInfo zi;
    zi.setZoneInfo(in[0], in[10], in[11]);
    if ((zi.flags & S::ZONE_FREE) == 0 || (zi.flags & ~0x1FF) != 0 || zi.ak > 3 || zi.pok > 3 || zi.pw > 7 ||
        zi.ak < 0 || zi.pok < 0 || zi.pw < 0 || zi.zone != in[0]) {
        std::abort();
    }
    if ((zi.flags & S::ZONE_RD_AUTH) != 0 && (zi.flags & S::ZONE_WR_AUTH) == 0) {
        std::abort();
    }

    // Each failed attempt clears one bit (two on a chip of four trials).
    const int left = Hal::attemptsLeft(flags, in[12]);
    const int bits = static_cast<int>(std::bitset<8>(in[12]).count());
    const bool eight = (flags & S::CHIP_EIGHT_TRIALS) != 0;
    if (left != -1 && left != (eight ? bits : bits / 2)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    return 0;
}
