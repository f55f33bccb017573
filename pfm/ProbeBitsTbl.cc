#include "pfm/ProbeBitsTbl.h"

// The comment of each row names the system-type row of that type.
// clang-format off
ProbeBitsEnt const probeBitsTbl[] = {
    {0x0B, 0xFFFFFFFF},  // TEST
    {0x32, 0x0100000A},  // R92
    {0x33, 0x01000008},  // K67
    {0x34, 0x0100000E},  // K88
    {0x57, 0x01000004},  // K45
    {0x59, 0x10000001},  // K657
    {0x5A, 0x0100000C},  // K612
    {0x5B, 0x10000001},  // K657ch*
    {0x5D, 0x10000001},  // Q612ch*
    {0x5E, 0x10000001},  // K657cP*
    {0x5F, 0x00000000},  // M612
    {0x61, 0x10000001},  // Q612
    {0x71, 0x01000013},  // Y612
    {0x75, 0x01000014},  // Y637
    {0x66, 0x20000001},  // R363
    {0x67, 0x20000002},  // R728
    {0x69, 0x20000004},  // K586
    {0x6B, 0x20000005},  // K651
    {0x6C, 0x20000006},  // Caldrix
    {0x6E, 0x20000007},  // R651
    {0x6D, 0x01000012},  // R916
    {0x6F, 0x10000001},  // Q916
    {0x70, 0x10000001},  // Q916c*
    {0x72, 0x20000008},  // M637
    {0x73, 0x20000009},  // K916
    {0x74, 0x2000000A},  // M363
    {0x7A, 0x2000000B},  // M728
    {0x87, 0x2000000C},  // K665
    {0x8B, 0x20000010},  // K709
    {0x8C, 0x20000011},  // K852
    {0x8D, 0x20000012},  // K549
    {0x8F, 0x20000014},  // K385
    {0x8A, 0x2000000F},  // R665
    {0x88, 0x2000000E},  // R549
    {0x89, 0x2000000D},  // R385
    {0x8E, 0x20000013},  // R270
    {0x77, 0x10000002},  // Q665
    {0x78, 0x10000001},  // Q852
    {0x79, 0x10000001},  // Q852c*
    {0x7D, 0x10000002},  // Q665P2
    {0x7F, 0x10000003},  // Q274
    {0x80, 0x10000003},  // Q274A
    {0x81, 0x10000003},  // Q274B
    {0x82, 0x10000003},  // Q274P2
    {0x83, 0x10000003},  // Q274P2A
    {0x84, 0x10000003},  // Q274P2B
    {0x85, 0x10000003},  // Q709
    {0x86, 0x10000003},  // Q709P2
    {0, 0},
};
// clang-format on

bool lookupProbeBits(uint32_t type, uint32_t& bits) {
    for (ProbeBitsEnt const* row = probeBitsTbl; row->type != 0; ++row) {
        if (row->type == type) {
            bits = row->bits;
            return true;
        }
    }
    return false;
}
