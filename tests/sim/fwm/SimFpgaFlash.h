#ifndef HAL_TESTS_SIM_FWM_SIMFPGAFLASH_H
#define HAL_TESTS_SIM_FWM_SIMFPGAFLASH_H

// The configuration flash of one FPGA, as the loader PIC and the lights-out
// processor's programming agent reach it: two slots (1 and 2), each a mode
// and a stored image file, and the slot the FPGA boots from.
//
// Modes follow the devices: setting a slot active makes it the boot slot
// and the other slot, when it was active, inactive (else the next check
// would find both active, activate again and ask for another reboot);
// setting the boot slot inactive makes the other slot boot and report active
// again. Loading and trial are only stored.
//
// A reboot (which the test triggers) loads the boot slot; loadFrom() loads a
// given one (the TRQ, reconfigured at once from a slot). A load that works
// publishes the slot's build version through the register the test gave
// (setRegister): BCD bytes in a "/dev/mem" fixture for the PCI kinds, word 2
// of the simulated port's TRQ. A load that fails publishes 0 and leaves the
// load status "failed" with an FPGA reason code until the next load.
//
// An image file begins with "#", two hexadecimal digits giving the header's
// length (the data offset), a separator and the descriptive text; the
// version text a device reports is that header (cut to the file). The build
// version is read from it after the kind's delimiter ("_v", or "_ver" in
// hexadecimal for the TRQ), as the devices do.
//
// Faults: an image version that fails to load (with a reason), a version
// that never comes up (the register keeps what ran before). Thread-safe: the
// agent serves it from its own thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Hal {
namespace Hw {
class SimParport;
}
}  // namespace Hal

namespace HalSim {

class SimFpgaFlash {
public:
    enum Mode { kLoading = 1, kInactive = 2, kActive = 3, kTrial = 4 };
    // FPGA kinds as the firmware manager numbers them.
    enum Kind { kQbrx = 1, kTrq = 2, kTrq24 = 3, kQbrxe = 6, kQbrxe2 = 7 };
    // FPGA configuration reasons.
    static constexpr uint8_t kReasonDoneLow = 5;
    static constexpr uint8_t kReasonNoBitstream = 7;

    // Receives the running version after each load (0 after a failed one).
    using Register = std::function<void(uint32_t version)>;

    // Slot 1 active and booting, both slots empty.
    explicit SimFpgaFlash(int kind = kQbrx);
    SimFpgaFlash(SimFpgaFlash const&) = delete;
    SimFpgaFlash& operator=(SimFpgaFlash const&) = delete;

    int kind() const { return m_kind; }

    // An image file: header "#", its length in two hex digits, a blank and
    // `text`, then `data`. `text` of at most 251 characters.
    static std::string image(std::string const& text, std::string const& data = "bitstream");
    // The build version after the delimiter of `kind` in `text`; 0 when none.
    static uint32_t versionIn(int kind, std::string const& text);
    // BCD bytes of a build version as a PCI version register holds them.
    static uint32_t bcd(uint32_t version);

    // Set-up: puts `file` into a slot with `mode` (an active mode makes the
    // slot boot, as setMode does).
    void store(int slot, std::string const& file, int mode);
    // Set-up and the devices' mode change; false for a bad slot or mode.
    bool setMode(int slot, int mode);
    int mode(int slot);
    std::string file(int slot);
    bool empty(int slot);
    // The slot's header text ("" when empty or without a header) and its
    // build version.
    std::string versionText(int slot);
    uint32_t version(int slot);
    int bootSlot();

    // What the devices do when writing: erase a slot (empty, loading), then
    // store the file written (inactive until made active).
    void erase(int slot);
    void write(int slot, std::string const& file);

    // What the lights-out agent and the ARM FPGA loader report of a slot
    // (their bitstream information): 27 bytes, the file's length and the
    // header text's length big-endian, 16 zero bytes, the mode, the reason
    // of a failed load from the slot, and the length L of the header text
    // that follows them (0 after a failed load, which `loadFailed` tells).
    struct Info {
        std::vector<uint8_t> bytes;
        std::string text;
        bool loadFailed;
    };
    Info info(int slot);

    void setRegister(Register reg);
    // Loads the boot slot; loads the given one.
    void reboot();
    void loadFrom(int slot);
    // The last load: which slot (0 before any), whether it configured the
    // FPGA, the reason when not; and the version running.
    int loadedSlot();
    bool loaded();
    uint8_t loadReason();
    uint32_t running();
    // Loads so far.
    int loads();

    // Faults, by image version: loads of it fail with `reason`; loads of it
    // work but the register keeps the version that ran before.
    void failLoadOf(uint32_t version, uint8_t reason = kReasonDoneLow);
    void neverComesUp(uint32_t version);
    void clearFaults();

    // Where a reboot publishes: the 32-bit register at `address` of the
    // physical-memory fixture file `memPath` (BCD bytes, little-endian as
    // the host reads it); word 2 of the port's TRQ.
    static Register physMemRegister(std::string memPath, uint64_t address);
    static Register trqRegister(Hal::Hw::SimParport& port);

private:
    struct Slot {
        int mode = kInactive;
        std::string file;
    };
    static bool validSlot(int slot) { return slot == 1 || slot == 2; }
    Slot& slotLocked(int slot) { return m_slots[slot - 1]; }
    void setModeLocked(int slot, int mode);

    int const m_kind;
    std::mutex m_mutex;
    Slot m_slots[2];
    int m_boot = 1;
    int m_loadedSlot = 0;
    bool m_loaded = true;
    uint8_t m_reason = 0;
    uint32_t m_running = 0;
    int m_loads = 0;
    std::map<uint32_t, uint8_t> m_failing;
    std::set<uint32_t> m_stale;
    Register m_register;
};

}  // namespace HalSim

#endif
