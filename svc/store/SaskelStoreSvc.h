#ifndef HAL_SVC_STORE_SASKELSTORESVC_H
#define HAL_SVC_STORE_SASKELSTORESVC_H

#include <cstdint>

#include "svc/store/StoreSvc.h"

namespace Hal {

class LopCmdDev;
class SaskelSeepromDev;

// The store of the LOP platforms: the LOP's key object, 256 sub-blocks of
// 32 bytes at store addresses 0x3800 to 0x57FF, one command per sub-block;
// the system information is the chassis SEEPROM's identity. No lock of its
// own: the LOP device serialises each command, and a transfer of several
// sub-blocks is not atomic.
class SaskelStoreSvc : public StoreSvc {
public:
    static constexpr uint32_t kBase = 0x3800;
    static constexpr uint16_t kStoreObj = 0x0173;
    static constexpr uint32_t kSubBlockSize = 32;
    static constexpr uint32_t kSubBlocks = 256;

    // The process's LOP and SEEPROM devices.
    SaskelStoreSvc();
    // Devices of the caller's, which must outlive the store.
    SaskelStoreSvc(LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~SaskelStoreSvc() override;

    // Up to `length` bytes from `address`: a transfer ends at the end of the
    // store and at the first sub-block that cannot be read in full, and
    // returns the bytes delivered before it. Below the store: 0, `data`
    // untouched.
    ssize_t read(ByteStream& data, uint32_t address, ssize_t length) override;
    // Only the sub-blocks that change are written, each merged into its old
    // contents; ends, with the bytes done, at the end of the store, at a
    // sub-block whose old contents cannot be read in full and at a failed
    // write.
    ssize_t write(const ByteStream& data, uint32_t address) override;
    const char* getComponentName() override;
    bool canLoadInitialConfigFromDevice(UdevDevice& device) override;
    // The chassis part number and serial number; 0, with the record zeroed,
    // when either cannot be read.
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;

    // The sub-block's bytes as the LOP gave them; false when it gave none.
    bool read_sub_block(ByteStream& bytes, uint8_t subBlock);
    // Writes the first 32 bytes (zero-filled); true for nothing to write.
    bool write_sub_block(const ByteStream& bytes, uint8_t subBlock);

private:
    LopCmdDev& m_lop;
    SaskelSeepromDev& m_seeprom;
    uint32_t m_base = kBase;
};

}  // namespace Hal

#endif
