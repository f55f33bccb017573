/*
 * Holds the per-board SFP signal tables and the decoder that turns raw source bytes into port
 * masks. Each board's presence and link signals name the source numbers a service must read and,
 * for each port, the bit carrying its signal. sfpMask walks those pins over the bytes read, and
 * kBoards gathers the six boards for sfpBoards.
 */
#include "svc/sfp/SfpSignals.h"

namespace Hal {

uint32_t sfpMask(SfpSignal const& signal, SfpSources const& bytes) {
    uint32_t mask = 0;
    for (std::size_t i = 0; i < signal.pinCount; ++i) {
        SfpPin const& p = signal.pins[i];
        // Example: K53 link pin {9, 4, 4} with register 9 = 0x10 gives set true; the signal is
        // active low, so port 4 stays 0. With 0x00 it gets mask bit 4.
        bool set = ((bytes[p.source] >> p.bit) & 1) != 0;
        if (set != signal.activeLow) {
            // The tables' ports go up to 15, so the shift stays inside the 32-bit mask.
            mask |= uint32_t(1) << p.port;
        }
    }
    return mask;
}

namespace {

// CPLD registers of the switch-card boards.
uint8_t const kReg9[] = {9};
// Jorm and Ormkil read their link signals from register 10.
uint8_t const kReg10[] = {10};
// K53 reads register 12 first; its presence and link both draw on all four registers.
uint8_t const kK53Regs[] = {12, 9, 10, 11};
// The ADM1026's register 0x25.
uint8_t const kAdmReg[] = {0x25};
// Data bytes d0 to d5 of the blade PIC's answer.
uint8_t const kPicBytes[] = {0, 1, 2, 3, 4, 5};

// Jorm has two ports: presence in bits 0 and 1 of register 9, link in bits 2 and 3 of register 10.
SfpPin const kJormPresence[] = {{9, 0, 0}, {9, 1, 1}};
SfpPin const kJormLink[] = {{10, 2, 0}, {10, 3, 1}};

// Ormkil has eight ports: bit n of register 9 (presence) or 10 (link) is port n.
SfpPin const kOrmkilPresence[] = {{9, 0, 0}, {9, 1, 1}, {9, 2, 2}, {9, 3, 3},
                                  {9, 4, 4}, {9, 5, 5}, {9, 6, 6}, {9, 7, 7}};
SfpPin const kOrmkilLink[] = {{10, 0, 0}, {10, 1, 1}, {10, 2, 2}, {10, 3, 3},
                              {10, 4, 4}, {10, 5, 5}, {10, 6, 6}, {10, 7, 7}};

// Ports 2 and 3 do not exist.
SfpPin const kK53Presence[] = {{12, 0, 0},  {12, 1, 1},  {9, 0, 4},   {9, 1, 5},   {9, 2, 6},
                               {9, 3, 7},   {10, 0, 8},  {10, 1, 9},  {10, 2, 10}, {10, 3, 11},
                               {11, 0, 12}, {11, 1, 13}, {11, 2, 14}, {11, 3, 15}};
// Register 12's bits 2 and 3 carry ports 0 and 1. The upper nibbles of 9, 10 and 11 carry ports 4
// to 15; register 10 bit 5, for example, is port 9.
SfpPin const kK53Link[] = {{12, 2, 0},  {12, 3, 1},  {9, 4, 4},   {9, 5, 5},   {9, 6, 6},
                           {9, 7, 7},   {10, 4, 8},  {10, 5, 9},  {10, 6, 10}, {10, 7, 11},
                           {11, 4, 12}, {11, 5, 13}, {11, 6, 14}, {11, 7, 15}};

// A single register holds both signals of the 8044's two ports: bits 0 and 1 presence, bits 2 and
// 3 link.
SfpPin const kBrimlo8044Presence[] = {{0x25, 0, 0}, {0x25, 1, 1}};
SfpPin const kBrimlo8044Link[] = {{0x25, 2, 0}, {0x25, 3, 1}};

// The 7652 adds ports 2 and 3: bits 4 and 5 presence, bits 6 and 7 link.
SfpPin const kBrimlo7652Presence[] = {{0x25, 0, 0}, {0x25, 1, 1}, {0x25, 4, 2}, {0x25, 5, 3}};
SfpPin const kBrimlo7652Link[] = {{0x25, 2, 0}, {0x25, 3, 1}, {0x25, 6, 2}, {0x25, 7, 3}};

// Each of d0 to d5 carries two ports, presence in bits 7 and 3 and link in bits 6 and 2: d5 bit 7
// is port 0, d2 bit 7 port 1, up to d0 bit 3 for port 11.
SfpPin const kK657cPresence[] = {{5, 7, 0}, {2, 7, 1}, {5, 3, 2}, {2, 3, 3}, {4, 7, 4},  {1, 7, 5},
                                 {4, 3, 6}, {1, 3, 7}, {3, 7, 8}, {0, 7, 9}, {3, 3, 10}, {0, 3, 11}};
SfpPin const kK657cLink[] = {{5, 6, 0}, {2, 6, 1}, {5, 2, 2}, {2, 2, 3}, {4, 6, 4},  {1, 6, 5},
                             {4, 2, 6}, {1, 2, 7}, {3, 6, 8}, {0, 6, 9}, {3, 2, 10}, {0, 2, 11}};

}  // namespace

namespace SfpBoards {

// The switch-card and Brimlo boards read presence active high and link active low.
SfpBoard const jorm = {"JormSfpSvc", sfpSignal(kReg9, kJormPresence, false),
                       sfpSignal(kReg10, kJormLink, true)};
SfpBoard const ormkil = {"OrmkilSfpSvc", sfpSignal(kReg9, kOrmkilPresence, false),
                         sfpSignal(kReg10, kOrmkilLink, true)};
SfpBoard const k53 = {"K53SfpSvc", sfpSignal(kK53Regs, kK53Presence, false),
                      sfpSignal(kK53Regs, kK53Link, true)};
SfpBoard const brimlo8044 = {"Brimlo8044SfpSvc", sfpSignal(kAdmReg, kBrimlo8044Presence, false),
                             sfpSignal(kAdmReg, kBrimlo8044Link, true)};
SfpBoard const brimlo7652 = {"Brimlo7652SfpSvc", sfpSignal(kAdmReg, kBrimlo7652Presence, false),
                             sfpSignal(kAdmReg, kBrimlo7652Link, true)};
// Both K657c signals are active low.
SfpBoard const k657c = {"K657cSfpSvc", sfpSignal(kPicBytes, kK657cPresence, true),
                        sfpSignal(kPicBytes, kK657cLink, true)};

}  // namespace SfpBoards

namespace {

SfpBoard const* const kBoards[] = {&SfpBoards::jorm,       &SfpBoards::ormkil,     &SfpBoards::k53,
                                   &SfpBoards::brimlo8044, &SfpBoards::brimlo7652, &SfpBoards::k657c};

}  // namespace

SfpBoard const* const* sfpBoards(std::size_t& count) {
    // Divides the array's size by one pointer's size, giving 6.
    count = sizeof kBoards / sizeof kBoards[0];
    return kBoards;
}

}  // namespace Hal
