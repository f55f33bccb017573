#ifndef HAL_BASE_HWBACKEND_H
#define HAL_BASE_HWBACKEND_H

#include <termios.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/SimPortIo.h"

#include "base/SimI2c.h"
#include "base/TimeSource.h"

namespace Hal {
namespace Hw {

// The one place where the system reaches hardware primitives: every ioctl,
// port access or configuration cycle that drives a device goes through a
// Backend, so that a test can put a simulated device (or the other unit of a
// pair) behind it. Opening and configuring a device node stays ordinary code
// on a real descriptor; only the operations a test cannot fake on a scratch
// file or a pty pass here. Add an operation when a device class needs one.
//
// Every operation returns 0 on success or the errno value of the failure, so
// that the caller's logging cannot lose it.
//
// Operations are grouped by kind. Each kind keeps its Linux and simulated
// code in files of its own (HwBackend<Kind>.cc, and the simulated device
// models in Sim<Kind>.h/.cc), and its declarations below its kind's heading
// in each class here.
class Backend {
public:
    virtual ~Backend();

    // Modem-control lines of the terminal open on `fd`, as the TIOCM_* bits
    // of <sys/ioctl.h>: reads all of them into `bits` (TIOCMGET).
    virtual int modemGet(int fd, int& bits) = 0;
    // Replaces the lines the terminal drives with `bits` (TIOCMSET).
    virtual int modemSet(int fd, int bits) = 0;

    // ---- I2C (interface) ----
    // The i2c-dev operations on a descriptor of an open bus node.
    // One message of a combined transfer; `flags` are the kernel's message
    // flags (kI2cMsgRead reads into `buf`).
    struct I2cMsg {
        uint16_t addr;
        uint16_t flags;
        uint16_t len;
        uint8_t* buf;
    };
    static constexpr uint16_t kI2cMsgRead = 0x0001;
    // The message continues the previous one without a start condition.
    static constexpr uint16_t kI2cMsgNoStart = 0x4000;
    // SMBus transfer sizes.
    static constexpr int kSmbusByte = 1;
    static constexpr int kSmbusByteData = 2;
    static constexpr int kSmbusWordData = 3;
    // Selects the slave address that later transfers on `fd` go to; `force`
    // takes it even while a kernel driver owns it.
    virtual int i2cSelect(int fd, unsigned addr, bool force) = 0;
    // The adapter's functionality word.
    virtual int i2cFuncs(int fd, unsigned long& funcs) = 0;
    // One SMBus transfer of `size` to the selected address; `data` carries the
    // byte (low 8 bits) or the word, both ways.
    virtual int i2cSmbus(int fd, bool read, uint8_t command, int size, uint16_t& data) = 0;
    // Combined transfer of `count` messages, one stop at the end.
    virtual int i2cRdwr(int fd, I2cMsg* msgs, unsigned count) = 0;
    // A plain write() to the selected address; `written` is what went out.
    virtual int i2cWrite(int fd, void const* data, size_t len, size_t& written) = 0;

    // ---- Port I/O (interface) ----
    // x86 I/O ports. Values go before ports, as in the C library's outb().
    // Grants (`on` non-zero) or withdraws access to `count` ports from `from`.
    virtual int ioperm(unsigned long from, unsigned long count, int on) = 0;
    // Sets the I/O privilege level; level 3 opens every port.
    virtual int iopl(int level) = 0;
    // Byte, 16-bit and 32-bit accesses. A port the process may not touch
    // fails with EPERM on the simulated bus (the kernel would kill the process
    // instead).
    virtual int inByte(unsigned int port, unsigned char& value) = 0;
    virtual int outByte(unsigned char value, unsigned int port) = 0;
    virtual int inWord(unsigned int port, unsigned short& value) = 0;
    virtual int outWord(unsigned short value, unsigned int port) = 0;
    virtual int inDword(unsigned int port, unsigned int& value) = 0;
    virtual int outDword(unsigned int value, unsigned int port) = 0;

    // ---- Terminal attributes (interface) ----
    // A terminal's attributes with its input and output speeds (B* codes) held
    // apart: this C library keeps one speed field and a zero-input flag, so a
    // split speed can only come from a simulated line.
    struct TermAttrs {
        termios tio;
        speed_t inSpeed;
        speed_t outSpeed;
    };
    // tcgetattr(); the speeds as cfgetispeed() and cfgetospeed() read them.
    virtual int tcGetAttr(int fd, TermAttrs& attrs) = 0;
    // tcsetattr() with `when` (TCSANOW ...), after applying the two speeds.
    virtual int tcSetAttr(int fd, int when, TermAttrs const& attrs) = 0;

