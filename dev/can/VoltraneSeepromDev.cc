#include "dev/can/VoltraneSeepromDev.h"

#include <loki/Singleton.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>

#include "base/TimeSource.h"

namespace Hal {

namespace {

typedef Loki::SingletonHolder<VoltraneSeepromDev, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    Holder;

// A SEEPROM stores a page after the stop and answers nothing until it is
// done; the longest such cycle of the parts in use.
const std::chrono::milliseconds kWriteCycle(10);

// `text` naming the PIC, the device and an offset, in hexadecimal.
[[noreturn]] void fail(const char* text, unsigned char canId, unsigned int device, unsigned int offset,
                       const std::string& more = std::string()) {
    std::ostringstream os;
    os << text << ": canId 0x" << std::hex << unsigned(canId) << " device 0x" << device << " offset 0x" << offset
       << more << '\n';
    throw VoltraneSeepromDevErr(os);
}

// The length of the chunk that starts at `cur`: up to the next page boundary
// or the transfer's end.
unsigned chunkAt(unsigned cur, unsigned end) {
    return std::min(end, (cur / VoltraneSeepromDev::kPage + 1) * VoltraneSeepromDev::kPage) - cur;
}

// One request frame and one reply frame for a whole transfer; each step sets
// only the bytes it names.
struct Transfer {
    CanPicCmdDev& dev;
    unsigned char canId;
    bool remote;
    morid::CanUdp req;
    morid::CanUdp rsp;

    void cmd(unsigned char code, unsigned char len) { dev.remoteCanCmd(req, rsp, code, len, canId, remote); }
    // Writes one byte; the SEEPROM's acknowledgement (0 when it took it).
    unsigned char writeByte(unsigned char byte) {
        req.data[0] = byte;
        cmd(CanPicCmdDev::kI2cWrite, 2);
        return rsp.data[1];
    }
    unsigned char readByte(bool more) {
        req.data[1] = more ? 1 : 0;
        cmd(CanPicCmdDev::kI2cRead, 2);
        return rsp.data[0];
    }
    void start() { cmd(CanPicCmdDev::kI2cStart, 1); }
    void restart() { cmd(CanPicCmdDev::kI2cRestart, 1); }
    void stop() { cmd(CanPicCmdDev::kI2cStop, 1); }
};

}  // namespace

VoltraneSeepromDev& voltraneSeepromDev() {
    return Holder::Instance();
}

int VoltraneSeepromDev::remoteRead(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device,
                                   unsigned int offset, int length, unsigned char canId, bool remote) {
    if (length < 0) {
        fail("read refused", canId, device, offset, std::string(", negative length ") + std::to_string(length));
    }
    // A 16-bit address past the end wraps onto the record header at 0.
    if (offset > kSize || static_cast<unsigned>(length) > kSize - offset) {
        fail("read refused", canId, device, offset, ", past the end of the 16-bit address range");
    }
    std::lock_guard<CanPicCmdDev> g(dev);
    data.resize(static_cast<std::size_t>(length));
    const unsigned end = offset + static_cast<unsigned>(length);
    Transfer t{dev, canId, remote, {}, {}};
    std::size_t at = 0;
    for (unsigned cur = offset; cur < end;) {
        unsigned n = chunkAt(cur, end);
        if (dev.lockI2CBus(canId, remote) != 0) {
            fail("read abort", canId, device, offset);
        }
        t.start();
        t.writeByte(static_cast<unsigned char>(device));
        t.writeByte(static_cast<unsigned char>(cur / 256));
        t.writeByte(static_cast<unsigned char>(cur % 256));
        t.restart();
        t.writeByte(static_cast<unsigned char>(device + 1));
        for (unsigned i = 0; i < n; ++i) {
            data[at++] = t.readByte(i + 1 < n);
        }
        t.stop();
        dev.releaseI2CBus(canId, remote);
        cur += n;
    }
    return length;
}

int VoltraneSeepromDev::read(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device,
                             unsigned int offset, int length) {
    return remoteRead(dev, data, device, offset, length, 0, false);
}

int VoltraneSeepromDev::remoteWrite(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device,
                                    unsigned int offset, unsigned char canId, bool remote) {
    if (offset > kSize || data.size() > kSize - offset) {
        fail("write refused", canId, device, offset, ", past the end of the 16-bit address range");
    }
    std::lock_guard<CanPicCmdDev> g(dev);
    if (data.empty()) {
        return 0;
    }
    const unsigned end = offset + static_cast<unsigned>(data.size());
    Transfer t{dev, canId, remote, {}, {}};
    std::size_t at = 0;
    for (unsigned cur = offset; cur < end;) {
        unsigned n = chunkAt(cur, end);
        if (dev.lockI2CBus(canId, remote) != 0) {
            fail("write abort", canId, device, offset);
        }
        t.start();
        // Every byte is checked: a write the SEEPROM refused must not pass
        // for a stored record. The byte's own offset is named; the bytes
        // before it in the page are stored by the stop.
        unsigned failedAt = 0;
        unsigned char status = t.writeByte(static_cast<unsigned char>(device));
        if (status == 0) {
            status = t.writeByte(static_cast<unsigned char>(cur / 256));
        }
        if (status == 0) {
            status = t.writeByte(static_cast<unsigned char>(cur % 256));
        }
        failedAt = cur;
        for (unsigned i = 0; status == 0 && i < n; ++i) {
            failedAt = cur + i;
            status = t.writeByte(data[at + i]);
        }
        t.stop();
        dev.releaseI2CBus(canId, remote);
        // The SEEPROM takes no command until it has stored the page.
        Time::sleepFor(kWriteCycle);
        if (status != 0) {
            std::ostringstream more;
            more << " status " << std::dec << unsigned(status);
            fail("write failed", canId, device, failedAt, more.str());
        }
        at += n;
        cur += n;
    }
    return static_cast<int>(data.size());
}

int VoltraneSeepromDev::write(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device,
                              unsigned int offset) {
    return remoteWrite(dev, data, device, offset, 0, false);
}

}  // namespace Hal
