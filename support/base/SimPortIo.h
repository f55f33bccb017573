#ifndef HAL_BASE_SIMPORTIO_H
#define HAL_BASE_SIMPORTIO_H

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/TimeSource.h"

namespace Hal {
namespace Hw {

// A device on the simulated port bus. The bus hands it only the accesses to
// the ports it is plugged at, already checked against the process's grant,
// one at a time.
class PortModel {
public:
    virtual ~PortModel();
    virtual unsigned char inByte(unsigned int port) = 0;
    virtual void outByte(unsigned char value, unsigned int port) = 0;
    // A 16-bit or 32-bit access decodes as two or four byte accesses, lowest
    // port first (the low byte of the value), unless the device answers words
    // or dwords itself.
    virtual unsigned short inWord(unsigned int port);
    virtual void outWord(unsigned short value, unsigned int port);
    virtual unsigned int inDword(unsigned int port);
    virtual void outDword(unsigned int value, unsigned int port);
};

// One access as the bus saw it.
struct PortAccess {
    bool out;
    unsigned int width;  // 1, 2 or 4 bytes
    unsigned int port;
    unsigned int value;  // what was written, or what the read returned
    bool granted;        // false: outside the process's grant, not served
    Time::Duration at;   // on Hal::Time
};

// The x86 port space of a simulated process. Access is granted as the kernel
// grants it: ioperm() opens ranges of the 65536 ports, iopl(3) opens all of
// them; an access outside the grant is counted and traced but reaches no
// device. A port no model claims floats high (reads all ones).
class SimPortSpace {
public:
    static constexpr unsigned long kPorts = 0x10000;

    int ioperm(unsigned long from, unsigned long count, int on);
    int iopl(int level);
    int inByte(unsigned int port, unsigned char& value);
    int outByte(unsigned char value, unsigned int port);
    int inWord(unsigned int port, unsigned short& value);
    int outWord(unsigned short value, unsigned int port);
    int inDword(unsigned int port, unsigned int& value);
    int outDword(unsigned int value, unsigned int port);

    // Puts `model` at `count` ports from `first`. A later model takes the
    // ports it shares with an earlier one, so a test can replace a standard
    // device; unplug() hands them back.
    void plug(unsigned int first, unsigned int count, std::shared_ptr<PortModel> model);
    void unplug(PortModel const* model);

    // Fault switches: ioperm() or iopl() fail with `err`; 0 clears.
    void refuseIoperm(int err);
    void refuseIopl(int err);

    // Runs `hook` after every access, granted or not, with the space's lock
    // held (so it must not reach the space itself): a test can look at the
    // state of the caller between two of its accesses. An empty one removes
    // it.
    void observe(std::function<void(PortAccess const&)> hook);

    bool granted(unsigned int port);
    int privilegeLevel();
    // Accesses that fell outside the grant.
    int outsideGrant();
    std::vector<PortAccess> trace();
    void clearTrace();

private:
    struct Slot {
        unsigned int first;
        unsigned int count;
        std::shared_ptr<PortModel> model;
    };
    bool allowed(unsigned int port, unsigned int width) const;
    PortModel* modelAt(unsigned int port) const;
    // One access of `width` bytes: reaches the model at `port` when granted.
    int access(bool out, unsigned int width, unsigned int port, unsigned int& value);
    void record(bool out, unsigned int width, unsigned int port, unsigned int value, bool ok);

