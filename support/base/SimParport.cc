/*
 * Simulates a ppdev parallel port and the port-bus devices around it for tests. SimParport keeps
 * its state under one mutex. Southbridge GPIO writes pick the selected device, and write() routes
 * each host write to an attached ParportPeer or to the built-in TRQ or mezzanine PIC logic, which
 * fill the byte queue that read() drains. Peers are called with the mutex released, so each peer
 * path copies what it needs under the lock first. Every operation logs a text event, and fault
 * switches inject errors, short transfers and canned answers.
 */
#include "base/SimParport.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Hal {
namespace Hw {

// Any change of select returns the chip to Idle with data-out high, so a deselected read cannot
// resume. A call with the same level changes nothing, which lets writeEepromReg set both selects
// on every register write.
void SimMicrowireEeprom::setSelect(bool high) {
    if (high == m_selected) {
        return;
    }
    // Every select starts a new command; deselecting lets the output float.
    m_selected = high;
    m_state = State::Idle;
    m_out = true;
}

// Idle skips zeros until the start bit; then two opcode bits and eight address bits shift in, most
// significant first. Example: bits 1,1,0,0,0,0,0,0,1,1 log opcode 2 and address 3, and only opcode
// 2 moves on to Reading.
void SimMicrowireEeprom::clockRise(bool dataIn) {
    if (!m_selected) {
        return;
    }
    // Counts every edge while selected, including those spent looking for the start bit and those
    // of ignored commands.
    ++m_clocks;
    switch (m_state) {
        case State::Idle:
            if (dataIn) {
                m_state = State::Opcode;
                m_bits = 0;
                m_shift = 0;
            }
            break;
        case State::Opcode:
            m_shift = (m_shift << 1) | (dataIn ? 1u : 0u);
            if (++m_bits == 2) {
                m_opcode = m_shift;
                m_state = State::Address;
                m_bits = 0;
                m_shift = 0;
            }
            break;
        case State::Address:
            m_shift = (m_shift << 1) | (dataIn ? 1u : 0u);
            if (++m_bits == 8) {
                m_address = m_shift;
                m_commands.push_back(Command{m_opcode, m_address});
                if (m_opcode == 2) {
                    m_state = State::Reading;
                    m_out = false;  // the dummy bit before the data
                    m_bits = 0;
                } else {
                    m_state = State::Ignoring;
                }
            }
            break;
        case State::Reading:
            // The first clock after the address drives bit 15, replacing the dummy 0. For word
            // 0x8001 the clocks give 1, then fourteen 0s, then 1.
            m_out = ((m_words[m_address] >> (15 - m_bits)) & 1u) != 0;
            if (++m_bits == 16) {
                m_bits = 0;
                // After 16 bits the read goes on with the next word, and address 255 wraps to 0.
                m_address = (m_address + 1) & 0xFF;
            }
            break;
        case State::Ignoring:
            break;
    }
}

unsigned char SimEppCpld::inByte(unsigned int port) {
    // The subtraction is unsigned, so a port below m_base wraps to a large offset and falls to the
    // default.
    switch (port - m_base) {
        case 2:
            return m_control;
        case 3:
            return m_index;
        case 4:
            if (m_index > 7) {
                return 0xFF;
            }
            // Bit 0 is the AND of the chips whose select bit (3 or 4) is set. With neither
            // selected it reads 1.
            if (m_index == kEepromReg) {
                bool out = true;
                for (unsigned chip = 0; chip < 2; ++chip) {
                    if (m_regs[kEepromReg] & (0x08u << chip)) {
                        out = out && m_eeproms[chip].dataOut();
                    }
                }
                return static_cast<unsigned char>((m_regs[kEepromReg] & 0xFE) | (out ? 1 : 0));
            }
            return m_regs[m_index];
        default:
            return 0xFF;
    }
}

void SimEppCpld::outByte(unsigned char value, unsigned int port) {
    switch (port - m_base) {
        case 2:
            m_control = value;
            break;
        case 3:
            m_index = value;
            break;
        case 4:
            if (m_index == kEepromReg) {
                writeEepromReg(value);
            } else if (m_index <= 7) {
                m_regs[m_index] = value;
            }
            break;
        default:
            break;
    }
}

// Selects are applied before the clock, so a single write that raises a select and the clock
// together already clocks that chip. An edge is bit 2 going from 0 to 1 against the stored value.
// Every chip receives it, and an unselected chip ignores it.
void SimEppCpld::writeEepromReg(unsigned char value) {
    unsigned char old = m_regs[kEepromReg];
    m_regs[kEepromReg] = static_cast<unsigned char>(value & 0xFE);
    for (unsigned chip = 0; chip < 2; ++chip) {
        m_eeproms[chip].setSelect((value & (0x08u << chip)) != 0);
    }
    if ((value & 0x04) != 0 && (old & 0x04) == 0) {
        for (auto& e : m_eeproms) {
            e.clockRise((value & 0x02) != 0);
        }
    }
}

ParportPeer::~ParportPeer() = default;

namespace {

// Offsets 0xC0 through 0xD0 inclusive, which cover the three selection bytes.
unsigned int const kGpioFirst = 0xC0;
unsigned int const kGpioCount = 0x11;

// The southbridge's GPIO bytes, kept by the port model they steer.
class SbGpio : public PortModel {
public:
    SbGpio(SimParport& port, unsigned int first) : m_port(port), m_first(first) {}
    // With base 0x1200, port 0x12CB maps back to offset 0xCB.
    unsigned char inByte(unsigned int port) override { return m_port.gpio(port - m_first + kGpioFirst); }
    void outByte(unsigned char value, unsigned int port) override {
        m_port.gpioWritten(port - m_first + kGpioFirst, value);
    }

private:
    SimParport& m_port;
    unsigned int m_first;
};

}  // namespace

SimParport::SimParport(SimPortSpace& ports)
    : m_ports(ports), m_pci(std::make_shared<SimPciConfig>()), m_cpld(std::make_shared<SimEppCpld>()) {
    m_ports.plug(SimPciConfig::kAddressPort, 8, m_pci);
    m_ports.plug(m_cpld->base(), 8, m_cpld);
}

SimParport::~SimParport() {
    m_ports.unplug(m_pci.get());
    m_ports.unplug(m_cpld.get());
    if (m_gpioModel) {
        m_ports.unplug(m_gpioModel.get());
    }
}

// Only bits 15-8 of the I/O base are kept. For example, ioBase 0x1234 gives dword 0x1201 at offset
// 0x58 and GPIO ports 0x12C0 to 0x12D0. A second call replaces the earlier GPIO model.
void SimParport::addSouthbridge(unsigned bus, unsigned device, unsigned int ioBase, bool enabled) {
    unsigned int base = ioBase & 0xFF00;
    m_pci->addFunction(bus, device, 3, kSouthbridgeId);
    m_pci->setByte(bus, device, 3, 0x41, enabled ? 0x80 : 0x00);
    // Bit 0 marks an I/O base, as in a base address register.
    m_pci->setDword(bus, device, 3, 0x58, base | 0x01);
    if (m_gpioModel) {
        m_ports.unplug(m_gpioModel.get());
    }
    m_gpioModel = std::make_shared<SbGpio>(*this, base + kGpioFirst);
    m_ports.plug(base + kGpioFirst, kGpioCount, m_gpioModel);
}

namespace {

// Uppercase hex without padding: 4 gives "4" and 0xC0 gives "C0".
std::string hexByte(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
}

}  // namespace

void SimParport::gpioWritten(unsigned offset, unsigned char value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (offset < kGpioFirst || offset - kGpioFirst >= kGpioCount) {
        return;
    }
    m_gpio[offset - kGpioFirst] = value;
    m_events.push_back("gpio " + hexByte(offset) + "=" + hexByte(value));
}

unsigned char SimParport::gpio(unsigned offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (offset < kGpioFirst || offset - kGpioFirst >= kGpioCount) {
        return 0xFF;
    }
    return m_gpio[offset - kGpioFirst];
}

// Caller holds m_mutex. Only the three exact patterns select a device; any other mix, such as a
// switch half written, gives kNone.
SimParport::Device SimParport::selectedLocked() const {
    unsigned char c0 = m_gpio[0xC0 - kGpioFirst];
    unsigned char cb = m_gpio[0xCB - kGpioFirst];
    unsigned char d0 = m_gpio[0xD0 - kGpioFirst];
    if (c0 == 4 && cb == 5 && d0 == 5) {
        return kPic;
    }
    if (c0 == 5 && cb == 4 && d0 == 5) {
        return kMainPic;
    }
    if (c0 == 4 && cb == 4 && d0 == 4) {
        return kTrq;
    }
    return kNone;
}

std::shared_ptr<ParportPeer> SimParport::peerLocked() const {
    switch (selectedLocked()) {
        case kPic:
            return m_pics[0];
        case kMainPic:
            return m_pics[1];
        default:
            return nullptr;
    }
}

void SimParport::attachPic(Device pic, std::shared_ptr<ParportPeer> peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pic == kPic || pic == kMainPic) {
        m_pics[pic == kPic ? 0 : 1] = std::move(peer);
    }
}

