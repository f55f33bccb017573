#include "SimCanPic.h"

#include <algorithm>

namespace HalSim {

namespace {

const std::size_t kHead = 6;
const uint8_t kVersion = 0x02;
const uint8_t kReset = 0x03;
const uint8_t kLock = 0x30;
const uint8_t kStart = 0x31;
const uint8_t kStop = 0x32;
const uint8_t kRestart = 0x33;
const uint8_t kWrite = 0x35;
const uint8_t kRead = 0x36;
const uint8_t kI2cBusDevice = 3;
const uint16_t kReadFlag = 0x0001;
const uint16_t kNoStartFlag = 0x4000;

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

void SimCanPic::setError(uint8_t err) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_err = err;
}

void SimCanPic::failNext(unsigned count, uint8_t err) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failCount = count;
    m_failErr = err;
}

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

bool SimCanPic::handle(uint8_t, const std::vector<uint8_t>&, std::vector<uint8_t>&) {
    return false;
}

std::vector<uint8_t> SimCanPic::answer(const std::vector<uint8_t>& frame) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.push_back(frame);
    std::vector<uint8_t> in = frame;
    in.resize(std::max(in.size(), kHead));
    uint8_t code = in[1] & 0x7f;
    std::size_t n = std::min<std::size_t>(in[5] & 0x0f, in.size() - kHead);
    std::vector<uint8_t> data(in.begin() + kHead, in.begin() + static_cast<std::ptrdiff_t>(kHead + n));
    std::vector<uint8_t> reply;
    if (code == kLock) {
        lockStep(data, in[3] & 0x7f, reply);
    } else if (code == kReset) {
        if (!data.empty() && data[0] == kI2cBusDevice) {
            m_owner.reset();
            m_scripts.clear();
            resetI2c();
        }
    } else if (code >= kStart && code <= kRead) {
        i2cStep(code, data, reply);
    } else if (code == kVersion && m_version) {
        reply = *m_version;
    } else {
        handle(code, data, reply);
    }
    reply.resize(std::min<std::size_t>(reply.size(), 8));
    std::vector<uint8_t> out(kHead + reply.size());
    out[0] = 0;
    out[1] = in[1];
    out[2] = static_cast<uint8_t>(in[3] & 0x7f);
    out[3] = m_id;
    uint8_t err = m_err;
    if (m_failCount > 0) {
        --m_failCount;
        err = m_failErr;
    }
    out[4] = static_cast<uint8_t>((in[4] & 0x0e) | (err << 4));
    out[5] = static_cast<uint8_t>(reply.size());
    std::copy(reply.begin(), reply.end(), out.begin() + kHead);
    return out;
}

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

int SimCanPic::flush() {
    if (m_msgs.empty()) {
        return 0;
    }
    std::vector<Hal::Hw::SimI2cMsg> msgs;
    msgs.swap(m_msgs);
    return m_i2c.transfer(msgs);
}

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
            int err = m_i2c.transfer(msgs);
            got = msgs.back().data[0];
            reply = {got, static_cast<uint8_t>(err == 0 ? 0 : kI2cNack)};
            return;
        }
        default:
            return;
    }
}

}  // namespace HalSim
