#ifndef HAL_TESTS_SIM_SIMLOPDAEMON_H
#define HAL_TESTS_SIM_SIMLOPDAEMON_H

// A stand-in for the LOP daemon: a thread on the rooted "/var/run/trelldsvr"
// that records every datagram with its sender, answers LOP commands from a
// table keyed by object, node and sub-object, answers and records
// registrations for unsolicited data, and pushes unsolicited datagrams to the
// registered paths. Absent until started; stopped hard (pending answers are
// lost). Fault switches: silent, late (on the project's clock), foreign
// replies first, copies or empty datagrams from another socket first, the
// answer to the sender's previous command again first, a duplicate, a cut
// answer, a `len` that disagrees with the payload, failing the next
// commands, and answers that stay away for one command.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "SimDatagramServer.h"
#include "base/TimeSource.h"

namespace HalSim {

// How the daemon answers one LOP command.
struct SimLopAnswer {
    uint8_t status = 0;  // the daemon header's status
    uint8_t result = 0;  // the LOP's result
    std::vector<uint8_t> payload;
    bool silent = false;  // nothing at all goes back (a processor that never answers)
};

// Faults of the answers to LOP commands.
struct SimLopFaults {
    bool silent = false;                // answer nothing, registrations included
    Hal::Time::Duration late{0};        // answer this long after the request
    unsigned int foreignFirst = 0;      // first this many replies for another object
    unsigned int otherSocketFirst = 0;  // first this many copies (result and payload
                                        // bytes inverted) from another socket
    unsigned int emptyFirst = 0;        // first this many empty datagrams from another
                                        // socket, at once, to every command (silent too)
    bool earlierAnswerFirst = false;    // first the answer the sender's previous
                                        // command got, again: a late answer to it
    bool duplicate = false;             // send the answer twice
    std::optional<std::size_t> cutTo;   // cut the answer to this many bytes
    std::optional<uint16_t> len;        // this `len` whatever the payload
};

// A model behind one object: answers each command to it from the command's
// action, sub-object and payload (the bytes after the LOP head).
typedef std::function<SimLopAnswer(uint8_t action, uint8_t subObj, const std::vector<uint8_t>& payload)>
    SimLopHandler;

struct SimLopDatagram {
    std::vector<uint8_t> bytes;
    std::string sender;  // the sender's socket path, empty when unnamed
};

struct SimLopRegistration {
    std::string path;
    std::vector<uint16_t> objIds;
};

class SimLopDaemon : public SimDatagramServer {
public:
    SimLopDaemon();
    ~SimLopDaemon() override;

    // The rooted server path, and the path of the socket the other-socket
    // fault sends from.
    static std::string serverPath();
    static std::string otherPath();

    void setAnswer(uint16_t objId, uint8_t node, uint8_t subObj, SimLopAnswer answer);
    // Answers queued for one key are used up in order before the table
    // answers it: an object read piece by piece.
    void queueAnswer(uint16_t objId, uint8_t node, uint8_t subObj, SimLopAnswer answer);
    // Commands to `objId` of `node` go to `handler` (called without the
    // daemon's lock) instead of the table; queued answers and failNext()
    // still come first. An empty handler removes it.
    void setHandler(uint16_t objId, uint8_t node, SimLopHandler handler);
    // The answer to commands the table does not name (status 0, result 0, no
    // payload unless set).
    void setDefaultAnswer(SimLopAnswer answer);
    void setFaults(SimLopFaults faults);
    // The status a registration is answered with (0 unless set).
    void setRegisterStatus(uint8_t status);
    // Fault: the next `n` LOP commands are answered with the daemon status
    // `status`, result 0 and no payload, whatever the table says.
    void failNext(unsigned int n, uint8_t status = 1);

    // The accessors of the record first wait (bounded) for a datagram being
    // served to be recorded: its answer may be out before its record.
    std::vector<SimLopDatagram> received();
    std::vector<SimLopRegistration> registrations();
    // How many of the recorded LOP commands asked for `objId` of `node`.
    std::size_t requests(uint16_t objId, uint8_t node);
    void clearReceived();

    // Sends `bytes` from the server socket to every path registered with
    // status 0; returns how many were sent.
    std::size_t pushUnsolicited(const std::vector<uint8_t>& bytes);

    // A datagram as the daemon sends it: header then LOP command.
    static std::vector<uint8_t> lopDatagram(uint8_t status, uint16_t port, uint8_t action, uint16_t objId,
                                            uint8_t subObj, uint8_t node, uint8_t result, uint16_t len,
                                            const std::vector<uint8_t>& payload);

protected:
    void serve(const std::vector<uint8_t>& in, const std::string& sender) override;
    // A restarted daemon has forgotten the registrations.
    void stopped() override;

private:
    typedef std::tuple<uint16_t, uint8_t, uint8_t> Key;

    void answerCommand(const std::vector<uint8_t>& in, const std::string& sender);
    void answerRegistration(const std::vector<uint8_t>& in, const std::string& sender);
    void settle(std::unique_lock<std::mutex>& lk);

    std::mutex m_mutex;
    std::map<Key, SimLopAnswer> m_table;
    std::map<Key, std::deque<SimLopAnswer>> m_queued;
    std::map<std::pair<uint16_t, uint8_t>, SimLopHandler> m_handlers;
    SimLopAnswer m_default;
    SimLopFaults m_faults;
    uint8_t m_registerStatus = 0;
    unsigned int m_failNext = 0;
    uint8_t m_failStatus = 1;
    std::vector<SimLopDatagram> m_received;
    std::vector<SimLopRegistration> m_registrations;
    std::vector<std::string> m_pushPaths;
    // The last answer to a command, by the path it went to.
    std::map<std::string, std::vector<uint8_t>> m_lastAnswer;
    unsigned int m_serving = 0;
    std::condition_variable m_recorded;
};

}  // namespace HalSim

#endif
