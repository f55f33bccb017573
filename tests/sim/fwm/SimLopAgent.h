#ifndef HAL_TESTS_SIM_FWM_SIMLOPAGENT_H
#define HAL_TESTS_SIM_FWM_SIMLOPAGENT_H

// The FPGA programming agent of a lights-out processor: a TCP server (on
// 127.2.0.1 port 1042 by default, so start it inside a private network
// namespace whose loopback is up) in front of one simulated FPGA flash,
// serving one connection at a time on a thread of its own.
//
// Frames from the host: command, payload length N, payload, CRC-16/X-25 of
// the three (low byte first); a frame whose CRC does not match is answered
// with status 11. Answers: echo, data length, status, data, CRC. The slot
// byte of the slot commands is the slot minus one. Commands:
//   1  firmware version: data major, minor (setVersion)
//   2  {0, slot} bitstream information: 27 data bytes (file length and data
//      offset big-endian, 16 zero bytes, mode, reason 0, version text length
//      L); when L is not 0, the slot's header text raw and a second answer
//      to command 2 without data. A slot whose last load failed answers
//      status 13 with the same 27 bytes, its reason at byte 25 and L 0.
//   17 {0, slot, mode} sets the mode
//   18 {0, slot, offset, length} erases the slot and answers once the erase
//      is over (setEraseTime, on Hal::Time)
//   19 {0, slot, sent, raw, position, sum} block header: 252 when the block
//      is above the agent's block size, else 1 and then the `sent` raw bytes
//      of the block, answered 11 for a wrong sum, 10 when they do not decode
//      to `raw` bytes ((value, count) pairs when sent < raw), 20 when the
//      position is not where the image stands, else 1
//   20 {0, slot, digest} stores the image when its length and MD5 digest
//      match (else 10 or 11)
//   others: status 2; a slot other than 1 and 2 gives 17, a mode outside
//   1..4 25, upload steps without a started upload 2, another slot 6.
//
// Faults: silent (reads and answers nothing), a wrong echo, a status (with
// data) on a chosen command, status 252 above a block size, failure after N
// blocks, finish refused, the connection closed when a command arrives, and
// scripted raw bytes in place of the next answer to a command.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimFlashUpload.h"
#include "base/TimeSource.h"

namespace HalSim {

class SimFpgaFlash;

class SimLopAgent {
public:
    static constexpr char const* kAddress = "127.2.0.1";
    static constexpr uint16_t kPort = 1042;

    // Listens at once; the flash is not owned.
    explicit SimLopAgent(SimFpgaFlash& flash, std::string const& address = kAddress, uint16_t port = kPort);
    ~SimLopAgent();
    SimLopAgent(SimLopAgent const&) = delete;
    SimLopAgent& operator=(SimLopAgent const&) = delete;

    // Whether it listens; why not.
    bool listening() const { return m_listen >= 0; }
    std::string const& error() const { return m_error; }

    // CRC-16/X-25 of `bytes`.
    static uint16_t crc(std::vector<uint8_t> const& bytes) { return SimFlashUpload::crc(bytes); }
    // A frame as the host sends it, or an answer as the agent sends it.
    static std::vector<uint8_t> frame(uint8_t cmd, std::vector<uint8_t> const& payload) {
        return SimFlashUpload::frame(cmd, payload);
    }
    static std::vector<uint8_t> response(uint8_t echo, uint8_t status, std::vector<uint8_t> const& data) {
        return SimFlashUpload::answer(echo, status, data);
    }

    void setVersion(uint8_t major, uint8_t minor);
    void setEraseTime(Hal::Time::Duration d);

    // Faults.
    void setSilent(bool on);
    // The echo of every answer is the command's code plus 0x40.
    void setWrongEcho(bool on);
    // Command `cmd` is answered with `status` and `data` and not carried out
    // (for command 19: at its header).
    void answerStatus(uint8_t cmd, uint8_t status, std::vector<uint8_t> data = {});
    // Block headers whose sent length is above `max` are answered 252.
    void setBlockSize(uint16_t max);
    // After `blocks` good blocks of an upload, the next header is answered
    // `status`.
    void failAfterBlocks(unsigned blocks, uint8_t status = 16);
    // The finish of an upload is answered `status` and nothing is stored.
    void refuseFinish(uint8_t status = 16);
    // The connection is closed as soon as command `cmd` has arrived.
    void closeOn(uint8_t cmd);
    // The next answer to `cmd` is exactly `raw` (which may stop short).
    void script(uint8_t cmd, std::vector<uint8_t> raw);
    void clearFaults();

    // What arrived: each command frame whole, each upload data block.
    std::vector<std::vector<uint8_t>> frames();
    std::vector<std::vector<uint8_t>> blocks();
    // Connections accepted so far.
    unsigned connections();
    // Waits (real time, bounded) until `n` frames have arrived.
    bool waitFrames(size_t n);

private:
    struct Answer {
        uint8_t status;
        std::vector<uint8_t> data;
    };

    void run();
    void serve(int conn);
    // Reads exactly `n` bytes of the connection; false at its end or at stop.
    bool readExact(int conn, uint8_t* buf, size_t n);
    bool sendRaw(int conn, std::vector<uint8_t> const& bytes);
    bool answer(int conn, uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data = {});
    // Carries out one command; false ends the connection.
    bool handle(int conn, std::vector<uint8_t> const& frame);
    bool bitstreamInfo(int conn, uint8_t cmd, int slot);
    bool uploadBlock(int conn, uint8_t cmd, std::vector<uint8_t> const& p);
    uint8_t finish(std::vector<uint8_t> const& p);
    void waitErase();

    SimFpgaFlash& m_flash;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::string m_error;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    uint8_t m_major = 1;
    uint8_t m_minor = 0;
    Hal::Time::Duration m_eraseTime{0};
    bool m_silent = false;
    bool m_wrongEcho = false;
    std::map<uint8_t, Answer> m_forced;
    uint16_t m_blockSize = 0xFFFF;
    bool m_failAfter = false;
    unsigned m_failAfterBlocks = 0;
    uint8_t m_failStatus = 0;
    uint8_t m_finishRefusal = 0;
    std::map<uint8_t, bool> m_closeOn;
    std::map<uint8_t, std::vector<uint8_t>> m_scripts;
    SimFlashUpload m_upload;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<std::vector<uint8_t>> m_blocks;
    unsigned m_connections = 0;
};

}  // namespace HalSim

#endif
