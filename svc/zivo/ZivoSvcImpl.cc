/*
 * Reads six SPD bytes in a fixed order through the shared I2C device and narrows each reply to a
 * byte.
 */
#include "svc/zivo/ZivoSvcImpl.h"

namespace Hal {

namespace {

// One attempt and four more, a second apart.
int const kRetries = 4;

}  // namespace

void ZivoSvcImpl::getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width,
                               uint8_t& banks, uint8_t& density) {
    struct Field {
        unsigned short reg;
        uint8_t& out;
    } const fields[] = {{3, rowBits}, {4, colBits}, {5, ranks}, {13, width}, {17, banks}, {31, density}};
    for (Field const& f : fields) {
        f.out = static_cast<uint8_t>(spd.smbRead(f.reg, kRetries));
    }
}

}  // namespace Hal
