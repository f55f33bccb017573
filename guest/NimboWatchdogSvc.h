#ifndef HAL_GUEST_NIMBOWATCHDOGSVC_H
#define HAL_GUEST_NIMBOWATCHDOGSVC_H

#include <cstdint>

#include "guest/NimboShmIntf.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace Hal {

// A virtual guest's watchdog: no hardware, a heartbeat block that the host
// reads from segment 7 of its device 0xF103. The block is three 32-bit
// little-endian words, written whole: flags (bit 0: the system is active),
// the heartbeat count and the value 2. Operations that write catch the
// write's errors, log them and return -1; nothing throws.
//
// reboot() and close() end the heartbeats: touch() writes nothing after
// them, and enable() and disable() refuse until init() runs again. reboot()
// leaves the host the last block to see stall; close() of a running watchdog
// first writes a fresh block, as disable() does.
class NimboWatchdogSvc : public WatchdogSvc {
public:
    // Takes the 0xF103 interface (creating it on first use; its errors pass
    // out). Writes nothing.
    NimboWatchdogSvc();
    ~NimboWatchdogSvc() override;

    int init() override;
    int system_active() override;
    // The interval is not used.
    int enable(u_int16_t seconds) override;
    int disable() override;
    int touch(u_int16_t seconds) override;
    int reboot() override;
    int close() override;

    // A fresh block: flags 0, count 0, the value.
    void initWdgCb_();

private:
    // Writes the block; on an error logs `svcPrefix` or `stdPrefix` and the
    // error's text and returns false.
    bool writeCb(char const* svcPrefix, char const* stdPrefix);

    NimboShmIntf* m_shm;
    uint32_t m_value = 2;
    struct {
        uint32_t flags;
        uint32_t count;
        uint32_t value;
    } m_cb = {0, 0, 0};
    _nimbo_shm_seg_id_t m_seg = {7, 0xB701};
};

}  // namespace Hal

#endif
