#ifndef HAL_TESTS_SIM_FWM_SIMARMLOADER_H
#define HAL_TESTS_SIM_FWM_SIMARMLOADER_H

// The ARM FPGA loader of an ARM board as the host sees it over USB: a real
// pty whose slave side is linked at the rooted "/dev/ttyACM<n>", served by a
// thread on the master side, in front of simulated FPGA flashes (attach, by
// the loader's device byte: 0 for the bridge FPGAs, kind - 1 for the
// others). The peer keeps a slave descriptor of its own, raw from the start,
// so that the line outlives each open by the host.
//
// Frames from the host: command, parameter length L, parameters, CRC-16/X-25
// of the three (low byte first). Answers: command, data length, status (1
// success), data, CRC of the four. A run of bytes that is no frame of a
// known command and length, or whose CRC does not match, is passed over a
// byte at a time (the 0x00 of the host's flush, noise). Commands:
//   0  identity text (setIdentity; "ARM-FPGA-LOADER" at start)
//   1  firmware major, minor, boot loader major, minor (setVersions)
//   2  {device, slot} bitstream information: the 27 bytes of
//      SimFpgaFlash::info; when it announces a header text, the text raw and
//      a second answer to command 2 without data. After a failed load from
//      the slot: status 13 with the 27 bytes.
//   5  {device, slot} verify: 1 when the slot holds an image, else 7
//   17 {device, slot, mode} sets the mode (17 a bad slot, 25 a bad mode)
//   18 {device, slot, offset, length} erases the slot and starts an upload
//   19 {device, slot, sent, raw, position, sum} block header: 1 and then the
//      `sent` raw bytes of the block, answered as SimFlashUpload::block; a
//      header without an upload of that slot is answered 2 or 6 and no
//      block follows
//   20 {device, slot, digest} stores the image (SimFlashUpload::finish)
// A device byte without a flash gives 19, a slot other than 1 and 2 gives
// 17. The slot byte is the slot minus one.
//
// Faults, on the answers to one command: silence, a bad CRC, a data length
// of 28 (with 28 data bytes), the first 1 to 4 bytes only, the echo of
// another command, a header text cut short, a status without data; and for
// the whole line: a loader that reads every frame and answers none, no
// reading (the host's writes fill it), and the master closed (the host's
// reads and writes fail with EIO).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimFlashUpload.h"
#include "SimPtyLink.h"

namespace HalSim {

class SimFpgaFlash;

class SimArmLoader {
public:
    enum class Fault { None, Silent, BadCrc, OverLong, Short, OtherCommand, ShortText };
    // Answers to each command until clearFaults().
    static constexpr unsigned kAlways = ~0u;

    explicit SimArmLoader(int node = 0);
    ~SimArmLoader();
    SimArmLoader(SimArmLoader const&) = delete;
    SimArmLoader& operator=(SimArmLoader const&) = delete;

    // Opens the pty, links it at the rooted "/dev/ttyACM<node>" and starts
    // serving; false when the machine gives no pty.
    bool start();
    void stop();
    // The system path of the link ("/dev/ttyACM0").
    std::string path() const;

    // CRC-16/X-25 of `bytes`; a frame as the host sends it; an answer.
    static uint16_t crc(std::vector<uint8_t> const& bytes) { return SimFlashUpload::crc(bytes); }
    static std::vector<uint8_t> frame(uint8_t cmd, std::vector<uint8_t> const& params) {
        return SimFlashUpload::frame(cmd, params);
    }
    static std::vector<uint8_t> answer(uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data) {
        return SimFlashUpload::answer(cmd, status, data);
    }

    // The flash behind device byte `device` (not owned).
    void attach(uint8_t device, SimFpgaFlash& flash);
    void setIdentity(std::string const& text);
    // Major in the high byte.
    void setVersions(uint16_t firmware, uint16_t bootLoader);

    // Faults. The next `times` answers to `cmd` carry `fault`; Short keeps
    // the first `bytes` bytes, ShortText that many of the header text.
    void setFault(uint8_t cmd, Fault fault, unsigned times = kAlways, size_t bytes = 3);
    // `cmd` is answered with `status` and no data, and not carried out.
    void answerStatus(uint8_t cmd, uint8_t status);
    // No command is answered (each is still carried out and recorded).
    void setSilent(bool on);
    // The line is no longer (or again) read.
    void holdReading(bool on);
    // Closes the master side: the line is gone for the host.
    void hangUp();
    void clearFaults();

    // Every command frame carried out (recorded once its answer went out),
    // every upload block, and every byte read from the line, in order; the
    // bytes passed over while looking for a frame.
    std::vector<std::vector<uint8_t>> frames();
    std::vector<std::vector<uint8_t>> blocks();
    std::vector<uint8_t> rawIn();
    size_t passedOver();
    // Wait (real time, bounded) until `n` frames were carried out, or `n`
    // bytes read from the line.
    bool waitFrames(size_t n);
    bool waitRawIn(size_t n);

private:
    struct FaultRule {
        Fault fault;
        unsigned times;
        size_t bytes;
    };

    void run();
    // Takes the frames and blocks in m_in; answers them.
    void takeInput();
    void handle(std::vector<uint8_t> const& frame);
    // One answer to `cmd`, after the faults of `cmd`; `text`, when given,
    // follows it raw with the closing answer (command 2). False when a fault
    // spoiled it.
    bool reply(uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data,
               std::string const* text = nullptr);
    void send(std::vector<uint8_t> const& bytes);
    SimFpgaFlash* flashOf(uint8_t device);

    int const m_node;
    SimPtyLink m_pty;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<uint8_t, SimFpgaFlash*> m_flashes;
    std::string m_identity = "ARM-FPGA-LOADER";
    uint16_t m_firmware = 0x0102;
    uint16_t m_bootLoader = 0x0100;
    std::map<uint8_t, FaultRule> m_faults;
    std::map<uint8_t, uint8_t> m_statuses;
    bool m_silent = false;
    bool m_hold = false;
    bool m_hangUp = false;
    bool m_stop = false;

    std::vector<uint8_t> m_in;
    // A block announced by a header and still arriving.
    bool m_inBlock = false;
    size_t m_blockLeft = 0;
    std::vector<uint8_t> m_block;
    std::vector<uint8_t> m_blockHeader;
    SimFlashUpload m_upload;

    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<uint8_t> m_rawIn;
    size_t m_passedOver = 0;
};

}  // namespace HalSim

#endif
