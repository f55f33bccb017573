#ifndef HAL_TESTS_SIM_SIMCANDAEMON_H
#define HAL_TESTS_SIM_SIMCANDAEMON_H

// A stand-in for the CAN daemon: a thread on the rooted "/var/run/moridsvr"
// that answers the CAN-id request with per-bus ids, routes CAN commands by
// bus and destination to the simulated PICs attached to it (a command to no
// PIC, or to a mute one, is answered with daemon status 5 and the request
// frame), records every datagram with its sender, answers registrations for
// unsolicited data, and delivers injected data to the registered paths.
// Each bus is in normal CAN mode or, between requests 7 and 8, in UART
// programming mode: then CAN commands on it are refused with status 9, and
// boot-loader packets (request 9) and the boot-loader reset (request 10) go
// to the blade's own host PIC on that bus (the PIC id of its CAN-id answer);
// status 10 refuses those in normal mode, status 11 reports a PIC that did
// not answer them. Fault switches: silent, late (on the project's clock), a
// daemon status per command code or per request kind, an answer carrying
// another command's code, copies or empty datagrams from another socket
// first, a duplicate, a cut answer (all answers, or those of one request
// kind) and no answer to one request kind. Frames a PIC sends on its own
// while it answers a command (console output) go to the paths registered
// for port 1041 of its bus, several to a datagram.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    unsigned int emptyFirst = 0;           // first this many empty datagrams from another
                                           // socket, at once, to every request (silent too)
    // The daemon status of every request of a kind (registrations aside),
    // which is then not carried out (an injection is not delivered); and the
    // length the answers of a kind are cut to.
    std::map<uint8_t, uint8_t> requestStatus;
    std::map<uint8_t, std::size_t> cutRequest;
    // The kinds of request answered with nothing at all.
    std::set<uint8_t> silentRequest;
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
    static constexpr uint8_t kEnterUartMode = 7;
    static constexpr uint8_t kLeaveUartMode = 8;
    static constexpr uint8_t kBootCmd = 9;
    static constexpr uint8_t kBootReset = 10;
    static constexpr uint8_t kInjectUns = 11;
    // Daemon statuses: a command no PIC answered, a request in the wrong
    // mode, a boot-loader request the PIC did not answer.
    static constexpr uint8_t kCanTimeout = 5;
    static constexpr uint8_t kInProgramMode = 9;
    static constexpr uint8_t kInNormalMode = 10;
    static constexpr uint8_t kBootCmdFailed = 11;
    // The port of unsolicited data, and the longest datagram of it.
    static constexpr uint16_t kUnsPort = 1041;
    static constexpr std::size_t kMaxUnsDatagram = 105;

    // Ids 13, 14 and 15 (slot 4) on both buses until set.
    SimCanDaemon();
    ~SimCanDaemon() override;

    void setIds(uint8_t bus, SimCanIds ids);
    // `pic` (not owned, outliving its use) answers on `bus` at its CAN id.
    void attachPic(uint8_t bus, SimCanPic* pic);
    void detachPic(uint8_t bus, uint8_t canId);
    void setFaults(SimCanFaults faults);
    // Called on the daemon's thread with each request as it arrives, before
    // it is served or answered (settle()'s probes aside): a log of the
    // requests that holds each one by the time its client has the answer.
    void setOnRequest(std::function<void(const SimCanDatagram&)> onRequest);
    // The status a registration is answered with (0 unless set).
    void setRegisterStatus(uint8_t status);
    // Whether the bus is in UART programming mode.
    bool uartMode(uint8_t bus);

    std::vector<SimCanDatagram> received();
    // The datagrams of one request kind.
    std::vector<SimCanDatagram> received(uint8_t request);
    std::vector<SimCanRegistration> registrations();
    void clearReceived();
    // A request is recorded once its answer is out, so a client may go on
    // before the record is there. Waits (bounded, in real time) until every
    // datagram that reached the daemon before the call is recorded; false
    // when the daemon does not serve.
    bool settle();

    // Sends the daemon header (request 11) and `bytes` to every path
    // registered with status 0 for `bus` and `port`; returns how many were
    // sent.
    std::size_t pushUnsolicited(uint8_t bus, uint16_t port, const std::vector<uint8_t>& bytes);
    // CAN frames (as on the wire) packed into unsolicited datagrams of at
    // most kMaxUnsDatagram bytes: after the header the first frame whole,
    // each further one without its first byte (its sequence byte), so that
    // a frame follows the one before at five bytes plus that one's data.
    // Returns how many datagrams went out, counted per path.
    std::size_t pushFrames(uint8_t bus, uint16_t port, const std::vector<std::vector<uint8_t>>& frames);

    static std::vector<uint8_t> header(uint8_t request, uint8_t status, uint8_t bus, uint16_t port);
    // What a datagram asked of the daemon, in plain words ("the CAN ids of
    // bus 1"), for the log of a demonstration; a CAN command only by its
    // code and destination (SimChassisCan::describe names PIC and command).
    static std::string describe(const SimCanDatagram& d);

protected:
    void serve(const std::vector<uint8_t>& in, const std::string& sender) override;
    // A restarted daemon has forgotten the registrations.
    void stopped() override;

private:
    // Sends `answer` to `sender` with the faults that bend answers.
    void answerWith(std::vector<uint8_t> answer, const std::string& sender, const SimCanFaults& f);
    // A request that no fault refused.
    void serveRequest(const std::vector<uint8_t>& in, const std::string& sender, SimCanFaults f,
                      uint8_t registerStatus);
    void command(const std::vector<uint8_t>& in, const std::string& sender, const SimCanFaults& f);
    // Requests 7 to 10; the answer's status and payload.
    uint8_t programming(uint8_t request, uint8_t bus, const std::vector<uint8_t>& payload,
                        std::vector<uint8_t>& answer);

    std::mutex m_mutex;
    std::map<uint8_t, SimCanIds> m_ids;
    std::map<std::pair<uint8_t, uint8_t>, SimCanPic*> m_pics;
    SimCanFaults m_faults;
    std::function<void(const SimCanDatagram&)> m_onRequest;
    uint8_t m_registerStatus = 0;
    std::set<uint8_t> m_uartBuses;
    std::vector<SimCanDatagram> m_received;
    std::condition_variable m_recorded;
    uint32_t m_probes = 0;
    std::vector<SimCanRegistration> m_registrations;
    std::vector<SimCanRegistration> m_pushTo;
};

}  // namespace HalSim

#endif
