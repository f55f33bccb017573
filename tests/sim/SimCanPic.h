#ifndef HAL_TESTS_SIM_SIMCANPIC_H
#define HAL_TESTS_SIM_SIMCANPIC_H

// A PIC micro-controller on a simulated CAN bus, answering the command frames
// the simulated CAN daemon routes to it with its own CAN id as source. It
// holds the lock of the I2C bus it drives (with scripted answers before its
// own state decides), resets that bus, tells its versions, and runs an I2C
// master over the device models attached to its bus (7-bit addresses).
// Commands it does not know are answered with no data; a derived PIC answers
// more of them in handle(), which also gets the resets (3) of anything but
// the I2C bus, and may send frames of its own.
//
// Its firmware can be replaced. Command 4 starts the boot loader, which
// answers only command 4 (staying as it is), the control (0x70) and data
// (0x71) commands on CAN and the boot-loader packets that the daemon relays
// from the host's UART (bootPacket, bootReset); the firmware leaves 0x70 and
// 0x71 unanswered.
// Control data {address bits 0-7, 8-15, 16-23, 24-31, flags, special, 0, 0}:
// flags 0x10 with special 4 connects, flags 0x1D sets the write address,
// flags 0x11 with special 1 resets. Data bytes go to program memory at the
// write address, which moves on past them. Boot-loader packets, answered
// with a last byte that makes the answer's sum 0: {0x00, 0x02} with {0x00,
// 0x02, boot-loader minor, major}; erase {0x03, rows, address 0-7, 8-15, 0}
// clears rows of 64 bytes and answers {0x03, rows}; write {0x02 or 0x05,
// count, address low, high, 0, data} stores into program memory or EEPROM
// and answers {code}. A reset restarts the firmware, which from then on runs
// the image's version once program memory was written.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/SimI2c.h"

namespace HalSim {

class SimCanPic {
public:
    // An answer to write and read steps whose device did not acknowledge.
    static constexpr uint8_t kI2cNack = 1;

    explicit SimCanPic(uint8_t canId);
    virtual ~SimCanPic();
    SimCanPic(const SimCanPic&) = delete;
    SimCanPic& operator=(const SimCanPic&) = delete;

    uint8_t canId() const { return m_id; }

    // The answer frame to a command frame, both as on the wire (6 + n
    // bytes); false when the PIC leaves the command unanswered. Called on the
    // daemon's thread.
    bool answer(const std::vector<uint8_t>& frame, std::vector<uint8_t>& out);

    // The answer to the version command (2): firmware minor and major, then
    // boot-loader minor and major. Until set the command is left to handle().
    void setVersion(std::vector<uint8_t> data);

    // The firmware version (major in the high byte) that a reset brings up
    // once program memory was written; 0 keeps the version.
    void setImageVersion(uint16_t firmware);
    void setInBootLoader(bool on);
    bool inBootLoader();
    // The daemon's relay of a boot-loader packet from the host's UART, and
    // of the boot-loader reset; false when nothing answers.
    bool bootPacket(const std::vector<uint8_t>& packet, std::vector<uint8_t>& answer);
    bool bootReset();
    // Program memory and EEPROM as written, by byte address; the erased
    // addresses; the resets.
    std::map<uint32_t, uint8_t> program();
    std::map<uint32_t, uint8_t> eeprom();
    std::vector<uint32_t> erases();
    unsigned resets();

    // Fault: answers nothing (the daemon reports a CAN time-out).
    void setMute(bool mute);
    bool mute();
    // Faults: the nth erase, or the nth write (UART records and CAN data
    // commands alike), from now on (counted from 1) fails and stores
    // nothing: over the UART its answer starts with 0xFF, on CAN it goes
    // unanswered.
    void failEraseAt(unsigned nth);
    void failWriteAt(unsigned nth);
    // Fault: once reset, the PIC never answers again.
    void dieAtReset();
    // Fault: every answer carries this error code (0: none).
    void setError(uint8_t err);
    // Fault: the next `count` answers carry error code `err`.
    void failNext(unsigned count, uint8_t err);

