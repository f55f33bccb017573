/*
 * Models a CAN PIC that answers command frames one at a time under m_mutex. answer() logs each
 * frame, decodes its code and data, and routes it to the lock, the I2C master, the version, the
 * boot loader or the subclass's handle(); it then builds the reply frame with an error nibble. The
 * I2C master gathers start, write and read commands into SimI2cMsg transfers on m_i2c, sending
 * writes at stop and each read at once. Boot-loader state is shared between CAN control and data
 * frames and the UART packets that arrive through bootPacket() and bootReset(). restart() leaves
 * the boot loader and may turn a written image into a new version.
 */
#include "SimCanPic.h"

#include <algorithm>
#include <cstdio>

namespace HalSim {

namespace {

const std::size_t kHead = 6;
const uint8_t kPing = 0x01;
const uint8_t kVersion = 0x02;
const uint8_t kReset = 0x03;
const uint8_t kLock = 0x30;
const uint8_t kStart = 0x31;
const uint8_t kStop = 0x32;
const uint8_t kRestart = 0x33;
const uint8_t kWrite = 0x35;
const uint8_t kRead = 0x36;
const uint8_t kI2cBusDevice = 3;
const uint8_t kEnterBootLoader = 0x04;
const uint8_t kControl = 0x70;
const uint8_t kData = 0x71;
// Control flags.
const uint8_t kConnect = 0x10;
const uint8_t kSetAddress = 0x1D;
const uint8_t kResetFlags = 0x11;
// Boot-loader packets from the UART.
const uint8_t kBootReadVersion = 0x00;
const uint8_t kBootWriteProgram = 0x02;
const uint8_t kBootErase = 0x03;
const uint8_t kBootWriteEeprom = 0x05;
const uint8_t kBootFailed = 0xFF;
// Bytes per erase row: erasing n rows clears n × 64 addresses.
const uint32_t kRowBytes = 64;

// Counts a fault down; true (once) when it is due.
bool due(std::optional<unsigned>& in) {
    if (!in) {
        return false;
    }
    if (--*in == 0) {
        in.reset();
        return true;
    }
    return false;
}

// `data` and the byte that makes its sum 0.
std::vector<uint8_t> withChecksum(std::vector<uint8_t> data) {
    uint8_t sum = 0;
    for (uint8_t b : data) {
        sum = static_cast<uint8_t>(sum + b);
    }
    data.push_back(static_cast<uint8_t>(0x100 - sum));
    return data;
}
// Message flags for a read, and for a read that continues a write without a new start.
const uint16_t kReadFlag = 0x0001;
const uint16_t kNoStartFlag = 0x4000;

// The code and data of a command frame at least a head long.
void commandOf(const std::vector<uint8_t>& in, uint8_t& code, std::vector<uint8_t>& data) {
    code = in[1] & 0x7f;
    std::size_t n = std::min<std::size_t>(in[5] & 0x0f, in.size() - kHead);
    data.assign(in.begin() + kHead, in.begin() + static_cast<std::ptrdiff_t>(kHead + n));
}

}  // namespace

SimCanPic::SimCanPic(uint8_t canId) : m_id(canId), m_i2c("can-pic") {}

SimCanPic::~SimCanPic() = default;

void SimCanPic::setVersion(std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_version = std::move(data);
}

void SimCanPic::setMute(bool mute) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_mute = mute;
}

bool SimCanPic::mute() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_mute;
}

void SimCanPic::setImageVersion(uint16_t firmware) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_imageVersion = firmware;
}

void SimCanPic::setInBootLoader(bool on) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_bootLoader = on;
}

bool SimCanPic::inBootLoader() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_bootLoader;
}

std::map<uint32_t, uint8_t> SimCanPic::program() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_program;
}

std::map<uint32_t, uint8_t> SimCanPic::eeprom() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_eeprom;
}

std::vector<uint32_t> SimCanPic::erases() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_erases;
}

unsigned SimCanPic::resets() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_resets;
}

void SimCanPic::failEraseAt(unsigned nth) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failEraseIn = nth;
}