    // ---- Network interface ioctls (interface) ----
    // The MII and ethtool requests of the interface `ifName` (at most 15
    // characters; longer fails with ENAMETOOLONG), made on the caller's
    // datagram socket `fd`.
    // SIOCGMIIPHY: the address of the interface's own PHY.
    virtual int miiPhy(int fd, std::string const& ifName, uint16_t& phy) = 0;
    // SIOCGMIIREG and SIOCSMIIREG: register `reg` of the PHY at `phy`.
    virtual int miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value) = 0;
    virtual int miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value) = 0;
    // SIOCETHTOOL with the kernel's command structure at `cmd`, whose first
    // 32-bit word names the command; it is read and written in place.
    virtual int ethtool(int fd, std::string const& ifName, void* cmd) = 0;

    // ---- Drive commands (interface) ----
    // An ATA command through HDIO_DRIVE_CMD on the disk node open on `fd`.
    // `buf` holds kDriveCmdBytes: the 4-byte command block (command, sector
    // number, feature, sector count), then room for the one 512-byte sector
    // that comes back at offset 4.
    static constexpr unsigned kDriveCmdBytes = 516;
    virtual int driveCmd(int fd, unsigned char* buf) = 0;

    // ---- Parallel port (interface) ----
    // The parallel-port device node and the ppdev operations on its
    // descriptor. Opening goes through here too, so that a simulated port can
    // refuse it; `fd` is the descriptor on success.
    virtual int ppOpen(std::string const& path, int flags, int& fd) = 0;
    virtual int ppClaim(int fd) = 0;    // PPCLAIM
    virtual int ppRelease(int fd) = 0;  // PPRELEASE
    // PPSETMODE with an IEEE 1284 mode (IEEE1284_MODE_*).
    virtual int ppSetMode(int fd, int mode) = 0;
    virtual int ppReadStatus(int fd, unsigned char& status) = 0;    // PPRSTATUS
    virtual int ppReadControl(int fd, unsigned char& control) = 0;  // PPRCONTROL
    virtual int ppSetPhase(int fd, int phase) = 0;                  // PPSETPHASE
    // read() and write() on the port; `done` is what moved, which may be short
    // of `len` without an error.
    virtual int ppRead(int fd, void* buf, size_t len, size_t& done) = 0;
    virtual int ppWrite(int fd, void const* buf, size_t len, size_t& done) = 0;
    // PPCLRIRQ: clears the port's interrupt count (the count is not kept).
    virtual int ppClearIrq(int fd) = 0;
    // Waits until the port has something to read, at most `timeout` on
    // Hal::Time; `ready` tells whether it has.
    virtual int ppWaitReadable(int fd, Time::Duration timeout, bool& ready) = 0;

    // ---- CPLD device (interface) ----
    // An ioctl whose third argument is the integer `arg` itself, not a
    // pointer; `result` takes what the driver returned (a value, not a status).
    virtual int cpldIoctl(int fd, unsigned long request, unsigned long arg, int& result) = 0;
};

// The kernel's ioctls.
class LinuxBackend : public Backend {
public:
    int modemGet(int fd, int& bits) override;
    int modemSet(int fd, int bits) override;

    // ---- I2C (Linux) ----
    int i2cSelect(int fd, unsigned addr, bool force) override;
    int i2cFuncs(int fd, unsigned long& funcs) override;
    int i2cSmbus(int fd, bool read, uint8_t command, int size, uint16_t& data) override;
    int i2cRdwr(int fd, I2cMsg* msgs, unsigned count) override;
    int i2cWrite(int fd, void const* data, size_t len, size_t& written) override;

    // ---- Port I/O (Linux) ----
    int ioperm(unsigned long from, unsigned long count, int on) override;
    int iopl(int level) override;
    int inByte(unsigned int port, unsigned char& value) override;
    int outByte(unsigned char value, unsigned int port) override;
    int inWord(unsigned int port, unsigned short& value) override;
    int outWord(unsigned short value, unsigned int port) override;
    int inDword(unsigned int port, unsigned int& value) override;
    int outDword(unsigned int value, unsigned int port) override;

    // ---- Terminal attributes (Linux) ----
    int tcGetAttr(int fd, TermAttrs& attrs) override;
    int tcSetAttr(int fd, int when, TermAttrs const& attrs) override;

