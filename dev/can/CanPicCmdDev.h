#ifndef HAL_DEV_CANPICCMDDEV_H
#define HAL_DEV_CANPICCMDDEV_H

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DevMutex.h"
#include "dev/can/CanDevErr.h"
#include "dev/sock/MoridClientSock.h"

namespace Hal {

// Commands to the PICs of one CAN bus through the CAN daemon: one frame out,
// the answering frame back and checked. A raw device only injects frames.
// One per bus and process (MkCanPicCmdDev<1040, false, 1> and <..., 2>).
// Every operation holds the device's recursive lock from sending to the end
// of the reply checks; callers that need several commands to reach a PIC
// without others in between hold it around them (lock()/unlock(), so
// std::lock_guard<CanPicCmdDev> works).
class CanPicCmdDev {
public:
    // Commands of the I2C master behind a PIC.
    static constexpr unsigned char kResetDevice = 0x03;
    static constexpr unsigned char kI2cLock = 0x30;
    static constexpr unsigned char kI2cStart = 0x31;
    static constexpr unsigned char kI2cStop = 0x32;
    static constexpr unsigned char kI2cRestart = 0x33;
    static constexpr unsigned char kI2cWrite = 0x35;
    static constexpr unsigned char kI2cRead = 0x36;
    // The device number of the I2C bus for resetDevice.
    static constexpr unsigned char kI2cBusDevice = 3;

    CanPicCmdDev(unsigned short port, bool raw, unsigned short bus, const char* name);
    ~CanPicCmdDev();
    CanPicCmdDev(const CanPicCmdDev&) = delete;
    CanPicCmdDev& operator=(const CanPicCmdDev&) = delete;

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }

    unsigned char getHostCanId() const { return hostCanId; }
    unsigned char getPICCanId() const { return picCanId; }
    unsigned char getSPRCanId() const { return sprCanId; }
    // This blade's slot, counted from 1: four host ids a slot.
    unsigned char getSlotId() const { return static_cast<unsigned char>(hostCanId / 4 + 1); }

    // Injects the first `len` bytes of `frame`; returns the bytes handed to
    // the daemon. Raw devices only.
    int exeRawCmd(std::vector<unsigned char>& frame, int len);

    // Sends `req` to the PIC with CAN id `dst` and checks its answer, left in
    // `rsp`. Throws on every failure.
    void remoteExeCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char dst);
    // The same after setting the command code and data length.
    void remoteExeCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char code, unsigned char len,
                      unsigned char dst);
    // To this blade's own PIC.
    void exeCmd(morid::CanUdp& req, morid::CanUdp& rsp);
    void exeCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char code, unsigned char len);
    // To `dst` when `remote`, else to this blade's own PIC.
    void remoteCanCmd(morid::CanUdp& req, morid::CanUdp& rsp, unsigned char code, unsigned char len,
                      unsigned char dst, bool remote);

    // Owns the I2C bus behind the PIC, contending with the other blades;
    // 0 when owned, else the last lock status once the attempts ran out.
    unsigned char lockI2CBus(unsigned char dst, bool remote);
    // Gives the bus back; the release status, 0 when released.
    unsigned char releaseI2CBus(unsigned char dst, bool remote);
    // Resets one device behind the PIC (kI2cBusDevice: the I2C bus).
    void resetDevice(unsigned char device, unsigned char dst, bool remote);
    // Selects `channel` on the I2C multiplexer at 8-bit address `muxAddr`.
    void configI2cMux(unsigned char muxAddr, unsigned char channel, unsigned char dst, bool remote);

    // What the answer to a command may be after the checks of `reply` (the
    // datagram with its daemon header); the other outcomes throw. On a
    // match or mismatch `rsp` holds the received frame.
    enum class Reply { Match, Mismatch };
    static Reply checkReply(const std::vector<unsigned char>& reply, const morid::CanUdp& req,
                            morid::CanUdp& rsp, unsigned short bus, unsigned short port);
    // The text shown for a daemon status; empty for codes it does not know.
    static const char* statusText(unsigned int status);

private:
    void askCanIds();

    DevMutex lock_;
    std::unique_ptr<MoridClientSock> sock;
    unsigned char hostCanId = 0;
    unsigned char picCanId = 0;
    unsigned char sprCanId = 0;
    unsigned short port;
    unsigned short raw;
    unsigned short bus;
};

}  // namespace Hal

#endif