void SimCanPic::failWriteAt(unsigned nth) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failWriteIn = nth;
}

void SimCanPic::dieAtReset() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_dieAtReset = true;
}

// Called with m_mutex held. The image version replaces the version bytes only when program memory
// was written since the boot loader last started. For example, 0x0123 sets byte 0 to 0x23 and byte
// 1 to 0x01 and keeps the other bytes, and a missing version starts as four zeros. After
// dieAtReset() the PIC goes mute here.
void SimCanPic::restart() {
    m_bootLoader = false;
    ++m_resets;
    if (m_written && m_imageVersion != 0) {
        std::vector<uint8_t> v = m_version.value_or(std::vector<uint8_t>(4, 0));
        v.resize(std::max<std::size_t>(v.size(), 4));
        v[0] = static_cast<uint8_t>(m_imageVersion & 0xff);
        v[1] = static_cast<uint8_t>(m_imageVersion >> 8);
        m_version = v;
    }
    m_written = false;
    if (m_dieAtReset) {
        m_mute = true;
    }
}

bool SimCanPic::bootReset() {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_mute) {
        return false;
    }
    restart();
    return true;
}

// Answers only when unmuted and in the boot loader; false means no answer at all, which the daemon
// reports as kBootCmdFailed. A faulted erase or write is still answered, with kBootFailed and its
// checksum, and changes nothing.
bool SimCanPic::bootPacket(const std::vector<uint8_t>& packet, std::vector<uint8_t>& answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_mute || !m_bootLoader || packet.empty()) {
        return false;
    }
    switch (packet[0]) {
        case kBootReadVersion: {
            std::vector<uint8_t> v = m_version.value_or(std::vector<uint8_t>());
            v.resize(std::max<std::size_t>(v.size(), 4));
            // The version answer carries 0x02 and bytes 2 and 3 of the version, padded with zeros
            // when the version is shorter.
            answer = withChecksum({kBootReadVersion, 0x02, v[2], v[3]});
            return true;
        }
        case kBootErase: {
            if (packet.size() < 5) {
                return false;
            }
            if (due(m_failEraseIn)) {
                answer = withChecksum({kBootFailed});
                return true;
            }
            // Packet layout: kind, count, address low byte, address high byte, a fifth byte not
            // read here, then data. Example: count 2 at 0x1000 removes program bytes 0x1000 to
            // 0x107F.
            uint32_t const at = packet[2] | static_cast<uint32_t>(packet[3]) << 8;
            m_erases.push_back(at);
            m_program.erase(m_program.lower_bound(at), m_program.lower_bound(at + packet[1] * kRowBytes));
            answer = withChecksum({kBootErase, packet[1]});
            return true;
        }
        case kBootWriteProgram:
        case kBootWriteEeprom: {
            if (packet.size() < 5 || packet.size() < 5u + packet[1]) {
                return false;
            }
            if (due(m_failWriteIn)) {
                answer = withChecksum({kBootFailed});
                return true;
            }
            uint32_t const at = packet[2] | static_cast<uint32_t>(packet[3]) << 8;
            auto& memory = packet[0] == kBootWriteProgram ? m_program : m_eeprom;
            for (unsigned i = 0; i < packet[1]; ++i) {
                memory[at + i] = packet[5 + i];
            }
            // Only program writes mark the image as written, so EEPROM writes leave the version
            // unchanged at restart.
            m_written = m_written || packet[0] == kBootWriteProgram;
            answer = withChecksum({packet[0]});
            return true;
        }
        default:
            return false;
    }
}

