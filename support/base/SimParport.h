#ifndef HAL_BASE_SIMPARPORT_H
#define HAL_BASE_SIMPARPORT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/SimPciConfig.h"
#include "base/SimPortIo.h"
#include "base/TimeSource.h"

namespace Hal {
namespace Hw {

// A Microwire serial EEPROM of 256 16-bit words with 8 address bits. While
// its chip select is high it takes the data-in bit on each rising clock: a
// start bit (leading zeros are skipped), two opcode bits and eight address
// bits. After a read (opcode 10) it drives a dummy 0, then the addressed word
// most significant bit first, one bit a rising clock, going on with the next
// word. Other opcodes are recorded and otherwise ignored.
class SimMicrowireEeprom {
public:
    // One command as the chip decoded it.
    struct Command {
        unsigned opcode;
        unsigned address;
    };

    void setSelect(bool high);
    // A rising clock edge with `dataIn` on the data-in line.
    void clockRise(bool dataIn);
    // The data-out line (high while nothing is driven).
    bool dataOut() const { return m_out; }

    uint16_t word(unsigned index) const { return m_words[index & 0xFF]; }
    void setWord(unsigned index, uint16_t value) { m_words[index & 0xFF] = value; }
    std::vector<Command> const& commands() const { return m_commands; }
    // Rising clocks seen while selected.
    unsigned clocks() const { return m_clocks; }

private:
    enum class State { Idle, Opcode, Address, Reading, Ignoring };

    bool m_selected = false;
    bool m_out = true;
    State m_state = State::Idle;
    unsigned m_bits = 0;
    unsigned m_shift = 0;
    unsigned m_opcode = 0;
    unsigned m_address = 0;
    unsigned m_clocks = 0;
    std::array<uint16_t, 256> m_words{};
    std::vector<Command> m_commands;
};

// The board's CPLD behind the parallel port's EPP registers at `base`: the
// control register at +2 is a plain latch, a write to +3 selects one of the
// registers 0 to 7 and +4 reads or writes it. Register 5 drives two
// Microwire EEPROMs: bit 0 their data out (read only), bit 1 data in, bit 2
// the clock, bits 3 and 4 the chip selects of EEPROM 0 and 1; bits 5 to 7
// are kept as written. Plug at `base` with a count of 8.
class SimEppCpld : public PortModel {
public:
    static constexpr unsigned int kBase = 0x278;
    static constexpr unsigned char kEepromReg = 5;

    explicit SimEppCpld(unsigned int base = kBase) : m_base(base) {}
    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;

    unsigned int base() const { return m_base; }
    unsigned char control() const { return m_control; }
    void setControl(unsigned char value) { m_control = value; }
    unsigned char reg(unsigned r) const { return m_regs[r & 7]; }
    void setReg(unsigned r, unsigned char value) { m_regs[r & 7] = value; }
    SimMicrowireEeprom& eeprom(unsigned chip) { return m_eeproms[chip & 1]; }

private:
    void writeEepromReg(unsigned char value);

    unsigned int m_base;
    unsigned char m_control = 0;
    unsigned char m_index = 0;
    std::array<unsigned char, 8> m_regs{};
    std::array<SimMicrowireEeprom, 2> m_eeproms;
};

// A device behind the simulated port that answers for itself (the loader
// PICs of tests/sim). SimParport hands it what the host writes while it is
// selected and takes from it what the host reads, never holding its own lock
// during a call, so a peer may reach the port (its TRQ words) in turn.
class ParportPeer {
public:
    virtual ~ParportPeer();
    // One write() of the host, as it arrived.
    virtual void written(unsigned char const* data, size_t len) = 0;
    // Copies up to `max` bytes that are ready now into `buf`; 0 when none is
    // (yet): the host's read then finds nothing.
    virtual size_t read(unsigned char* buf, size_t max) = 0;
    // The status lines as the host reads them (PPRSTATUS).
    virtual unsigned char status() = 0;
};

// The host's parallel port as a ppdev node, with the devices of a chassis
// blade behind it, selected by three GPIO bytes of the southbridge's
// system-management I/O space (+0xC0, +0xCB, +0xD0): 4, 5, 5 selects the
// mezzanine FPGA PIC, 5, 4, 5 the main one, 4, 4, 4 the TRQ, anything else
// none.
//
// The TRQ takes frames of a 16-bit word count (bit 15 set for a read) and a
// 32-bit word address, both most significant byte first; a write frame's
// words follow and go into its register map, a read is answered by the
// header (count without the read bit) and the words from the map, unless
// a test queued another answer (queueTrqAnswer).
//
// A PIC with a peer attached (attachPic) is that peer. The mezzanine PIC
// without one answers each write: the first write after a claim is the
// command, whose code (byte 0) the answers echo; answers queued by the test
// go out first, in order, else a 3-byte success header. An answer waits to be
// read, also across claims, until the next frame or command.
//
// The model also carries what the port's users find on the port bus: PCI
// configuration mechanism #1, where addSouthbridge() puts the
// system-management function, and the EPP CPLD at 0x278.
class SimParport {
public:
    static constexpr unsigned int kSouthbridgeId = 0x746b1022;
    enum Device { kNone = 0, kPic = 1, kTrq = 2, kMainPic = 3 };