    std::mutex m_mutex;
    std::vector<bool> m_perm = std::vector<bool>(kPorts, false);
    int m_level = 0;
    int m_iopermErr = 0;
    int m_ioplErr = 0;
    int m_outside = 0;
    std::vector<Slot> m_slots;
    std::vector<PortAccess> m_trace;
    std::function<void(PortAccess const&)> m_observer;
};

// Plain registers, one a port: a read returns the last byte written there
// (or set by the test). Stands in for latches such as the SMI command port
// and the board's control ports.
class SimPortRegs : public PortModel {
public:
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;
    unsigned char value(unsigned int port) { return m_regs[port]; }
    void set(unsigned int port, unsigned char value) { m_regs[port] = value; }

private:
    std::map<unsigned int, unsigned char> m_regs;
};

// A bank of 128 CMOS bytes behind an index port and the data port after it.
// Bit 7 of the index (the NMI mask on the first bank) does not address.
class SimCmosBank : public PortModel {
public:
    explicit SimCmosBank(unsigned int indexPort) : m_indexPort(indexPort) {}
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;
    unsigned char reg(unsigned int r) const { return m_regs[r & 0x7F]; }
    void setReg(unsigned int r, unsigned char value) { m_regs[r & 0x7F] = value; }
    unsigned char index() const { return m_index; }
    unsigned int indexPort() const { return m_indexPort; }

private:
    unsigned int m_indexPort;
    unsigned char m_index = 0;
    std::array<unsigned char, 128> m_regs{};
};

// The BIOS's SMI handler behind the command port 0xB2. Every byte written
// there is latched (value(0xB2)); a command the BIOS was taught runs at once:
// a store command keeps a value for one of its settings, a fetch command
// copies a setting into the mailbox, byte 0x60 of the CMOS bank behind 0x72,
// where the callers of the BIOS read it. Other commands are only latched and
// the mailbox keeps what it held.
class SimSmiHandler : public SimPortRegs {
public:
    static constexpr unsigned int kCommandPort = 0xB2;
    static constexpr unsigned int kMailbox = 0x60;

    explicit SimSmiHandler(std::shared_ptr<SimCmosBank> mailboxBank) : m_mailbox(std::move(mailboxBank)) {}
    void outByte(unsigned char value, unsigned int port) override;

    // `command` stores `value` as setting `setting`.
    void onStore(unsigned char command, unsigned int setting, unsigned char value);
    // `command` copies setting `setting` into the mailbox.
    void onFetch(unsigned char command, unsigned int setting);
    unsigned char setting(unsigned int setting) const;
    void setSetting(unsigned int setting, unsigned char value) { m_settings[setting] = value; }
    // Fault: no handler runs (a BIOS without SMI support): commands are only
    // latched.
    void setSilent(bool silent) { m_silent = silent; }
    // The commands that ran a handler, oldest first.
    std::vector<unsigned char> const& handled() const { return m_handled; }

private:
    struct Action {
        bool store;
        unsigned int setting;
        unsigned char value;
    };
    std::shared_ptr<SimCmosBank> m_mailbox;
    std::map<unsigned char, Action> m_actions;
    std::map<unsigned int, unsigned char> m_settings;
    bool m_silent = false;
    std::vector<unsigned char> m_handled;
};

// A 32-bit register at four ports from `port`, taken whole by dword accesses
// and by byte lanes otherwise (a south bridge's GPIO level register).
class SimDwordReg : public PortModel {
public:
    explicit SimDwordReg(unsigned int port) : m_port(port) {}
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;
    unsigned int inDword(unsigned int) override { return m_value; }
    void outDword(unsigned int value, unsigned int) override { m_value = value; }

    unsigned int value() const { return m_value; }
    void set(unsigned int value) { m_value = value; }

private:
    unsigned int m_port;
    unsigned int m_value = 0;
};

// The TCO timer of an ICH south bridge: 32 ports from its base (the LPC
// bridge's PMBASE plus 0x60). TCO_TMR holds the reload value in ticks of
// 0.6 s (10 bits); a write to TCO_RLD reloads the count from it; bit 11 of
// TCO1_CNT halts the timer; a write to TCO1_STS or TCO2_STS clears the bits
// written as 1. The other registers keep what is written. Out of reset the
// timer is halted with 4 ticks loaded.
class SimTcoTimer : public PortModel {
public:
    static constexpr unsigned int kSize = 0x20;
    static constexpr unsigned int kRld = 0x00;
    static constexpr unsigned int kSts1 = 0x04;
    static constexpr unsigned int kSts2 = 0x06;
    static constexpr unsigned int kCnt1 = 0x08;
    static constexpr unsigned int kTmr = 0x12;
    static constexpr unsigned short kHalt = 0x0800;

    explicit SimTcoTimer(unsigned int base);
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;

