/*
 * Models the remote processors behind a simulated LOP daemon. Each (object, node) pair it serves
 * gets a daemon handler that calls answer(). answer() applies injected faults, answers the own
 * node's slot and CPLD objects itself, and passes everything else to processorAnswer with that
 * node's Processor state. Test setters and handler calls share m_processors, m_faults, m_ownSlot
 * and m_cpld under m_mutex. Image lines reach take() through object 4 or through programLine. The
 * end record then calls restart(), which applies the image version and arms the boot-read
 * countdown.
 */
#include "SimLopProcessors.h"

namespace HalSim {

namespace {

// The record that ends a hex-32 image.
const char kEndRecord[] = ":00000001FF";
const uint8_t kConnected = 0;
const uint8_t kNotInBootLoader = 1;
const uint8_t kOtherSlotConnected = 31;
// Daemon status for a node without a processor, or an object the model
// does not know.
const uint8_t kAbsentStatus = 2;

}  // namespace

// The own node's slot and CPLD objects answer from construction, before any processor is added.
SimLopProcessors::SimLopProcessors(SimLopDaemon& daemon) : m_daemon(daemon) {
    serveNode(kOwnNode, kObjOwnSlot);
    serveNode(kOwnNode, kObjCpld);
}

// Puts a default-constructed SimLopHandler on every pair in m_served, so the daemon no longer
// holds handlers that capture this object.
SimLopProcessors::~SimLopProcessors() {
    for (auto const& key : m_served) {
        m_daemon.setHandler(key.first, key.second, SimLopHandler());
    }
}

// m_served keys are (obj, node), the order setHandler takes, while m_faults keys are (node, obj).
// A failed insert means the pair already has a handler, so it is not registered twice. The handler
// ignores its first byte argument.
void SimLopProcessors::serveNode(uint8_t node, uint16_t obj) {
    if (!m_served.insert(std::make_pair(obj, node)).second) {
        return;
    }
    m_daemon.setHandler(obj, node,
                        [this, node, obj](uint8_t, uint8_t subObj, std::vector<uint8_t> const& payload) {
                            return answer(node, obj, subObj, payload);
                        });
}

void SimLopProcessors::addProcessor(uint8_t node, uint16_t firmware, uint16_t bootLoader) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        Processor& p = m_processors[node];
        // Resets an existing entry, so re-adding a node drops its lines, restarts, boot settings
        // and forced connect answer.
        p = Processor();
        p.firmware = firmware;
        p.bootLoader = bootLoader;
    }
    for (uint16_t obj : {kObjVersions, kObjConnect, kObjProgramLine, kObjBootLoader}) {
        serveNode(node, obj);
    }
}

// These setters create a default Processor through operator[] when the node was never added, but
// they register no handlers for it.
void SimLopProcessors::setInBootLoader(uint8_t node, bool in) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_processors[node].inBootLoader = in;
}

void SimLopProcessors::setImageVersion(uint8_t node, uint16_t version) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_processors[node].imageVersion = version;
}

void SimLopProcessors::setBoot(uint8_t node, Boot boot) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_processors[node].boot = boot;
}

void SimLopProcessors::forceConnectAnswer(uint8_t node, SimLopAnswer answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_processors[node].forcedConnect = std::move(answer);
}

// serveNode comes first, so the fault fires even on pairs no processor serves. failObject and
// cutPayload share one Fault per pair, and a set status is checked first, so it wins over a cut.
void SimLopProcessors::failObject(uint8_t node, uint16_t obj, uint8_t status) {
    serveNode(node, obj);
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults[std::make_pair(node, obj)].status = status;
}

void SimLopProcessors::cutPayload(uint8_t node, uint16_t obj, std::size_t bytes) {
    serveNode(node, obj);
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults[std::make_pair(node, obj)].cutTo = bytes;
}

// Handlers that failObject or cutPayload registered stay in place; those pairs then answer through
// the normal path.
void SimLopProcessors::clearFaults() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults.clear();
}

void SimLopProcessors::setOwnSlot(int slot) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_ownSlot = slot;
}

void SimLopProcessors::setCpldVersion(uint8_t version) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_cpld = version;
}

// Bypasses the connected-slot check that object 4 makes, as a serial download does.
void SimLopProcessors::programLine(uint8_t node, std::string const& line) {
    std::lock_guard<std::mutex> g(m_mutex);
    take(m_processors[node], line);
}

// Like the other getters, an unknown node gets a default entry inserted and reads 0, false or
// empty.
uint16_t SimLopProcessors::firmware(uint8_t node) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_processors[node].firmware;
}

bool SimLopProcessors::inBootLoader(uint8_t node) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_processors[node].inBootLoader;
}

std::vector<std::string> SimLopProcessors::lines(uint8_t node) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_processors[node].lines;
}

