#ifndef HAL_TESTS_SIM_SIMNIMBOHOST_H
#define HAL_TESTS_SIM_SIMNIMBOHOST_H

// The host side of a virtual guest's shared memory: a child process that
// maps the guest's "/dev/mem" fixture (a sparse file, byte i at physical
// address i) MAP_SHARED over each host device's area, formats the areas with
// the segment library's host calls and then does what the test asks, on the
// same pages the guest maps. Every command returns once the host process has
// done it. Torn down hard (SIGKILL and a wait); it also dies with its parent.
//
// Fault switches: a write left half done (status bit clear), a write that
// puts back the stamp it replaced, a segment dropped or given another
// version, raw table entries and counts (entries past the area, duplicates),
// raw bytes anywhere in an area (signature, header status), and a writer
// that keeps rewriting a segment until told to stop.
//
// To grow it: a new command is one Op, one row in the host process's table
// (SimNimboHost.cc) and one method here.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nimbo/nimbo_shm_layout.h"

namespace HalSim {

// A segment of an area: its entry's id, version, offset and size.
struct NimboSegSpec {
    uint16_t id;
    uint16_t version;
    uint32_t offset;
    uint32_t size;
};

// One host shared-memory device: its PCI function (vendor 0xB7B7), BAR0 and
// the area's size, and the segments the host adds when it formats the area.
struct NimboAreaSpec {
    uint16_t devid;
    uint8_t bus, slot, func;
    uint32_t base;
    uint32_t size;
    std::vector<NimboSegSpec> segments;
};

// A segment header as the host sees it.
struct NimboSegHeader {
    uint16_t status = 0;
    uint16_t factor1 = 0;
    uint16_t factor2 = 0;
    nimbo_shm_stamp_t stamp = {0, 0};
};

class SimNimboHost {
public:
    static constexpr uint16_t kVendor = 0xB7B7;
    static constexpr uint16_t kCfgDevid = 0xF101;
    static constexpr uint16_t kWdgDevid = 0xF103;
    static constexpr uint16_t kVersion = 0xB701;
    static constexpr uint16_t kCfgSeg = 1;
    static constexpr uint16_t kVlanSeg = 5;
    static constexpr uint16_t kWdgSeg = 7;

    // The host's two devices: 0xF101 at 00:02.0 (0xfe000000, 64 KiB) with
    // the configuration text (segment 1) and the VLAN records (segment 5,
    // ending at the area's last byte); 0xF103 at 00:03.0 (0xfe100000, 4 KiB)
    // with the watchdog block (segment 7, 64 bytes).
    static std::vector<NimboAreaSpec> defaultAreas();

    // Grows the file at `memPath` (created if missing, never shrunk) to
    // cover every area, then starts the host process. Check ready().
    explicit SimNimboHost(std::string const& memPath, std::vector<NimboAreaSpec> areas = defaultAreas());
    ~SimNimboHost();
    SimNimboHost(SimNimboHost const&) = delete;
    SimNimboHost& operator=(SimNimboHost const&) = delete;

    // True once the host process has mapped and formatted every area; false
    // when it failed to or did not answer in time.
    bool ready() const { return m_ready; }
    std::vector<NimboAreaSpec> const& areas() const { return m_areas; }

    // ---- the host's own writes and reads; results are the library's (0 or -errno) ----

    // A plain write: the factors are the length and 1.
    int write(uint16_t devid, uint16_t id, std::string const& data, uint16_t version = kVersion);
    int writeFactors(uint16_t devid, uint16_t id, std::string const& data, uint16_t factor1, uint16_t factor2,
                     uint16_t version = kVersion);
    // The segment's data as a reader of the library copies it; `status` gets
    // the library's status (the text is empty on an error).
    std::string read(uint16_t devid, uint16_t id, int* status = nullptr, uint16_t version = kVersion);
    // The header of the segment's entry (the first of the id and version).
    NimboSegHeader header(uint16_t devid, uint16_t id, uint16_t version = kVersion);

    // ---- faults ----

    // Clears the status bit and writes the first half of `data`, leaving
    // the segment mid-write; a later write completes it.
    int tornWrite(uint16_t devid, uint16_t id, std::string const& data, uint16_t version = kVersion);
    // Writes `data`, then puts back the stamp the segment had before.
    int replayWrite(uint16_t devid, uint16_t id, std::string const& data, uint16_t version = kVersion);
    // Clears the entry's in-use bit and lowers the count.
    int drop(uint16_t devid, uint16_t id, uint16_t version = kVersion);
    int setVersion(uint16_t devid, uint16_t id, uint16_t newVersion, uint16_t version = kVersion);
    // Writes table entry `index` as given (flags included), count unchanged.
    int putEntry(uint16_t devid, unsigned index, nimbo_shm_entry_t const& entry);
    int setCount(uint16_t devid, uint16_t count);
    // Raw bytes at `offset` of the area (inside it).
    int poke(uint16_t devid, uint32_t offset, std::string const& bytes);
    std::string peek(uint16_t devid, uint32_t offset, uint32_t length);

    // Rewrites the segment with each pattern in turn, over and over, until
    // stopChurn(), which returns how many writes were made.
    int churn(uint16_t devid, uint16_t id, std::vector<std::string> const& patterns, uint16_t version = kVersion);
    long stopChurn();

    // What a command carries; public for the host process's table.
    enum Op : uint8_t {
        kWrite,
        kRead,
        kHeader,
        kTorn,
        kReplay,
        kDrop,
        kSetVersion,
        kPutEntry,
        kSetCount,
        kPoke,
        kPeek,
        kChurn,
        kStopChurn,
    };
    struct Request {
        Op op;
        uint16_t devid;
        uint16_t id;
        uint16_t version;
        uint16_t arg16a;
        uint16_t arg16b;
        uint32_t arg32a;
        uint32_t arg32b;
    };

private:
    // Sends a command and waits for the answer: the status, and any bytes.
    int call(Request const& req, std::string const& payload = std::string(), std::string* out = nullptr);

    std::vector<NimboAreaSpec> m_areas;
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_ready = false;
};

}  // namespace HalSim

#endif
