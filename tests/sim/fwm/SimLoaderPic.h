#ifndef HAL_TESTS_SIM_FWM_SIMLOADERPIC_H
#define HAL_TESTS_SIM_FWM_SIMLOADERPIC_H

// The loader PIC of a chassis blade, as the simulated parallel port reaches
// it (attach with SimParport::attachPic at the mezzanine or main
// selection). It runs either its firmware or its boot loader; the status
// lines tell which (the error line, 0x08, is low while the boot loader runs).
//
// Firmware: command frames {code, n + 2, parameters..., sum high, sum low}
// where the 16-bit sum covers the first n bytes with byte 1 holding n (as the
// host's write_pp sends them, the sum in a write of its own). Each answer is
// {code, 5 + data length, result, 0, 0, data...}; a frame whose sum does not
// match is answered with result 11. Commands:
//   1  versions: firmware major, minor and, from firmware 4.06, boot loader
//   2  {FPGA, slot} slot version: result 7 for an empty slot; else 4 bytes,
//      either 0, 0, 0, n followed by the n bytes of the slot's header text,
//      or the four version bytes (setBinaryVersions)
//   3  {FPGA, slot, offset, length, image sum} (big-endian): erases the slot,
//      answers once the erase is over (setEraseTime, on Hal::Time), then
//      takes `length` raw bytes as the image, stored when their byte sum
//      matches (else the slot stays erased); nothing answers the image
//   6  {2, slot} loads the FPGA from the slot at once; no answer
//   13 enters the boot loader; answers 3 raw bytes
//   16 {FPGA, slot} slot mode
//   17 {FPGA, slot, mode} sets the slot's mode; no answer
//   26 {FPGA} load status: 1, or 13 and the reason
//   others: result 2. An FPGA byte without a flash behind it gives 19, a slot
//   other than 1 and 2 gives 17. The FPGA byte of the TRQ kinds is 2.
// Boot loader: packets 0x0F 0x0F, body, 0x04, with 0x05 before each body
// byte 0x04, 0x05 or 0x0F and a last body byte that makes the sum 0. It
// answers {0x00, 0x02} with {0x00, 0x02, boot major, boot minor}, ERASEPM
// {0x03, rows, address 0-7, 8-15, 16-23} with {0x03, rows}, WRITEPM and
// WRITEEE {code, count, address low, high, 0, data...} with {code}; RESET
// {0x08, ...} restarts the firmware (with the version set by
// setFirmwareAfterProgramming once program memory was written) and is not
// answered; a packet with a bad sum or an unknown code is not answered.
//
// Faults: answers cut off (silent), a chosen firmware or boot-loader command
// ignored, boot-loader answers with a bad checksum, longer than the host takes
// (300 data bytes) or without their end byte, and one boot-loader packet
// (the nth of its code: an erase, a write mid-image) refused with an answer
// that starts with another byte.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/SimParport.h"
#include "base/TimeSource.h"

namespace HalSim {

class SimFpgaFlash;

class SimLoaderPic : public Hal::Hw::ParportPeer {
public:
    enum class PacketFault { None, BadChecksum, OverLong, NoEndByte };

    // Versions: major in the high byte.
    explicit SimLoaderPic(uint16_t firmware = 0x0601, uint16_t bootLoader = 0x0302);

    // The flash that commands with FPGA byte `fpga` reach (not owned).
    void attach(uint8_t fpga, SimFpgaFlash& flash);

    void setFirmware(uint16_t version);
    void setBootLoader(uint16_t version);
    uint16_t firmware();
    uint16_t bootLoader();
    // Starts in (or leaves) the boot loader.
    void setInBootLoader(bool on);
    bool inBootLoader();
    // The firmware a reset brings up once program memory was written.
    void setFirmwareAfterProgramming(uint16_t version);
    // How long the erase before an image takes.
    void setEraseTime(Hal::Time::Duration d);
    // Slot versions as four bytes instead of the header text.
    void setBinaryVersions(bool on);
    // Status lines besides the error line.
    void setLines(unsigned char lines);

    // Faults.
    void setSilent(bool on);
    void ignoreCommand(uint8_t code);
    void ignorePacket(uint8_t code);
    void setPacketFault(PacketFault fault);
    // The nth packet from now (counted from 1) with this code does nothing
    // and is answered {first}.
    void refusePacket(uint8_t code, unsigned nth, uint8_t first);
    void clearFaults();

    // What arrived: firmware frames whole (checksum included), boot-loader
    // packet bodies (checksum included, escapes removed), image bytes.
    std::vector<std::vector<uint8_t>> commands();
    std::vector<std::vector<uint8_t>> packets();
    std::vector<uint8_t> lastImage();
    // Program memory and EEPROM as written, by byte address; the addresses
    // of the erase packets; resets.
    std::map<uint32_t, uint8_t> program();
    std::map<uint32_t, uint8_t> eeprom();
    std::vector<uint32_t> erases();
    int resets();

    // ParportPeer.
    void written(unsigned char const* data, size_t len) override;
    size_t read(unsigned char* buf, size_t max) override;
    unsigned char status() override;

private:
    void takeFirmwareBytes();
    void takePacketBytes();
    void command(std::vector<uint8_t> const& frame);
    void packet(std::vector<uint8_t> const& body);
    void answer(uint8_t code, uint8_t result, std::vector<uint8_t> const& data = {});
    void answerPacket(std::vector<uint8_t> data);
    void imageDone();
    SimFpgaFlash* flashOf(uint8_t fpga);

    std::mutex m_mutex;
    uint16_t m_firmware;
    uint16_t m_bootLoader;
    uint16_t m_nextFirmware = 0;
    bool m_bootLoaderRuns = false;
    bool m_programmed = false;
    bool m_binaryVersions = false;
    unsigned char m_lines = 0;
    Hal::Time::Duration m_eraseTime{0};
    std::map<uint8_t, SimFpgaFlash*> m_flashes;

    // Input not yet taken, the answer waiting to be read and when it is
    // ready.
    std::vector<uint8_t> m_in;
    std::deque<uint8_t> m_out;
    Hal::Time::Duration m_readyAt{0};

    // An image being received.
    SimFpgaFlash* m_imageFlash = nullptr;
    int m_imageSlot = 0;
    uint32_t m_imageLeft = 0;
    uint32_t m_imageSum = 0;
    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_lastImage;

    bool m_silent = false;
    std::set<uint8_t> m_ignoredCommands;
    std::set<uint8_t> m_ignoredPackets;
    PacketFault m_packetFault = PacketFault::None;
    struct Refusal {
        unsigned in;
        uint8_t first;
    };
    std::map<uint8_t, Refusal> m_refusals;

    std::vector<std::vector<uint8_t>> m_commands;
    std::vector<std::vector<uint8_t>> m_packets;
    std::map<uint32_t, uint8_t> m_program;
    std::map<uint32_t, uint8_t> m_eeprom;
    std::vector<uint32_t> m_erases;
    int m_resets = 0;
};

}  // namespace HalSim

#endif