unsigned int SimLopProcessors::restarts(uint8_t node) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_processors[node].restarts;
}

// The line is stored before the check, so the end record itself shows in lines(). Only an exact
// match restarts the processor.
void SimLopProcessors::take(Processor& p, std::string const& line) {
    p.lines.push_back(line);
    if (line == kEndRecord) {
        restart(p);
    }
}

// Without an image version the firmware stays as it was. Leaving the boot loader and dropping the
// connection means a new download needs object 6 and a connect again. Example: with boot.reads 2,
// the next two version reads get the boot answer and the third gets versions.
void SimLopProcessors::restart(Processor& p) {
    ++p.restarts;
    if (p.imageVersion) {
        p.firmware = *p.imageVersion;
    }
    p.inBootLoader = false;
    p.connectedSlot = 0;
    p.bootReadsLeft = p.boot.reads;
}

SimLopAnswer SimLopProcessors::answer(uint8_t node, uint16_t obj, uint8_t subObj,
                                      std::vector<uint8_t> const& payload) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto fault = m_faults.find(std::make_pair(node, obj));
    // A status fault returns before any state changes, so objects 6, 3 and 4 then have no effect
    // on the processor.
    if (fault != m_faults.end() && fault->second.status) {
        return SimLopAnswer{*fault->second.status, 0, {}};
    }
    SimLopAnswer a;
    if (node == kOwnNode && obj == kObjOwnSlot) {
        // Example: slot 3 gives byte 2, the same as bladeNode(3).
        a = SimLopAnswer{0, 0, {static_cast<uint8_t>(m_ownSlot - 1)}};
    } else if (node == kOwnNode && obj == kObjCpld) {
        a = subObj == 0 ? SimLopAnswer{0, 0, {m_cpld}} : SimLopAnswer{kAbsentStatus, 0, {}};
    } else {
        auto p = m_processors.find(node);
        a = p != m_processors.end() ? processorAnswer(p->second, obj, payload)
                                    : SimLopAnswer{kAbsentStatus, 0, {}};
    }
    // Only shortens the payload, never pads it. Example: firmware 0x0203 and boot loader 0x0101
    // give {2, 3, 1, 1}; cutTo 2 leaves {2, 3}.
    if (fault != m_faults.end() && fault->second.cutTo && a.payload.size() > *fault->second.cutTo) {
        a.payload.resize(*fault->second.cutTo);
    }
    return a;
}

SimLopAnswer SimLopProcessors::processorAnswer(Processor& p, uint16_t obj,
                                               std::vector<uint8_t> const& payload) {
    switch (obj) {
        case kObjVersions:
            // bootReadsLeft starts at 0 in a new Processor, so Boot only matters after a restart.
            // kForever is never decremented, so such a processor gives the boot answer until the
            // next restart.
            if (p.bootReadsLeft > 0) {
                if (p.bootReadsLeft != kForever) {
                    --p.bootReadsLeft;
                }
                SimLopAnswer down{p.boot.status, 0, {}};
                down.silent = p.boot.silent;
                return down;
            }
            // Big-endian: firmware 0x0203 goes out as 2 then 3.
            return SimLopAnswer{
                0,
                0,
                {static_cast<uint8_t>(p.firmware >> 8), static_cast<uint8_t>(p.firmware & 0xFF),
                 static_cast<uint8_t>(p.bootLoader >> 8), static_cast<uint8_t>(p.bootLoader & 0xFF)}};
        case kObjBootLoader:
            // Does not clear connectedSlot.
            p.inBootLoader = true;
            return SimLopAnswer{0, 0, {}};
        case kObjConnect: {
            // The forced answer comes before every state check and changes nothing.
            if (p.forcedConnect) {
                return *p.forcedConnect;
            }
            // An empty payload counts as slot 0. Connecting with it answers connected but leaves
            // connectedSlot at 0, so program lines still fail.
            int const slot = payload.empty() ? 0 : payload[0];
            if (!p.inBootLoader) {
                return SimLopAnswer{0, kNotInBootLoader, {}};
            }
            // Example: after slot 3 connects, slot 5 gets 31 and slot 3 connects again.
            if (p.connectedSlot != 0 && p.connectedSlot != slot) {
                return SimLopAnswer{0, kOtherSlotConnected, {}};
            }
            p.connectedSlot = slot;
            return SimLopAnswer{0, kConnected, {static_cast<uint8_t>(slot)}};
        }
        case kObjProgramLine:
            // Reported as a daemon status, not as a LOP result.
            if (p.connectedSlot == 0) {
                return SimLopAnswer{kNotConnectedStatus, 0, {}};
            }
            take(p, std::string(payload.begin(), payload.end()));
            return SimLopAnswer{0, 0, {}};
        default:
            return SimLopAnswer{kAbsentStatus, 0, {}};
    }
}

}  // namespace HalSim
