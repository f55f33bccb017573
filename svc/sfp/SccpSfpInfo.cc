#include "svc/sfp/SccpSfpInfo.h"

#include <mutex>

#include "core/DevPaths.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2cDev.h"

namespace Hal {

namespace {

unsigned const kFirstMux = 0x70;
unsigned const kSecondMux = 0x71;
unsigned const kPortsPerMux = 8;
unsigned const kModuleAddr = 0x50;
// One attempt and four more, a second apart.
int const kMuxRetries = 4;

// Deselects every channel; the multiplexer is addressed again first.
void deselect(I2cDev& bus, unsigned muxAddr) {
    bus.setaddr(muxAddr);
    bus.smbWriteByte(0, kMuxRetries);
}

}  // namespace

SccpSfpInfo::SccpSfpInfo() : m_lock("SccpSfpInfo") {}

SccpSfpInfo::~SccpSfpInfo() = default;

void SccpSfpInfo::sfpInfo(std::vector<uint8_t>& out, uint32_t port, uint32_t offset, uint32_t length) {
    std::lock_guard<DevMutex> lock(m_lock);
    out.clear();
    if (port == 0) {
        throw BadParmSvcErr("SFP info request error: port=0");
    }
    if (length == 0) {
        throw BadParmSvcErr("SFP info request error: length=0");
    }
    if (length > kMaxLength) {
        throw BadParmSvcErr("SFP info request error: length exceeds max");
    }
    if (port > kMaxPort) {
        throw BadParmSvcErr("SFP info request error: port exceeds max");
    }
    unsigned const muxAddr = port <= kPortsPerMux ? kFirstMux : kSecondMux;
    uint8_t const channel = static_cast<uint8_t>(1u << ((port - 1) % kPortsPerMux));

    I2cDev bus(SccpI2cPath, muxAddr);
    bus.smbWriteByte(channel, kMuxRetries);
    try {
        bus.setaddr(kModuleAddr);
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t b = 0xFF;
            try {
                b = static_cast<uint8_t>(bus.smbRead(static_cast<unsigned short>((offset + i) & 0xFFFF), 0));
            } catch (I2cFileIoErr const&) {
                // An empty port, or a module that does not answer.
            }
            out.push_back(b);
        }
    } catch (...) {
        // The first failure is the one the caller hears of.
        try {
            deselect(bus, muxAddr);
        } catch (...) {
        }
        throw;
    }
    deselect(bus, muxAddr);
}

}  // namespace Hal