    // The next `times` lock attempts get `status` with `owner` as the bus
    // owner, whatever the lock's state (1 busy, 2 held by `owner`, others
    // undefined). Scripts queue up; a reset of the bus drops them.
    void scriptLock(uint8_t status, uint8_t owner, unsigned times);
    // The bus is owned by `id` (a blade's host id), or free.
    void setOwner(std::optional<uint8_t> id);
    std::optional<uint8_t> owner();
    // Fault: releases answer `status` and leave the owner (0 clears).
    void failRelease(uint8_t status);
    // Fault: after `after` more bytes following an address byte (memory
    // offsets included) were written, the next one is not acknowledged and
    // does not reach the device (once).
    void failByteWrite(unsigned after);
    // Fault: after `after` more read steps went through, the next one answers
    // `status` without reaching the device (once).
    void failByteRead(unsigned after, uint8_t status);

    // The devices on the PIC's I2C bus, with the bus's fault switches and
    // trace.
    Hal::Hw::SimI2cBus& i2c() { return m_i2c; }

    // The command frames received, as on the wire.
    std::vector<std::vector<uint8_t>> commands();
    void clearCommands();

    // The frames the PIC sent on its own since the last call (console
    // output), as on the wire; the daemon delivers them as unsolicited data.
    std::vector<std::vector<uint8_t>> takeUnsolicited();

    // What a command frame (as on the wire) asks of this PIC, in plain words
    // ("read the firmware versions"), for the log of a demonstration.
    std::string describe(const std::vector<uint8_t>& frame) const;
    // Bytes as two hex digits each, blank-separated.
    static std::string hex(const std::vector<uint8_t>& bytes);

protected:
    // The words of one command: a derived PIC names the commands it adds and
    // leaves the others to the PIC it derives from.
    virtual std::string commandText(uint8_t code, const std::vector<uint8_t>& data) const;
    // A command beyond the I2C set, under the PIC's lock: fills `reply` with
    // the answer's data (at most 8 bytes) and returns true, or false when the
    // PIC does not know it.
    virtual bool handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply);
    // Whether a device answers its address now (7-bit), under the PIC's lock.
    virtual bool acknowledges(unsigned addr);
    // From handle(): the answer being built carries error code `err`.
    void setAnswerError(uint8_t err) { m_answerErr = err; }
    // From handle(): the command frame being answered, as on the wire.
    const std::vector<uint8_t>& lastCommand() const { return m_commands.back(); }
    // From handle(): a frame the PIC sends on its own, as on the wire.
    void emit(std::vector<uint8_t> frame) { m_unsolicited.push_back(std::move(frame)); }

private:
    struct Script {
        uint8_t status;
        uint8_t owner;
        unsigned times;
    };

    void lockStep(const std::vector<uint8_t>& data, uint8_t requester, std::vector<uint8_t>& reply);
    // A control or data command of the boot loader; false when unanswered.
    bool bootLoaderStep(uint8_t code, const std::vector<uint8_t>& data);
    void restart();
    void i2cStep(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply);
    void resetI2c();
    // Performs the writes gathered since the last transfer.
    int flush();

    const uint8_t m_id;
    std::mutex m_mutex;
    bool m_mute = false;
    uint8_t m_err = 0;
    unsigned m_failCount = 0;
    uint8_t m_failErr = 0;
    std::deque<Script> m_scripts;
    std::optional<uint8_t> m_owner;
    uint8_t m_releaseStatus = 0;
    std::optional<unsigned> m_failWriteAfter;
    std::optional<unsigned> m_failReadAfter;
    uint8_t m_failReadStatus = 0;
    std::vector<std::vector<uint8_t>> m_commands;
    uint8_t m_answerErr = 0;
    std::vector<std::vector<uint8_t>> m_unsolicited;
    std::optional<std::vector<uint8_t>> m_version;
    // The firmware update.
    bool m_bootLoader = false;
    bool m_written = false;
    uint16_t m_imageVersion = 0;
    uint32_t m_writeAddr = 0;
    std::map<uint32_t, uint8_t> m_program;
    std::map<uint32_t, uint8_t> m_eeprom;
    std::vector<uint32_t> m_erases;
    unsigned m_resets = 0;
    std::optional<unsigned> m_failEraseIn;
    std::optional<unsigned> m_failWriteIn;
    bool m_dieAtReset = false;
    Hal::Hw::SimI2cBus m_i2c;
    // The I2C master's transaction: messages not yet performed, and whether
    // the next written byte is an address byte.
    std::vector<Hal::Hw::SimI2cMsg> m_msgs;
    bool m_expectAddr = false;
    std::optional<unsigned> m_readAddr;
};

}  // namespace HalSim

#endif