// Runs under m_mutex from answer(). Data frames store their bytes from the address set by a
// control frame and advance it, so consecutive data frames fill memory in order. Control frames
// carry a four-byte little-endian address, a flag and a value: set-address takes the address, the
// reset flag with value 1 restarts, and connect with 4 is only acknowledged. Anything else makes
// answer() stay silent.
bool SimCanPic::bootLoaderStep(uint8_t code, const std::vector<uint8_t>& data) {
    if (code == kData) {
        if (due(m_failWriteIn)) {
            return false;
        }
        for (uint8_t b : data) {
            m_program[m_writeAddr++] = b;
        }
        m_written = m_written || !data.empty();
        return true;
    }
    if (data.size() < 6) {
        return false;
    }
    uint32_t const address = data[0] | static_cast<uint32_t>(data[1]) << 8 |
                             static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (data[4] == kSetAddress) {
        m_writeAddr = address;
    } else if (data[4] == kResetFlags && data[5] == 0x01) {
        restart();
    } else if (data[4] != kConnect || data[5] != 0x04) {
        return false;
    }
    return true;
}

void SimCanPic::setError(uint8_t err) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_err = err;
}

void SimCanPic::failNext(unsigned count, uint8_t err) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failCount = count;
    m_failErr = err;
}

// Zero times queues nothing.
void SimCanPic::scriptLock(uint8_t status, uint8_t owner, unsigned times) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (times > 0) {
        m_scripts.push_back({status, owner, times});
    }
}

void SimCanPic::setOwner(std::optional<uint8_t> id) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_owner = id;
}

std::optional<uint8_t> SimCanPic::owner() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_owner;
}

void SimCanPic::failRelease(uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_releaseStatus = status;
}

void SimCanPic::failByteWrite(unsigned after) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failWriteAfter = after;
}

void SimCanPic::failByteRead(unsigned after, uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failReadAfter = after;
    m_failReadStatus = status;
}

bool SimCanPic::acknowledges(unsigned) {
    return true;
}

std::vector<std::vector<uint8_t>> SimCanPic::commands() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_commands;
}

void SimCanPic::clearCommands() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.clear();
}

// Hands over everything queued so far and leaves the queue empty for the next command.
std::vector<std::vector<uint8_t>> SimCanPic::takeUnsolicited() {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<std::vector<uint8_t>> out;
    out.swap(m_unsolicited);
    return out;
}

bool SimCanPic::handle(uint8_t, const std::vector<uint8_t>&, std::vector<uint8_t>&) {
    return false;
}

// The frame is logged before the mute check, so commands() also lists the frames the PIC ignored.
bool SimCanPic::answer(const std::vector<uint8_t>& frame, std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.push_back(frame);
    if (m_mute) {
        return false;
    }
    std::vector<uint8_t> in = frame;
    // Padding to the head keeps every index below 6 valid; a short frame reads zeros there.
    in.resize(std::max(in.size(), kHead));
    uint8_t code = 0;
    std::vector<uint8_t> data;
    commandOf(in, code, data);
    std::vector<uint8_t> reply;
    m_answerErr = 0;
    bool const bootLoaderCommand = code == kControl || code == kData;
    // A running boot loader asked to start acknowledges and stays.
    bool const restartBootLoader = m_bootLoader && code == kEnterBootLoader;
    // The boot loader accepts only control and data frames, and normal mode accepts only the rest.
    // A command in the wrong mode gets no answer, which the daemon turns into a CAN timeout;
    // kVersion sent while in the boot loader, for example, returns false.
    if (m_bootLoader != bootLoaderCommand && !restartBootLoader) {
        return false;
    }
    if (restartBootLoader) {
        // Starting again drops the record of a written image, as a first start does.
        m_written = false;
    } else if (bootLoaderCommand) {
        if (!bootLoaderStep(code, data)) {
            return false;
        }
    } else if (code == kEnterBootLoader) {
        m_bootLoader = true;
        m_written = false;
    } else if (code == kLock) {
        lockStep(data, in[3] & 0x7f, reply);
    } else if (code == kReset) {
        // Device 3 is the I2C bus: its reset drops the owner, any scripted lock answers and the
        // open transaction. Other devices go to handle().
        if (!data.empty() && data[0] == kI2cBusDevice) {
            m_owner.reset();
            m_scripts.clear();
            resetI2c();
        } else {
            handle(code, data, reply);
        }
    } else if (code >= kStart && code <= kRead) {
        i2cStep(code, data, reply);
    } else if (code == kVersion && m_version) {
        reply = *m_version;
    } else {
        handle(code, data, reply);
    }
    // The frame holds at most eight data bytes, so longer replies are cut.
    reply.resize(std::min<std::size_t>(reply.size(), 8));
    out.assign(kHead + reply.size(), 0);
    out[0] = 0;
    // The answer keeps the command byte with its top bit, is addressed back to the requester from
    // byte 3, and names this PIC as sender.
    out[1] = in[1];
    out[2] = static_cast<uint8_t>(in[3] & 0x7f);
    out[3] = m_id;
    // Order of precedence: a pending failNext() count, then m_answerErr (cleared before each
    // command), then setError()'s m_err. Each failNext answer uses up one count.
    uint8_t err = m_answerErr != 0 ? m_answerErr : m_err;
    if (m_failCount > 0) {
        --m_failCount;
        err = m_failErr;
    }
    // The error goes in the high nibble, and bits 1 to 3 of the request's byte 4 are kept: err 2
    // with 0x06 in byte 4 gives 0x26.
    out[4] = static_cast<uint8_t>((in[4] & 0x0e) | (err << 4));
    out[5] = static_cast<uint8_t>(reply.size());
    std::copy(reply.begin(), reply.end(), out.begin() + kHead);
    return true;
}

