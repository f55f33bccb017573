#ifndef HAL_SVC_STORE_LOPSTORESVC_H
#define HAL_SVC_STORE_LOPSTORESVC_H

#include <cstdint>

#include "core/LogLevel.h"
#include "svc/store/StoreSvc.h"

namespace Hal {

class LopCmdDev;

// The stores that a LOP serves as one object of 256 sub-blocks of 32 bytes,
// at store addresses 0x3800 to 0x57FF, one command per sub-block. The
// platform stores differ only in the object, the node that serves it and
// the names in their log lines, and they take USB disks as carriers of an
// initial configuration. No lock of its own: the LOP device serialises each
// command, and a transfer of several sub-blocks is not atomic.
class LopStoreSvc : public StoreSvc {
public:
    static constexpr uint32_t kBase = 0x3800;
    static constexpr uint32_t kSubBlockSize = 32;
    static constexpr uint32_t kSubBlocks = 256;

    // One platform's store: where it lives and how its lines read.
    struct Layout {
        uint16_t object;
        uint8_t node;
        // Starts the lines of unexpected failures ("<name> read exception: ").
        const char* className;
        // The line of a sub-block that failed or came back short:
        // "<shortText> (actual=..., intended=...) at 0x<offset>".
        LogLevel shortLevel;
        const char* shortText;
    };

    ~LopStoreSvc() override;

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
    bool canLoadInitialConfigFromDevice(UdevDevice& device) override;

    // The sub-block's bytes as the LOP gave them; false when it gave none.
    bool read_sub_block(ByteStream& bytes, uint8_t subBlock);
    // Writes the first 32 bytes (zero-filled); true for nothing to write.
    bool write_sub_block(const ByteStream& bytes, uint8_t subBlock);

protected:
    // `lop` must outlive the store.
    LopStoreSvc(LopCmdDev& lop, const Layout& layout);

private:
    LopCmdDev& m_lop;
    const Layout m_layout;
    uint32_t m_base = kBase;
};

}  // namespace Hal

#endif
