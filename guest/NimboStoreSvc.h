#ifndef HAL_GUEST_NIMBOSTORESVC_H
#define HAL_GUEST_NIMBOSTORESVC_H

#include <cstdint>

#include "svc/store/StoreSvc.h"

namespace Hal {

class NimboHalCfg;
class SecurityHlprs;

// A virtual guest's store (Y637): no device, one 64-byte block at the store
// addresses 0x3E00 to 0x3E3F, built in memory from the unit key the host
// hands over in the configuration ("unit_key", base64 of 32 bytes):
//
//   0  tag 0xD2DA, little-endian     8  construction time, seconds since
//   2  00 20                            the epoch, 32 bits big-endian
//   4  00 20                        12  SHA-1 of bytes 32..63
//   6  00 00                        32  the unit key
//
// The block is one per process; each construction rebuilds it, and an
// instance serves reads only when its own construction filled it. Writes
// change nothing. No lock: the block is written only while the factory
// builds the service.
class NimboStoreSvc : public StoreSvc {
public:
    static constexpr uint32_t kBlockAddr = 0x3E00;
    static constexpr uint32_t kBlockSize = 64;

    // Takes the configuration and the security helpers (creating each on
    // first use) and builds the block. A missing key leaves the block alone,
    // silently; a key that is no base64 of 32 bytes is logged. The errors
    // of the configuration's creation pass out.
    NimboStoreSvc();
    ~NimboStoreSvc() override;

    // Appends `length` bytes of the block from `address` on and returns
    // `length`; 0, appending nothing, when the block is not this instance's
    // or the range leaves the block (logged).
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    // Logged and ignored; returns 0: nothing was written.
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    // From the product line of "/VERSION", once; the argument is not used.
    void xlateMarketingName(char* name) override;
    // All zero; the whole record.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

private:
    void buildBlock();

    NimboHalCfg* halCfg;
    SecurityHlprs* secHlprs;
    bool valid = false;
};

}  // namespace Hal

#endif