    // ---- Network interface ioctls (Linux) ----
    int miiPhy(int fd, std::string const& ifName, uint16_t& phy) override;
    int miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value) override;
    int miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value) override;
    int ethtool(int fd, std::string const& ifName, void* cmd) override;

    // ---- Drive commands (Linux) ----
    int driveCmd(int fd, unsigned char* buf) override;

    // ---- Parallel port (Linux) ----
    int ppOpen(std::string const& path, int flags, int& fd) override;
    int ppClaim(int fd) override;
    int ppRelease(int fd) override;
    int ppSetMode(int fd, int mode) override;
    int ppReadStatus(int fd, unsigned char& status) override;
    int ppReadControl(int fd, unsigned char& control) override;
    int ppSetPhase(int fd, int phase) override;
    int ppRead(int fd, void* buf, size_t len, size_t& done) override;
    int ppWrite(int fd, void const* buf, size_t len, size_t& done) override;
    int ppClearIrq(int fd) override;
    int ppWaitReadable(int fd, Time::Duration timeout, bool& ready) override;

    // ---- CPLD device (Linux) ----
    int cpldIoctl(int fd, unsigned long request, unsigned long arg, int& result) override;
};

// Simulated terminals keyed by descriptor. A descriptor the simulator has not
// seen is a line with every bit low; a negative one fails with EBADF as the
// kernel would. Two descriptors can be joined by a simulated null-modem
// cable, so that what one unit drives (DTR, RTS) arrives at the other
// (DSR, CTS). Fault switches make reads or writes fail with a given errno.
class SimBackend : public Backend {
public:
    int modemGet(int fd, int& bits) override;
    int modemSet(int fd, int bits) override;

    // The word of `fd` as last written or set; for a cabled line the peer's
    // outputs are not folded in (modemGet does that).
    int lines(int fd);
    // Sets the whole word of `fd`, the lines arriving from outside included.
    void setLines(int fd, int bits);
    // Joins `a` and `b`: DTR of one is seen as DSR of the other, RTS as CTS.
    void cable(int a, int b);
    // 0 clears the fault.
    void failGet(int err);
    void failSet(int err);
    int getCalls();
    int setCalls();

    // ---- I2C (simulated) ----
    // Buses keyed by node: a descriptor reaches the bus whose node it has
    // open (the same file, however named); any other descriptor fails every
    // I2C operation with ENOTTY, as a plain file would.
    int i2cSelect(int fd, unsigned addr, bool force) override;
    int i2cFuncs(int fd, unsigned long& funcs) override;
    int i2cSmbus(int fd, bool read, uint8_t command, int size, uint16_t& data) override;
    int i2cRdwr(int fd, I2cMsg* msgs, unsigned count) override;
    int i2cWrite(int fd, void const* data, size_t len, size_t& written) override;
    // The bus behind the file at `node` (an existing file), made on first use.
    SimI2cBus& i2cBus(std::string const& node);
    // The address last selected on `fd` (0 before any).
    unsigned i2cAddress(int fd);

    // ---- Port I/O (simulated) ----
    int ioperm(unsigned long from, unsigned long count, int on) override;
    int iopl(int level) override;
    int inByte(unsigned int port, unsigned char& value) override;
    int outByte(unsigned char value, unsigned int port) override;
    int inWord(unsigned int port, unsigned short& value) override;
    int outWord(unsigned short value, unsigned int port) override;
    int inDword(unsigned int port, unsigned int& value) override;
    int outDword(unsigned int value, unsigned int port) override;
    // The simulated port bus: grants, trace, fault switches, plugged models.
    SimPortSpace& ports() { return m_ports; }
    // The models every simulated board carries, plugged into ports().
    SimBoardPorts& board() { return m_board; }

    // ---- Terminal attributes (simulated) ----
    // Lines are keyed by the file a descriptor refers to, so that any scratch
    // file stands in for a terminal and reopening it finds the same line. A
    // line not set yet has the default attributes (zero flags, 9600 both ways).
    int tcGetAttr(int fd, TermAttrs& attrs) override;
    int tcSetAttr(int fd, int when, TermAttrs const& attrs) override;
    // The line behind `path`; false when it cannot be reached.
    bool setTermAttrs(std::string const& path, TermAttrs const& attrs);
    bool termAttrs(std::string const& path, TermAttrs& attrs);
    // 0 clears the fault.
    void failTcGet(int err);
    void failTcSet(int err);