    explicit SimParport(SimPortSpace& ports);
    ~SimParport();
    SimParport(SimParport const&) = delete;
    SimParport& operator=(SimParport const&) = delete;

    // ppdev; see Backend.
    int open(std::string const& path, int flags, int& fd);
    int claim();
    int release();
    int setMode(int mode);
    int readStatus(unsigned char& status);
    int readControl(unsigned char& control);
    int setPhase(int phase);
    int read(void* buf, size_t len, size_t& done);
    int write(void const* buf, size_t len, size_t& done);
    int clearIrq();
    // Ready at once when an answer waits or a peer is selected (its read
    // tells); otherwise `timeout` passes on Hal::Time and `ready` is false.
    int waitReadable(Time::Duration timeout, bool& ready);

    // The southbridge's system-management function (function 3) at `bus` and
    // `device`, its I/O base (bits 15-8 of offset 0x58) `ioBase`, enabled by
    // bit 7 of offset 0x41 when `enabled`; the GPIO bytes are plugged at the
    // base.
    void addSouthbridge(unsigned bus, unsigned device, unsigned int ioBase, bool enabled = true);
    SimPciConfig& pci() { return *m_pci; }
    SimEppCpld& cpld() { return *m_cpld; }

    // What happened on the port, in order: "open", "PPCLAIM", "PPRELEASE",
    // "PPSETMODE 16", "PPRSTATUS", "PPRCONTROL", "PPSETPHASE 5",
    // "PPCLRIRQ", "wait" (or "wait timed out"), "write 6", "read 10" (the
    // counts that moved), "gpio C0=4" (southbridge GPIO writes, offset in
    // hexadecimal); failures end in " failed".
    std::vector<std::string> events();
    void clearEvents();
    // Each write() as it arrived, with the device it went to.
    std::vector<std::pair<int, std::vector<unsigned char>>> writes();
    Device selected();
    unsigned char gpio(unsigned offset);
    bool claimed();
    int mode();
    int phase();

    // The TRQ's words by word address.
    void setTrqWord(uint32_t address, uint32_t value);
    uint32_t trqWord(uint32_t address);
    // The TRQ frames taken since the last clearEvents(), in order: (count
    // field as sent, word address).
    std::vector<std::pair<unsigned, uint32_t>> trqFrames();
    // An FPGA PIC answer for a later write.
    void queuePicAnswer(std::vector<unsigned char> answer);
    // The answer to the TRQ's next read frame, in place of the header and
    // words it would give (a device that miscounts, another address; an
    // empty one is no answer at all).
    void queueTrqAnswer(std::vector<unsigned char> answer);
    // Puts `peer` behind the PIC selection `pic` (kPic or kMainPic); null
    // takes it away.
    void attachPic(Device pic, std::shared_ptr<ParportPeer> peer);

    // Fault switches. The next `count` opens fail with `err`.
    void failOpens(int count, int err);
    // The ioctl named as in events() ("PPCLAIM" ...) fails with `err`; 0
    // clears.
    void failIoctl(std::string const& name, int err);
    // Reads or writes fail with `err`; 0 clears.
    void failRead(int err);
    void failWrite(int err);
    // Each read or write moves at most `max` bytes; SIZE_MAX clears.
    void limitRead(size_t max);
    void limitWrite(size_t max);
    // The status lines while no peer is selected, and the control lines.
    void setStatus(unsigned char status);
    void setControl(unsigned char control);

    // Called by the GPIO model under the port bus's lock.
    void gpioWritten(unsigned offset, unsigned char value);

private:
    int ioctlFault(std::string const& name);
    Device selectedLocked() const;
    std::shared_ptr<ParportPeer> peerLocked() const;
    void trqTake(std::vector<unsigned char> const& frame);
    void picTake(std::vector<unsigned char> const& data);

    SimPortSpace& m_ports;
    std::shared_ptr<SimPciConfig> m_pci;
    std::shared_ptr<SimEppCpld> m_cpld;
    std::shared_ptr<PortModel> m_gpioModel;

    std::mutex m_mutex;
    std::array<unsigned char, 0x11> m_gpio{};
    std::vector<std::string> m_events;
    std::vector<std::pair<int, std::vector<unsigned char>>> m_writes;
    bool m_claimed = false;
    int m_mode = 0;
    int m_phase = 0;
    unsigned char m_status = 0;
    unsigned char m_control = 0;
    std::map<uint32_t, uint32_t> m_trq;
    std::vector<std::pair<unsigned, uint32_t>> m_trqFrames;
    std::deque<unsigned char> m_answer;
    std::deque<std::vector<unsigned char>> m_picAnswers;
    std::deque<std::vector<unsigned char>> m_trqAnswers;
    std::shared_ptr<ParportPeer> m_pics[2];
    bool m_picCommandSeen = false;
    unsigned char m_picCommand = 0;
    int m_openFailures = 0;
    int m_openErr = 0;
    std::map<std::string, int> m_ioctlErr;
    int m_readErr = 0;
    int m_writeErr = 0;
    size_t m_readMax = SIZE_MAX;
    size_t m_writeMax = SIZE_MAX;
};

}  // namespace Hw
}  // namespace Hal

#endif
