#ifndef HAL_BASE_SIMCPLD_H
#define HAL_BASE_SIMCPLD_H

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace Hal {
namespace Hw {

// A simulated register CPLD behind the integer-argument ioctls of the
// SimBackend: 256 registers, read with request kRead (argument: the index)
// and written with kWrite (argument: index << 16 | value). It answers the
// descriptors open on the node it is attached to (a scratch file standing in
// for the device node); any other descriptor gets ENOTTY, as a plain file
// would.
//
// A register holds what the driver answers for it, so a test can make it
// answer a value wider than a byte, or -1, which fails the read with EIO as
// the kernel reports a driver's -1; a write stores the argument's low 16 bits.
class SimCpld {
public:
    static constexpr unsigned long kRead = 0x80014602UL;
    static constexpr unsigned long kWrite = 0x40014603UL;
    static constexpr unsigned kRegisters = 256;

    struct Call {
        unsigned long request;
        unsigned long arg;
    };

    // Answers descriptors open on `node` (an existing file) from now on;
    // false when it cannot be reached.
    bool attach(std::string const& node);
    // What a read of register `index` answers, and sets it (index < 256).
    int reg(unsigned index);
    void setReg(unsigned index, int value);
    // Every request fails with `err` (0 clears the fault).
    void fail(int err);
    // The requests that reached the CPLD, answered or refused, oldest first.
    std::vector<Call> calls();

    // The backend's side: 0 with the driver's answer in `result`, or an errno
    // value (EINVAL for an index past the last register, ENOTTY for an
    // unknown request).
    int ioctl(int fd, unsigned long request, unsigned long arg, int& result);

private:
    std::mutex m_mutex;
    bool m_attached = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    int m_regs[kRegisters] = {};
    int m_err = 0;
    std::vector<Call> m_calls;
};

}  // namespace Hw
}  // namespace Hal

#endif
