#ifndef HAL_DEV_LOPCMDDEV_H
#define HAL_DEV_LOPCMDDEV_H

#include <atomic>
#include <memory>
#include <vector>

#include "core/InstLockable.h"
#include "dev/lop/LopDevErr.h"
#include "dev/sock/TrelldClientSock.h"

namespace Hal {

// Commands to this blade's lights-out processor through the LOP daemon. One
// per process (MkLopCmdDev<1040>), shared by every service; each command
// holds the device's lock from sending to the end of the reply checks, so a
// reply is never taken by another command.
class LopCmdDev : public InstLockable {
public:
    static const char* const kClientPath;
    // The object that tells the blade's slot, and the node of the blade's
    // own LOP.
    static constexpr unsigned short kSlotObj = 102;
    static constexpr unsigned char kOwnLop = 0xff;
    // The chassis controllers' nodes, refused while they are absent.
    static constexpr unsigned char kFirstZrqNode = 16;
    static constexpr unsigned char kLastZrqNode = 19;

    explicit LopCmdDev(unsigned short clientId);
    ~LopCmdDev();
    LopCmdDev(const LopCmdDev&) = delete;
    LopCmdDev& operator=(const LopCmdDev&) = delete;

    // Sends `request` (a whole LOP command) and returns the matching reply,
    // head and payload, in `reply`. Throws on every failure; a non-zero
    // result in a reply the daemon passed is the caller's to judge.
    void sendLopCmd(std::vector<unsigned char>& request, std::vector<unsigned char>& reply);
    // Gets one object: its payload in `data`, the LOP's result returned.
    unsigned char sendLopSimpleGetCmd(unsigned short objId, std::vector<unsigned char>& data,
                                      unsigned char slotId, unsigned char subObj);
    // This blade's slot, counted from 1, or 0 while the LOP does not tell it
    // (asked again at the next call).
    unsigned char getSlotId();

    // The checks of a reply datagram (daemon header included); `reply` gets
    // the LOP command without the daemon header.
    static void checkReply(const std::vector<unsigned char>& datagram, std::vector<unsigned char>& reply);

    // Written by the sensor service as the chassis fan trays come and go;
    // read once per command, without the lock.
    std::atomic<unsigned char> zrqRemoved{0};
    std::atomic<unsigned char> zrqPresent{1};

private:
    unsigned short clientId;
    std::atomic<unsigned char> slotId{0};
    std::unique_ptr<TrelldClientSock> sock;
};

}  // namespace Hal

#endif
