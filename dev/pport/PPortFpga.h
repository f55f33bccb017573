#ifndef HAL_DEV_PPORTFPGA_H
#define HAL_DEV_PPORTFPGA_H

#include <loki/Singleton.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/HwBackend.h"
#include "core/DevErr.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"
#include "core/StaticLockable.h"

namespace Hal {

extern char const PPortFpgaPrefix[];
extern char const PPortFpgaOpenErrStr[];
extern char const PPortFpgaIoErrStr[];

// The southbridge or the port device could not be reached.
typedef ErrnoErr<PPortFpgaPrefix, PPortFpgaOpenErrStr, DevIOErr, ErrnoStrFormatter> PPortFpgaOpenErr;
// An ioctl, a transfer or an FPGA PIC answer failed, or a call was malformed.
typedef ErrnoErr<PPortFpgaPrefix, PPortFpgaIoErrStr, DevIOErr, ErrnoStrFormatter> PPortFpgaIoErr;

// The two devices behind a chassis blade's parallel port, the TRQ FPGA and the
// FPGA PIC, picked by three southbridge GPIO bytes at the system-management
// I/O base. Each transfer claims the port for itself, selects its device and
// gives the port back, also when it fails; claim() and release() take no lock
// and are called with the class lock held.
class PPortFpga : public StaticLockable<PPortFpga> {
public:
    static int const kPicDevice = 1;
    static int const kTrqDevice = 2;

    explicit PPortFpga(Hw::Backend& hw = Hw::backend());
    ~PPortFpga();
    PPortFpga(PPortFpga const&) = delete;
    PPortFpga& operator=(PPortFpga const&) = delete;

    uint32_t getPciAddr() const { return pciAddr; }
    // The TRQ word address of register `id`, or 0 (logged) for an unknown id.
    uint32_t trqAddrMap(uint32_t id);

    // `device` is kPicDevice or kTrqDevice. A failure after the port was
    // claimed gives it back before the error leaves.
    void claim(int device);
    void release();

    // Every length is checked against the vector before the port is touched.
    void writeTrq(std::vector<unsigned char> const& bytes, int length);
    // Sends the first 6 bytes of `request`; `answer` becomes `length` bytes.
    void readTrq(std::vector<unsigned char> const& request, std::vector<unsigned char>& answer, int length);
    void writePP(std::vector<unsigned char>& bytes, int length);
    void readPP(std::vector<unsigned char>& bytes, int length);
    // The command is the first `commandLength` bytes; `dataLength` bytes
    // follow it, sent in acknowledged pieces of at most 256.
    void writePic(std::vector<unsigned char> const& bytes, int commandLength, int dataLength);
    // Sends command[1] bytes of `command`; `answer` becomes the header of
    // `headerLength` (at least 3) bytes and `dataLength` data bytes.
    void readPic(std::vector<unsigned char> const& command, std::vector<unsigned char>& answer,
                 int headerLength, int dataLength);

    std::string errorMsg(uint8_t status, uint8_t detail);

private:
    template <class Body>
    void transfer(int device, Body body);
    void ioctlOk(int err, char const* what);
    void select(unsigned char c0, unsigned char first, unsigned char second, unsigned int firstReg,
                unsigned int secondReg);
    size_t writeSome(unsigned char const* data, size_t len, int& err);
    size_t readSome(unsigned char* data, size_t len, int& err);
    std::string picStatus(unsigned char status, char const* unreadable);

    Hw::Backend& m_hw;
    int fd;
    uint32_t pciAddr;
    std::map<uint32_t, uint32_t> addrMap;
};

template <>
DevMutex StaticLockable<PPortFpga>::lock_;

typedef Loki::SingletonHolder<PPortFpga, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    PPortFpgaHolder;

}  // namespace Hal

#endif