    unsigned int base() const { return m_base; }
    // Registers by offset from the base, little-endian as on the ports.
    unsigned short reg16(unsigned int offset) const;
    void setReg16(unsigned int offset, unsigned short value);
    unsigned char reg8(unsigned int offset) const { return m_regs[offset % kSize]; }
    bool halted() const { return (reg16(kCnt1) & kHalt) != 0; }
    // The count loaded by the last reload, and the number of reloads.
    unsigned short count() const { return m_count; }
    unsigned int reloads() const { return m_reloads; }

private:
    unsigned int m_base;
    std::array<unsigned char, kSize> m_regs{};
    unsigned short m_count = 0;
    unsigned int m_reloads = 0;
};

// The configuration interface of a super-I/O chip at an index port and the
// data port after it. The chip's entry key, written to the index port byte
// after byte with nothing between, enters configuration mode (two 0x87 on
// most chips, a single 0x55 on others) and 0xAA leaves it; outside it the
// data port reads all ones and ignores writes. Register 0x07 selects the
// logical device whose registers 0x30 and up are seen; 0x00 to 0x2F are the
// chip's own.
class SimSuperIoConfig : public PortModel {
public:
    static constexpr unsigned char kLeave = 0xAA;

    explicit SimSuperIoConfig(unsigned int indexPort, std::vector<unsigned char> entryKey = {0x87, 0x87})
        : m_indexPort(indexPort), m_key(std::move(entryKey)) {}
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;
    bool configMode() const { return m_config; }
    unsigned char reg(unsigned char r) const { return m_global[r]; }
    void setReg(unsigned char r, unsigned char value) { m_global[r] = value; }
    unsigned char deviceReg(unsigned char device, unsigned char r) const;
    void setDeviceReg(unsigned char device, unsigned char r, unsigned char value);

private:
    unsigned char& cell(unsigned char r);

    unsigned int m_indexPort;
    std::vector<unsigned char> m_key;
    bool m_config = false;
    std::size_t m_keys = 0;
    unsigned char m_index = 0;
    std::array<unsigned char, 256> m_global{};
    std::map<unsigned int, unsigned char> m_device;  // (device << 8) | register
};

// A hardware monitor behind an index port and the data port after it.
// Register 0x4E selects the bank in its low four bits; registers 0x50 to 0x5F
// are banked, the others are the same in every bank.
class SimWinbondMonitor : public PortModel {
public:
    static constexpr unsigned char kBankSelect = 0x4E;

    explicit SimWinbondMonitor(unsigned int indexPort) : m_indexPort(indexPort) {}
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;
    unsigned char bank() const { return m_regs[kBankSelect] & 0x0F; }
    unsigned char reg(unsigned char r) const { return m_regs[r]; }
    void setReg(unsigned char r, unsigned char value) { m_regs[r] = value; }
    unsigned char bankReg(unsigned char bank, unsigned char r) const;
    void setBankReg(unsigned char bank, unsigned char r, unsigned char value);

    // One register access through the ports, with the bank selected then.
    struct RegAccess {
        bool write;
        unsigned char bank;
        unsigned char reg;
        unsigned char value;
    };
    // Called under the port space's lock; read it once the users are done.
    std::vector<RegAccess> const& log() const { return m_log; }
    void clearLog() { m_log.clear(); }

private:
    unsigned char& cell(unsigned char r);

    unsigned int m_indexPort;
    unsigned char m_index = 0;
    std::array<unsigned char, 256> m_regs{};
    std::array<std::array<unsigned char, 16>, 16> m_banked{};
    std::vector<RegAccess> m_log;
};

// The devices every simulated board carries, plugged into `space` at the
// ports the core library drives: CMOS index and data pairs at 0x70, 0x72 and
// 0x74, the BIOS's SMI handler at 0xB2 (its mailbox in the bank at 0x72), the
// super-I/O configuration ports 0x2E and 0x2F, the hardware monitor at 0x295
// and 0x296, board ports 0x5E1 to 0x5E4, the south bridge's GPIO level
// register at 0x48C and its TCO timer at kTcoBase (a PMBASE of 0x400).
struct SimBoardPorts {
    static constexpr unsigned int kPmBase = 0x400;
    static constexpr unsigned int kTcoBase = kPmBase + 0x60;
    static constexpr unsigned int kGpioLevel = 0x48C;

    explicit SimBoardPorts(SimPortSpace& space);

    std::array<std::shared_ptr<SimCmosBank>, 3> cmos;
    std::shared_ptr<SimSmiHandler> smi;
    std::shared_ptr<SimSuperIoConfig> superIo;
    std::shared_ptr<SimWinbondMonitor> monitor;
    std::shared_ptr<SimPortRegs> boardRegs;
    std::shared_ptr<SimDwordReg> gpioLevel;
    std::shared_ptr<SimTcoTimer> tco;
};

}  // namespace Hw
}  // namespace Hal

#endif
