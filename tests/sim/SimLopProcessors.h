#ifndef HAL_TESTS_SIM_SIMLOPPROCESSORS_H
#define HAL_TESTS_SIM_SIMLOPPROCESSORS_H

// The remote processors behind a simulated LOP daemon, as the firmware
// manager reaches them: each processor, at the node byte its requests carry
// (0xFF the blade's own LOP, 16 the chassis controller, slot - 1 a blade's
// LOP), answers its versions (object 1), goes into its boot loader (object
// 6), lets one slot connect to its boot loader (object 3: answers 0
// connected, 1 not in the boot loader, 2 unreachable, 31 another slot
// connected) and takes image lines while connected (object 4). The end
// record of an image restarts it with the version the test gave for the
// image; the serial download feeds lines the same way. The own node also
// answers the blade's slot (object 102) and the CPLD's version (object 14,
// sub-object 0; the model takes object 14 of the own node).
//
// Faults: a daemon status per object and node, payloads cut short, a forced
// connect answer, and version reads after a restart that get no answer or a
// status (a processor still booting, or never coming back).

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SimLopDaemon.h"

namespace HalSim {

class SimLopProcessors {
public:
    static constexpr uint8_t kOwnNode = 0xFF;
    static constexpr uint8_t kZrqNode = 16;
    static constexpr uint16_t kObjVersions = 1;
    static constexpr uint16_t kObjConnect = 3;
    static constexpr uint16_t kObjProgramLine = 4;
    static constexpr uint16_t kObjBootLoader = 6;
    static constexpr uint16_t kObjCpld = 14;
    static constexpr uint16_t kObjOwnSlot = 102;
    // Daemon status of a program line while no slot is connected.
    static constexpr uint8_t kNotConnectedStatus = 5;
    // Restart reads of a processor that never comes back.
    static constexpr unsigned int kForever = ~0u;

    // How a restarted processor answers its first version reads.
    struct Boot {
        unsigned int reads = 0;  // this many reads go unanswered
        bool silent = true;      // with no datagram at all, else with `status`
        uint8_t status = 2;
    };

    // Serves the own node's slot (3 unless set) and CPLD (0x21 unless set)
    // on `daemon` (which must outlive the model) at once.
    explicit SimLopProcessors(SimLopDaemon& daemon);
    ~SimLopProcessors();
    SimLopProcessors(SimLopProcessors const&) = delete;
    SimLopProcessors& operator=(SimLopProcessors const&) = delete;

    // The node byte of a blade's LOP in chassis slot `slot` (from 1).
    static uint8_t bladeNode(int slot) { return static_cast<uint8_t>(slot - 1); }

    // A processor at `node`, running `firmware` (major in the high byte),
    // outside its boot loader.
    void addProcessor(uint8_t node, uint16_t firmware, uint16_t bootLoader);
    void setInBootLoader(uint8_t node, bool in);
    // The version it runs after an image has been written to its end.
    void setImageVersion(uint8_t node, uint16_t version);
    void setBoot(uint8_t node, Boot boot);
    // Every connect is answered this way, whatever the processor's state.
    void forceConnectAnswer(uint8_t node, SimLopAnswer answer);
    // Commands to `obj` at `node` get this daemon status, nothing else.
    void failObject(uint8_t node, uint16_t obj, uint8_t status);
    // The payload of answers of `obj` at `node` cut to `bytes` (len too).
    void cutPayload(uint8_t node, uint16_t obj, std::size_t bytes);
    // Removes the faults above.
    void clearFaults();

    void setOwnSlot(int slot);
    void setCpldVersion(uint8_t version);

    // A line of an image (without its line end) as the processor's boot
    // loader took it, over the daemon or over the serial line.
    void programLine(uint8_t node, std::string const& line);

    uint16_t firmware(uint8_t node);
    bool inBootLoader(uint8_t node);
    // The lines taken since the processor was added, and its restarts.
    std::vector<std::string> lines(uint8_t node);
    unsigned int restarts(uint8_t node);

private:
    struct Processor {
        uint16_t firmware = 0;
        uint16_t bootLoader = 0;
        bool inBootLoader = false;
        int connectedSlot = 0;  // 0: none
        std::optional<uint16_t> imageVersion;
        Boot boot;
        unsigned int bootReadsLeft = 0;
        std::optional<SimLopAnswer> forcedConnect;
        std::vector<std::string> lines;
        unsigned int restarts = 0;
    };
    struct Fault {
        std::optional<uint8_t> status;
        std::optional<std::size_t> cutTo;
    };

    void serveNode(uint8_t node, uint16_t obj);
    SimLopAnswer answer(uint8_t node, uint16_t obj, uint8_t subObj, std::vector<uint8_t> const& payload);
    SimLopAnswer processorAnswer(Processor& p, uint16_t obj, std::vector<uint8_t> const& payload);
    // A line into the processor's program space; the end record restarts it.
    void take(Processor& p, std::string const& line);
    void restart(Processor& p);

    SimLopDaemon& m_daemon;
    std::mutex m_mutex;
    std::map<uint8_t, Processor> m_processors;
    std::map<std::pair<uint8_t, uint16_t>, Fault> m_faults;
    std::set<std::pair<uint16_t, uint8_t>> m_served;
    int m_ownSlot = 3;
    uint8_t m_cpld = 0x21;
};

}  // namespace HalSim

#endif
