#ifndef HAL_TESTS_SIM_SIMCANDAEMON_H
#define HAL_TESTS_SIM_SIMCANDAEMON_H

// A stand-in for the CAN daemon: a thread on the rooted "/var/run/moridsvr"
// that answers the CAN-id request with per-bus ids, routes CAN commands by
// bus and destination to the simulated PICs attached to it (a command to no
// PIC, or to a mute one, is answered with daemon status 5 and the request
// frame), records every datagram with its sender, answers registrations for
// unsolicited data and boot-loader requests, and delivers injected data to
// the registered paths. Fault switches: silent, late (on the project's
// clock), a daemon status per command code, an answer carrying another
// command's code, copies from another socket first, a duplicate and a cut
// answer, and per command code a cut answer or none.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SimCanPic.h"
#include "SimDatagramServer.h"
#include "base/TimeSource.h"

namespace HalSim {

// The three ids the CAN-id request answers with for one bus.
struct SimCanIds {
    uint8_t host;
    uint8_t pic;
    uint8_t spr;
};

// Faults of the answers to CAN commands and CAN-id requests.
struct SimCanFaults {
    bool silent = false;                   // answer nothing, registrations included
    Hal::Time::Duration late{0};           // answer this long after the request
    std::map<uint8_t, uint8_t> statusFor;  // daemon status of commands with this code
    uint8_t idsStatus = 0;                 // daemon status of the CAN-id request
    bool otherCommand = false;             // the answer carries the next command code
    unsigned int foreignFirst = 0;         // first this many copies (data bytes inverted)
                                           // from another socket
    bool duplicate = false;                // send the answer twice
    std::optional<std::size_t> cutTo;      // cut the answer to this many bytes
    // Cut the answers to commands with this code to this many bytes.
    std::map<uint8_t, std::size_t> cutFor;
    // Answer nothing to commands with this code.
    std::set<uint8_t> silentFor;
};

struct SimCanDatagram {
    std::vector<uint8_t> bytes;
    std::string sender;  // the sender's socket path, empty when unnamed
};

struct SimCanRegistration {
    std::string path;
    uint8_t bus;
    uint16_t port;
};

class SimCanDaemon : public SimDatagramServer {
public:
    // Request kinds.
    static constexpr uint8_t kCanCmd = 1;
    static constexpr uint8_t kRawFrame = 2;
    static constexpr uint8_t kRegisterUns = 4;
    static constexpr uint8_t kGetCanIds = 6;
    static constexpr uint8_t kInjectUns = 11;
    // The daemon status of a command no PIC answered.
    static constexpr uint8_t kCanTimeout = 5;

    // Ids 13, 14 and 15 (slot 4) on both buses until set.
    SimCanDaemon();
    ~SimCanDaemon() override;

    void setIds(uint8_t bus, SimCanIds ids);
    // `pic` (not owned, outliving its use) answers on `bus` at its CAN id.
    void attachPic(uint8_t bus, SimCanPic* pic);
    void detachPic(uint8_t bus, uint8_t canId);
    void setFaults(SimCanFaults faults);
    // The status a registration is answered with (0 unless set).
    void setRegisterStatus(uint8_t status);

    std::vector<SimCanDatagram> received();
    // The datagrams of one request kind.
    std::vector<SimCanDatagram> received(uint8_t request);
    std::vector<SimCanRegistration> registrations();
    void clearReceived();

    // Sends the daemon header (request 11) and `bytes` to every path
    // registered with status 0 for `bus` and `port`; returns how many were
    // sent.
    std::size_t pushUnsolicited(uint8_t bus, uint16_t port, const std::vector<uint8_t>& bytes);

    static std::vector<uint8_t> header(uint8_t request, uint8_t status, uint8_t bus, uint16_t port);

protected:
    void serve(const std::vector<uint8_t>& in, const std::string& sender) override;
    // A restarted daemon has forgotten the registrations.
    void stopped() override;

private:
    // Sends `answer` to `sender` with the faults that bend answers.
    void answerWith(std::vector<uint8_t> answer, const std::string& sender, const SimCanFaults& f);
    void command(const std::vector<uint8_t>& in, const std::string& sender, const SimCanFaults& f);

    std::mutex m_mutex;
    std::map<uint8_t, SimCanIds> m_ids;
    std::map<std::pair<uint8_t, uint8_t>, SimCanPic*> m_pics;
    SimCanFaults m_faults;
    uint8_t m_registerStatus = 0;
    std::vector<SimCanDatagram> m_received;
    std::vector<SimCanRegistration> m_registrations;
    std::vector<SimCanRegistration> m_pushTo;
};

}  // namespace HalSim

#endif