// The reply is owner, then status. A release (data 0x01) with a failRelease() status keeps the
// owner; otherwise it frees the bus, whoever asks. A lock takes its requester from data byte 1 if
// present, else from the frame's sender. Scripted answers come first, each repeated its count;
// then a free bus goes to the requester with status 0, and a taken bus answers the owner with
// status 2, even when the requester is that owner.
void SimCanPic::lockStep(const std::vector<uint8_t>& data, uint8_t requester, std::vector<uint8_t>& reply) {
    bool release = !data.empty() && data[0] == 0x01;
    if (release) {
        if (m_releaseStatus != 0) {
            reply = {m_owner.value_or(0), m_releaseStatus};
            return;
        }
        m_owner.reset();
        reply = {0, 0};
        return;
    }
    if (data.size() >= 2) {
        requester = data[1];
    }
    if (!m_scripts.empty()) {
        Script& s = m_scripts.front();
        reply = {s.owner, s.status};
        if (--s.times == 0) {
            m_scripts.pop_front();
        }
        return;
    }
    if (!m_owner) {
        m_owner = requester;
        reply = {requester, 0};
        return;
    }
    reply = {*m_owner, 2};
}

void SimCanPic::resetI2c() {
    m_msgs.clear();
    m_expectAddr = false;
    m_readAddr.reset();
}

// Pending writes go out as one transfer; with none, nothing is sent and 0 is returned.
int SimCanPic::flush() {
    if (m_msgs.empty()) {
        return 0;
    }
    std::vector<Hal::Hw::SimI2cMsg> msgs;
    msgs.swap(m_msgs);
    return m_i2c.transfer(msgs);
}