SimParport::Device SimParport::selected() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return selectedLocked();
}

// Returns 0 or an errno value, never -1. Each injected failure is used up by one call before any
// real open is tried.
int SimParport::open(std::string const& path, int flags, int& fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_openFailures > 0) {
        --m_openFailures;
        m_events.push_back("open failed");
        return m_openErr;
    }
    int f = ::open(path.c_str(), flags | O_CLOEXEC);
    if (f < 0) {
        int err = errno;
        m_events.push_back("open failed");
        return err;
    }
    m_events.push_back("open");
    fd = f;
    return 0;
}

// Caller holds m_mutex. The event is pushed last, so the calling ioctl can append a mode, a phase
// or " failed" to m_events.back().
int SimParport::ioctlFault(std::string const& name) {
    auto it = m_ioctlErr.find(name);
    int err = it == m_ioctlErr.end() ? 0 : it->second;
    m_events.push_back(err == 0 ? name : name + " failed");
    return err;
}

int SimParport::claim() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int err = ioctlFault("PPCLAIM")) {
        return err;
    }
    if (m_claimed) {
        m_events.back() += " failed";
        return EINVAL;
    }
    m_claimed = true;
    // The next mezzanine PIC write after this claim therefore counts as a new command in picTake.
    m_picCommandSeen = false;
    return 0;
}