    // ---- Network interface ioctls (simulated) ----
    // Answered by the NICs of netIfs() (SimNetIf.h), found by name; the
    // descriptor only has to be valid.
    int miiPhy(int fd, std::string const& ifName, uint16_t& phy) override;
    int miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value) override;
    int miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value) override;
    int ethtool(int fd, std::string const& ifName, void* cmd) override;
    class SimNetIf& netIfs();

    // ---- Drive commands (simulated) ----
    // Answered by the disks of drives() (SimDrive.h), found by the node the
    // descriptor is open on.
    int driveCmd(int fd, unsigned char* buf) override;
    class SimDrive& drives();

    // ---- Parallel port (simulated) ----
    // Answered by the port of parport() (SimParport.h), whatever descriptor
    // is given (a negative one fails with EBADF). Making that model plugs the
    // southbridge's PCI configuration ports and the board's EPP CPLD into
    // ports().
    int ppOpen(std::string const& path, int flags, int& fd) override;
    int ppClaim(int fd) override;
    int ppRelease(int fd) override;
    int ppSetMode(int fd, int mode) override;
    int ppReadStatus(int fd, unsigned char& status) override;
    int ppReadControl(int fd, unsigned char& control) override;
    int ppSetPhase(int fd, int phase) override;
    int ppRead(int fd, void* buf, size_t len, size_t& done) override;
    int ppWrite(int fd, void const* buf, size_t len, size_t& done) override;
    int ppClearIrq(int fd) override;
    // Ready when the port holds an answer; otherwise the whole time-out
    // passes on Hal::Time.
    int ppWaitReadable(int fd, Time::Duration timeout, bool& ready) override;
    class SimParport& parport();

    // ---- CPLD device (simulated) ----
    // Answered by the CPLD of cpld() (SimCpld.h) for a descriptor open on its
    // node.
    int cpldIoctl(int fd, unsigned long request, unsigned long arg, int& result) override;
    class SimCpld& cpld();

private:
    std::mutex m_mutex;
    std::map<int, int> m_lines;
    std::map<int, int> m_cable;
    int m_getErr = 0;
    int m_setErr = 0;
    int m_gets = 0;
    int m_sets = 0;

    // ---- I2C (simulated state) ----
    std::mutex m_i2cMutex;
    std::vector<std::unique_ptr<SimI2cBus>> m_i2cBuses;
    std::map<int, unsigned> m_i2cSelected;
    SimI2cBus* i2cBusOf(int fd);

    // ---- Port I/O (simulated state) ----
    SimPortSpace m_ports;
    SimBoardPorts m_board{m_ports};

    // ---- Terminal attributes (simulated state) ----
    // By the line's device and inode number, both 64 bits wide on every
    // target: an unsigned long would fold lines together on 32-bit x86.
    std::map<std::pair<uint64_t, uint64_t>, TermAttrs> m_termLines;
    int m_tcGetErr = 0;
    int m_tcSetErr = 0;

    // ---- Network interface ioctls (simulated state) ----
    // The NIC models, made on first use; owned.
    struct NetIfModel {
        ~NetIfModel();
        class SimNetIf* model = nullptr;
    };
    std::mutex m_netIfMutex;
    NetIfModel m_netIfs;

    // ---- Drive commands (simulated state) ----
    // The disk model, made on first use; owned.
    struct DriveModel {
        ~DriveModel();
        class SimDrive* model = nullptr;
    };
    std::mutex m_driveMutex;
    DriveModel m_drives;

    // ---- Parallel port (simulated state) ----
    // The port model, made on first use; owned.
    struct ParportModel {
        ~ParportModel();
        class SimParport* model = nullptr;
    };
    std::mutex m_parportMutex;
    ParportModel m_parport;

    // ---- CPLD device (simulated state) ----
    // The CPLD model, made on first use; owned.
    struct CpldModel {
        ~CpldModel();
        class SimCpld* model = nullptr;
    };
    std::mutex m_cpldMutex;
    CpldModel m_cpld;
};

// The backend in use: the Linux one unless a test installed another. Device
// code takes it as the default of its constructor.
Backend& backend();
// Installs `b` (not owned), or the Linux backend again with nullptr.
void setBackend(Backend* b);

// A simulated backend installed for the life of the object.
class ScopedSimBackend {
public:
    ScopedSimBackend() { setBackend(&m_sim); }
    ~ScopedSimBackend() { setBackend(nullptr); }
    ScopedSimBackend(ScopedSimBackend const&) = delete;
    ScopedSimBackend& operator=(ScopedSimBackend const&) = delete;
    SimBackend& sim() { return m_sim; }

private:
    SimBackend m_sim;
};

}  // namespace Hw
}  // namespace Hal

#endif