// Each reply echoes the command's first data byte, and writes and reads add a status byte. A
// repeated start keeps the writes gathered so far, so they go out together with the next read.
void SimCanPic::i2cStep(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) {
    uint8_t byte = data.empty() ? 0 : data[0];
    switch (code) {
        case kStart:
            resetI2c();
            m_expectAddr = true;
            reply = {byte};
            return;
        case kRestart:
            m_expectAddr = true;
            m_readAddr.reset();
            reply = {byte};
            return;
        case kStop: {
            // Writes reach the devices whole, as the master ends them.
            flush();
            resetI2c();
            reply = {byte};
            return;
        }
        case kWrite:
            if (m_expectAddr) {
                m_expectAddr = false;
                // The address byte holds the 7-bit address above the read bit: 0xA1 is a read of
                // device 0x50.
                unsigned addr = byte >> 1;
                if (!acknowledges(addr)) {
                    // Nothing joins the transaction: later bytes go unanswered.
                    m_readAddr.reset();
                    m_msgs.clear();
                    reply = {byte, kI2cNack};
                } else if ((byte & 1) != 0) {
                    m_readAddr = addr;
                } else {
                    m_msgs.push_back({addr, 0, {}});
                }
                reply = {byte, 0};
            } else if (m_failWriteAfter && *m_failWriteAfter == 0 && !m_msgs.empty() && !m_readAddr) {
                m_failWriteAfter.reset();
                reply = {byte, kI2cNack};
            } else if (!m_msgs.empty() && !m_readAddr) {
                if (m_failWriteAfter) {
                    --*m_failWriteAfter;
                }
                m_msgs.back().data.push_back(byte);
                reply = {byte, 0};
            } else {
                // Data with no write message open, or after a read address, is refused.
                reply = {byte, kI2cNack};
            }
            return;
        case kRead: {
            uint16_t flags = kReadFlag;
            if (!m_readAddr && !m_msgs.empty()) {
                // No repeated start: the device written to answers on,
                // continuing the same message.
                m_readAddr = m_msgs.back().addr;
                flags |= kNoStartFlag;
            }
            if (!m_readAddr) {
                reply = {0, kI2cNack};
                return;
            }
            // The post-decrement means failByteRead(1) lets one read pass and fails the second
            // with the given status.
            if (m_failReadAfter && (*m_failReadAfter)-- == 0) {
                m_failReadAfter.reset();
                reply = {0, m_failReadStatus};
                return;
            }
            // The writes before it (the register or memory address) go
            // first; each byte is then a read of its own, which the models
            // continue from where the last one ended.
            m_msgs.push_back({*m_readAddr, flags, {0}});
            uint8_t got = 0;
            std::vector<Hal::Hw::SimI2cMsg> msgs;
            msgs.swap(m_msgs);
            // After a failed transfer the reply still carries whatever is in the read message (0
            // unless the model wrote it), with a NACK status.
            int err = m_i2c.transfer(msgs);
            got = msgs.back().data[0];
            reply = {got, static_cast<uint8_t>(err == 0 ? 0 : kI2cNack)};
            return;
        }
        default:
            return;
    }
}

// Frames shorter than the head are shown as bytes; for all others the subclass's commandText()
// names the command.
std::string SimCanPic::describe(const std::vector<uint8_t>& frame) const {
    if (frame.size() < kHead) {
        return "a frame cut short: " + hex(frame);
    }
    uint8_t code = 0;
    std::vector<uint8_t> data;
    commandOf(frame, code, data);
    // As answer() does, the I2C bus's reset is the PIC's own.
    if (code == kReset && !data.empty() && data[0] == kI2cBusDevice) {
        return "reset the I2C bus";
    }
    return commandText(code, data);
}

// Lower-case pairs separated by one space, so {0x01, 0xAB} gives "01 ab"; an empty vector gives an
// empty string.
std::string SimCanPic::hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, out.empty() ? "%02x" : " %02x", b);
        out += h;
    }
    return out;
}

// Lock commands tell a release from a lock by the first data byte, as lockStep() does.
std::string SimCanPic::commandText(uint8_t code, const std::vector<uint8_t>& data) const {
    uint8_t first = data.empty() ? 0 : data[0];
    switch (code) {
        case kPing:
            return "ping";
        case kVersion:
            return "read the firmware versions";
        case kReset:
            return "reset device " + std::to_string(first);
        case kEnterBootLoader:
            return "start the boot loader";
        case kLock:
            return first == 0x01 ? "release the I2C bus" : "lock the I2C bus";
        case kStart:
            return "I2C start";
        case kStop:
            return "I2C stop";
        case kRestart:
            return "I2C repeated start";
        case kWrite:
            return "I2C write " + hex(data);
        case kRead:
            return "I2C read";
        case kControl:
            return "boot-loader control " + hex(data);
        case kData:
            return "boot-loader data (" + std::to_string(data.size()) + " bytes)";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "command 0x%02x", code);
            return data.empty() ? text : std::string(text) + ": " + hex(data);
        }
    }
}

}  // namespace HalSim
