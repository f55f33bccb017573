#ifndef HAL_BASE_SIMI2C_H
#define HAL_BASE_SIMI2C_H

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Hal {
namespace Hw {

// One message of a transfer as the bus carries it.
struct SimI2cMsg {
    unsigned addr;
    // The i2c-dev message flags: 0x0001 read, 0x4000 no start condition (the
    // message continues the previous one).
    uint16_t flags;
    // The bytes written, or the bytes read (sized by the master).
    std::vector<uint8_t> data;
    bool read() const { return (flags & 0x0001) != 0; }
};

// A device model on a simulated I2C bus. The bus hands it each message of a
// transfer addressed to it, in order, then ends the transfer with stop(). A
// device may answer at several addresses (attach it at each); the message
// says which one the master used. SMBus transfers arrive as the messages
// they are made of on the wire: receive byte is a one-byte read, send byte a
// one-byte write, read byte data a write of the command then a one-byte read,
// write byte data (word data) one write of the command and one (two, low
// first) data bytes. write() and read() return 0, or an errno when the device
// does not acknowledge (the transfer then stops).
class SimI2cDevice {
public:
    virtual ~SimI2cDevice();
    virtual int write(SimI2cMsg const& msg) = 0;
    // Fills msg.data, whose size the master chose.
    virtual int read(SimI2cMsg& msg) = 0;
    // The stop condition that ends every transfer the device took part in,
    // also one that failed.
    virtual void stop();
    // The device at `addr` that this one connects to the bus now (a
    // multiplexer's selected channels), or null.
    virtual SimI2cDevice* downstream(unsigned addr);
};

// Byte registers behind an 8-bit pointer, as hardware monitors and board
// CPLDs have them: a write loads the pointer from its first byte and stores
// any further bytes from there on; a read returns registers from the pointer
// on. The pointer advances with every byte and wraps at 256.
class SimI2cRegisters : public SimI2cDevice {
public:
    int write(SimI2cMsg const& msg) override;
    int read(SimI2cMsg& msg) override;
    uint8_t get(uint8_t reg) const { return m_regs[reg]; }
    void set(uint8_t reg, uint8_t value) { m_regs[reg] = value; }
    uint8_t pointer() const { return m_pointer; }
    // Fault: the chip acknowledges nothing (ENXIO) until switched back.
    void setNak(bool nak) { m_nak = nak; }

private:
    uint8_t m_regs[256] = {};
    uint8_t m_pointer = 0;
    std::atomic<bool> m_nak{false};
};

// A serial EEPROM with 16-bit addresses (high byte first) and pages: a write
// loads the address from its first two bytes and stores the rest within the
// page, wrapping to the page's start as the chip does; a read returns bytes
// from the address on, wrapping at the end of the memory.
class SimI2cEeprom : public SimI2cDevice {
public:
    explicit SimI2cEeprom(size_t size = 0x10000, size_t page = 64);
    int write(SimI2cMsg const& msg) override;
    int read(SimI2cMsg& msg) override;
    uint8_t at(size_t addr) const { return m_mem[addr % m_mem.size()]; }
    void load(size_t addr, std::vector<uint8_t> const& bytes);
    // Fault: the cell at `addr` reads back inverted from now on.
    void corrupt(size_t addr);

private:
    std::vector<uint8_t> m_mem;
    size_t m_page;
    size_t m_addr = 0;
    std::set<size_t> m_corrupt;
};

// A multiplexer with up to eight downstream channels: a written byte is its
// control word, one bit per channel; a read returns the control word. A device
// behind a channel answers only while that channel's bit is set.
class SimI2cMux : public SimI2cDevice {
public:
    int write(SimI2cMsg const& msg) override;
    int read(SimI2cMsg& msg) override;
    SimI2cDevice* downstream(unsigned addr) override;
    // Puts `dev` (not owned) at `addr` behind the channels of the bits in
    // `channel`.
    void attach(uint8_t channel, unsigned addr, SimI2cDevice* dev);
    uint8_t control() const { return m_control; }
    // Fault: the multiplexer acknowledges nothing (ENXIO) until switched
    // back; its channels stay as they were.
    void setNak(bool nak) { m_nak = nak; }

private:
    struct Branch {
        uint8_t channel;
        unsigned addr;
        SimI2cDevice* dev;
    };
    std::vector<Branch> m_branches;
    uint8_t m_control = 0;
    std::atomic<bool> m_nak{false};
};

// One simulated bus: the devices attached to it, the adapter's functionality
// word, fault switches and a trace of every transfer. An address that no
// device answers, directly or behind a selected channel, fails with ENXIO.
// Devices are not owned
// and must outlive their use. Safe to configure from a test thread while
// devices run on others; the models are called under the bus's lock.
class SimI2cBus {
public:
    // An adapter with plain I2C and every SMBus emulation bit.
    static constexpr unsigned long kDefaultFuncs = 0x0EFF0001UL;

    struct Transfer {
        std::vector<SimI2cMsg> msgs;
        int err;  // 0, or the errno it failed with
    };

    explicit SimI2cBus(std::string node);
    std::string const& node() const { return m_node; }

    // `dev` (not owned) answers at `addr`; nullptr takes it off.
    void attach(unsigned addr, SimI2cDevice* dev);
    void setFuncs(unsigned long funcs);
    // Fault: reading the functionality word fails with `err` (0 clears).
    void failFuncs(int err);
    // Fault: after `after` more transfers to `addr` go through, the next
    // `count` fail with `err` without reaching the device.
    void failTransfers(unsigned addr, int count, int after = 0, int err = EIO);
    // Fault: the plain (not forcing) select of `addr` fails with EBUSY, as
    // for an address a kernel driver owns.
    void setBusy(unsigned addr, bool busy = true);
    // Fault: every select of `addr`, forced or not, fails with `err` (0
    // clears), as on an adapter that refuses the address.
    void failSelect(unsigned addr, int err);
    // Fault: the next raw write puts only `bytes` bytes on the bus.
    void shortWrite(size_t bytes);

    std::vector<Transfer> trace();
    void clearTrace();

    // The backend's side.
    int select(unsigned addr, bool force);
    int funcs(unsigned long& out);
    // Performs the messages (filling the reads) as one transfer.
    int transfer(std::vector<SimI2cMsg>& msgs);
    int smbus(unsigned addr, bool read, uint8_t command, int size, uint16_t& data);
    int rawWrite(unsigned addr, uint8_t const* data, size_t len, size_t& written);

private:
    struct Fault {
        int after;
        int count;
        int err;
    };
    int transferLocked(std::vector<SimI2cMsg>& msgs);
    SimI2cDevice* find(unsigned addr);

    std::mutex m_mutex;
    std::string m_node;
    std::map<unsigned, SimI2cDevice*> m_devices;
    std::map<unsigned, Fault> m_faults;
    std::set<unsigned> m_busy;
    std::map<unsigned, int> m_selectErr;
    unsigned long m_funcs = kDefaultFuncs;
    int m_funcsErr = 0;
    bool m_short = false;
    size_t m_shortBytes = 0;
    std::vector<Transfer> m_trace;
};

}  // namespace Hw
}  // namespace Hal

#endif
