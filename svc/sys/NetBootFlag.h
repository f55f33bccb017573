#ifndef HAL_SVC_SYS_NETBOOTFLAG_H
#define HAL_SVC_SYS_NETBOOTFLAG_H

#include <cstddef>
#include <cstdint>

namespace Hal {

// Where a BIOS keeps its network-boot flag: a CMOS byte behind an index port
// and the data port after it. The service writes the byte itself, or, where
// the BIOS owns the flag, sends SMI commands to port 0xB2 whose handler
// stores it and copies it into the byte for reading.
struct NetBootFlag {
    unsigned int indexPort;
    unsigned int dataPort;
    uint8_t index;
    // The bits that hold the flag; the flag is on when any of them is set.
    // 0xFF takes the byte whole, written as `on` or `off`; other masks set
    // or clear their bits alone and write the rest of the byte back as read.
    uint8_t bits;
    uint8_t on;
    uint8_t off;
    // SMI commands that store the flag on and off, and that copy it into
    // the byte; 0 where the byte is written directly.
    uint8_t smiOn;
    uint8_t smiOff;
    uint8_t smiFetch;
};

// The places the platforms use.
namespace NetBootFlags {
// Standard CMOS byte 0x51: 1 on, 0 off (Saskel, Ulvareth).
extern NetBootFlag const cmos51;
// Extended CMOS byte 0x89: 0xFF on, 0 off (Zembal).
extern NetBootFlag const extCmos89;
// CMOS byte 0x89 of the bank at 0x74: 0xFF on, 0 off (M637, Caldrix).
extern NetBootFlag const cmos89;
// Bit 5 of extended CMOS byte 0x37, beside the quiet-boot bit (Pendrax).
extern NetBootFlag const extCmos37;
// SMI 0x74 on, 0x73 off, 0x7B copies it to mailbox byte 0x60 (K88, Jx1424).
extern NetBootFlag const smi74;
// The same with 0x7C for on (Gv157).
extern NetBootFlag const smi7C;
}  // namespace NetBootFlags

// Every platform's flag, by the name of its system service.
struct NetBootFlagRow {
    char const* service;
    NetBootFlag const* flag;
};
NetBootFlagRow const* netBootFlags(std::size_t& count);

}  // namespace Hal

#endif