int SimParport::release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int err = ioctlFault("PPRELEASE")) {
        return err;
    }
    if (!m_claimed) {
        m_events.back() += " failed";
        return EINVAL;
    }
    m_claimed = false;
    return 0;
}

int SimParport::setMode(int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int err = ioctlFault("PPSETMODE")) {
        return err;
    }
    m_events.back() += " " + std::to_string(mode);
    m_mode = mode;
    return 0;
}

// The lock covers only the fault check and the choice of peer; status() runs after release because
// a peer may call back into the port.
int SimParport::readStatus(unsigned char& status) {
    std::shared_ptr<ParportPeer> peer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (int err = ioctlFault("PPRSTATUS")) {
            return err;
        }
        status = m_status;
        peer = peerLocked();
    }
    // The lines come from the device the port is switched to.
    if (peer) {
        status = peer->status();
    }
    return 0;
}

int SimParport::readControl(unsigned char& control) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int err = ioctlFault("PPRCONTROL")) {
        return err;
    }
    control = m_control;
    return 0;
}

int SimParport::setPhase(int phase) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int err = ioctlFault("PPSETPHASE")) {
        return err;
    }
    m_events.back() += " " + std::to_string(phase);
    m_phase = phase;
    return 0;
}

int SimParport::read(void* buf, size_t len, size_t& done) {
    std::shared_ptr<ParportPeer> peer;
    size_t max = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done = 0;
        // The port driver refuses transfers on a port not claimed.
        int err = m_claimed ? m_readErr : EINVAL;
        if (err != 0) {
            m_events.push_back("read failed");
            return err;
        }
        peer = peerLocked();
        max = std::min(len, m_readMax);
        if (!peer) {
            // Bytes read are consumed from the queue. With 7 waiting, len 10 and a limit of 4,
            // done is 4 and 3 bytes stay for the next read.
            size_t n = std::min(max, m_answer.size());
            std::copy(m_answer.begin(), m_answer.begin() + static_cast<long>(n),
                      static_cast<unsigned char*>(buf));
            m_answer.erase(m_answer.begin(), m_answer.begin() + static_cast<long>(n));
            done = n;
            m_events.push_back("read " + std::to_string(n));
            return 0;
        }
    }
    size_t n = peer->read(static_cast<unsigned char*>(buf), max);
    std::lock_guard<std::mutex> lock(m_mutex);
    done = n;
    m_events.push_back("read " + std::to_string(n));
    return 0;
}

int SimParport::write(void const* buf, size_t len, size_t& done) {
    std::shared_ptr<ParportPeer> peer;
    std::vector<unsigned char> data;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done = 0;
        int err = m_claimed ? m_writeErr : EINVAL;
        if (err != 0) {
            m_events.push_back("write failed");
            return err;
        }
        size_t n = std::min(len, m_writeMax);
        auto const* p = static_cast<unsigned char const*>(buf);
        data.assign(p, p + n);
        // Each write is recorded with the device selected at that moment, including empty writes
        // and writes that nothing takes.
        Device dev = selectedLocked();
        m_writes.emplace_back(dev, data);
        m_events.push_back("write " + std::to_string(n));
        done = n;
        // An empty write reaches no device, so picTake always finds data[0].
        if (n == 0) {
            return 0;
        }
        peer = peerLocked();
        if (!peer) {
            // A main PIC or kNone selection without a peer drops the data.
            if (dev == kTrq) {
                trqTake(data);
            } else if (dev == kPic) {
                picTake(data);
            }
            return 0;
        }
    }
    peer->written(data.data(), data.size());
    return 0;
}

