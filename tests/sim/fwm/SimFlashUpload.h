#ifndef HAL_TESTS_SIM_FWM_SIMFLASHUPLOAD_H
#define HAL_TESTS_SIM_FWM_SIMFLASHUPLOAD_H

// An image on its way into one slot of a simulated flash, through the block
// protocol that the lights-out programming agent and the ARM FPGA loader
// share: a start (after the slot was erased) with the image's length, blocks
// sent raw or as (value, count) pairs, each with its raw length, its position
// in the file and the byte sum of what was sent, and a finish carrying the
// MD5 digest of the raw bytes, which stores the image. Not locked: the
// device that holds it serialises the calls.

#include <cstdint>
#include <string>
#include <vector>

namespace HalSim {

class SimFpgaFlash;

class SimFlashUpload {
public:
    // Result codes as the devices answer them.
    static constexpr uint8_t kSuccess = 1;
    static constexpr uint8_t kIllegalCommand = 2;
    static constexpr uint8_t kSlotMismatch = 6;
    static constexpr uint8_t kDataLengthMismatch = 10;
    static constexpr uint8_t kChecksumMismatch = 11;
    static constexpr uint8_t kBadAddress = 20;

    // The framing both devices speak: command (or echo), length, data (an
    // answer puts its status before the data), then the CRC-16/X-25 of all
    // that, low byte first.
    static uint16_t crc(std::vector<uint8_t> const& bytes);
    static std::vector<uint8_t> frame(uint8_t cmd, std::vector<uint8_t> const& params);
    static std::vector<uint8_t> answer(uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data);

    void start(int slot, uint32_t length);
    bool active() const { return m_active; }
    // Blocks taken so far.
    unsigned blocks() const { return m_blocks; }

    // Whether a block header for `slot` may be followed by its block: 0, or
    // the refusal (no upload started, another slot).
    uint8_t refusal(int slot) const;
    // A block as sent: 1 taken; 11 a wrong sum, 10 not `raw` bytes once
    // decoded, 20 not where the image stands.
    uint8_t block(std::vector<uint8_t> const& sent, uint16_t raw, uint32_t position, uint32_t sum);
    // Ends the upload. `refused` (not 0) is answered as it stands after the
    // slot checks; else 10 for a length short of the announced one, 11 for a
    // digest that does not match, 1 with the image stored in `flash`.
    uint8_t finish(int slot, uint8_t const* digest, SimFpgaFlash& flash, uint8_t refused = 0);

    // (value, count) pairs back into bytes; false when they do not make
    // exactly `raw` bytes.
    static bool decodeRuns(std::vector<uint8_t> const& sent, size_t raw, std::string& out);

private:
    bool m_active = false;
    int m_slot = 0;
    uint32_t m_length = 0;
    unsigned m_blocks = 0;
    std::string m_data;
};

}  // namespace HalSim

#endif