int SimParport::clearIrq() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ioctlFault("PPCLRIRQ");
}

// Readiness is decided once. When it is false, the whole timeout is slept with the lock released.
int SimParport::waitReadable(Time::Duration timeout, bool& ready) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ready = !m_answer.empty() || peerLocked() != nullptr;
        m_events.push_back(ready ? "wait" : "wait timed out");
    }
    if (!ready) {
        Time::sleepFor(timeout);
    }
    return 0;
}

namespace {

uint32_t beWord(std::vector<unsigned char> const& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

void putBeWord(std::deque<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

}  // namespace

// A frame shorter than the header only clears the answer and is not logged. Example: read frame 80
// 02 00 00 00 10 is answered by 00 02 00 00 00 10 followed by the words at 0x10 and 0x11 (0 when
// unset), 14 bytes in all.
void SimParport::trqTake(std::vector<unsigned char> const& frame) {
    // A new frame drops what was left of an earlier answer.
    m_answer.clear();
    if (frame.size() < 6) {
        return;
    }
    unsigned count = (static_cast<unsigned>(frame[0]) << 8) | frame[1];
    uint32_t address = beWord(frame, 2);
    unsigned words = count & 0x7FFF;
    m_trqFrames.emplace_back(count, address);
    // A queued answer replaces the built one whole; an empty one leaves nothing to read.
    if ((count & 0x8000) != 0 && !m_trqAnswers.empty()) {
        m_answer.assign(m_trqAnswers.front().begin(), m_trqAnswers.front().end());
        m_trqAnswers.pop_front();
        return;
    }
    if ((count & 0x8000) != 0) {
        m_answer.push_back(static_cast<unsigned char>(words >> 8));
        m_answer.push_back(static_cast<unsigned char>(words));
        putBeWord(m_answer, address);
        for (unsigned i = 0; i < words; ++i) {
            auto it = m_trq.find(address + i);
            putBeWord(m_answer, it == m_trq.end() ? 0 : it->second);
        }
        return;
    }
    // Only the words the frame carries are stored. A 14-byte frame with count 3 stores one word.
    for (unsigned i = 0; i < words && 6 + 4 * (i + 1) <= frame.size(); ++i) {
        m_trq[address + i] = beWord(frame, 6 + 4 * i);
    }
}

// Every write appends one answer instead of replacing the queue, so answers pile up until they are
// read or until the first write after the next claim. Command 0x21 with nothing queued appends 21
// 03 01.
void SimParport::picTake(std::vector<unsigned char> const& data) {
    if (!m_picCommandSeen) {
        // A new command drops what was left of an earlier answer.
        m_picCommandSeen = true;
        m_picCommand = data[0];
        m_answer.clear();
    }
    if (!m_picAnswers.empty()) {
        m_answer.insert(m_answer.end(), m_picAnswers.front().begin(), m_picAnswers.front().end());
        m_picAnswers.pop_front();
        return;
    }
    m_answer.insert(m_answer.end(), {m_picCommand, 3, 1});
}

std::vector<std::string> SimParport::events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// Pending answers, queued replies and the TRQ words are kept.
void SimParport::clearEvents() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_writes.clear();
    m_trqFrames.clear();
}

std::vector<std::pair<int, std::vector<unsigned char>>> SimParport::writes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

bool SimParport::claimed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_claimed;
}

int SimParport::mode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

int SimParport::phase() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_phase;
}

void SimParport::setTrqWord(uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trq[address] = value;
}

std::vector<std::pair<unsigned, uint32_t>> SimParport::trqFrames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trqFrames;
}

uint32_t SimParport::trqWord(uint32_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_trq.find(address);
    return it == m_trq.end() ? 0 : it->second;
}

void SimParport::queuePicAnswer(std::vector<unsigned char> answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_picAnswers.push_back(std::move(answer));
}

void SimParport::queueTrqAnswer(std::vector<unsigned char> answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trqAnswers.push_back(std::move(answer));
}

void SimParport::failOpens(int count, int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openFailures = count;
    m_openErr = err;
}

void SimParport::failIoctl(std::string const& name, int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing the entry lets the ioctl succeed and log its plain name again.
    if (err == 0) {
        m_ioctlErr.erase(name);
    } else {
        m_ioctlErr[name] = err;
    }
}

void SimParport::failRead(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readErr = err;
}

void SimParport::failWrite(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeErr = err;
}

void SimParport::limitRead(size_t max) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readMax = max;
}

void SimParport::limitWrite(size_t max) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeMax = max;
}

void SimParport::setStatus(unsigned char status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

void SimParport::setControl(unsigned char control) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_control = control;
}

}  // namespace Hw
}  // namespace Hal
