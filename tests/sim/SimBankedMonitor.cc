/*
 * The bus side and the test side share one mutex. write() and read() move the register pointer
 * through the plain and banked arrays and append to the log. The setters, the read queue and the
 * failure set arrange what those transfers see, and accesses() turns a copy of the log into text.
 */
#include "SimBankedMonitor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace HalSim {

uint8_t& SimBankedMonitor::cell(uint8_t bank, uint8_t r) {
    // Example: with bank 3 selected, register 0x52 is m_banked[3][2], while register 0x28 is
    // m_regs[0x28] in any bank.
    return banked(r) ? m_banked[bank & 0x0F][r - 0x50] : m_regs[r];
}

int SimBankedMonitor::write(Hal::Hw::SimI2cMsg const& msg) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (msg.data.empty()) {
        return 0;
    }
    // The first byte loads the register pointer; each further byte is stored at the pointer, which
    // then steps by one and wraps from 0xFF to 0x00.
    m_pointer = msg.data[0];
    for (size_t i = 1; i < msg.data.size(); ++i) {
        // The bank is read again for each byte, so a message that writes 0x4E changes the bank for
        // the bytes after it.
        uint8_t const b = m_regs[kBankSelect] & 0x0F;
        cell(b, m_pointer) = msg.data[i];
        m_log.push_back({true, b, m_pointer, msg.data[i], Hal::Time::now()});
        ++m_pointer;
    }
    return 0;
}

int SimBankedMonitor::read(Hal::Hw::SimI2cMsg& msg) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (auto& out : msg.data) {
        uint8_t const b = m_regs[kBankSelect] & 0x0F;
        unsigned const k = key(b, m_pointer);
        // A failing register ends the transfer with EIO; bytes read before it stay logged.
        if (m_failing.count(k) != 0) {
            return EIO;
        }
        auto q = m_queued.find(k);
        if (q != m_queued.end() && !q->second.empty()) {
            // Queued values go first in, first out; once a queue is empty the register itself
            // answers again.
            out = q->second.front();
            q->second.erase(q->second.begin());
        } else {
            out = cell(b, m_pointer);
        }
        m_log.push_back({false, b, m_pointer, out, Hal::Time::now()});
        ++m_pointer;
    }
    return 0;
}

uint8_t SimBankedMonitor::bank() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_regs[kBankSelect] & 0x0F;
}

uint8_t SimBankedMonitor::get(uint8_t bank, uint8_t r) const {
    std::lock_guard<std::mutex> g(m_mutex);
    return banked(r) ? m_banked[bank & 0x0F][r - 0x50] : m_regs[r];
}

void SimBankedMonitor::set(uint8_t bank, uint8_t r, uint8_t value) {
    std::lock_guard<std::mutex> g(m_mutex);
    cell(bank, r) = value;
}

void SimBankedMonitor::queueReads(uint8_t bank, uint8_t r, std::vector<uint8_t> values) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_queued[key(bank, r)] = std::move(values);
}

void SimBankedMonitor::failReads(uint8_t bank, uint8_t r, bool fail) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (fail) {
        m_failing.insert(key(bank, r));
    } else {
        m_failing.erase(key(bank, r));
    }
}

std::vector<SimBankedMonitor::Access> SimBankedMonitor::log() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_log;
}

void SimBankedMonitor::clearLog() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_log.clear();
}

std::string SimBankedMonitor::accesses(Hal::Time::Duration from, Hal::Time::Duration until) const {
    std::string out;
    Hal::Time::Duration t = from;
    auto moved = [&](Hal::Time::Duration to) {
        if (to > t) {
            out +=
                "+" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(to - t).count()) + "s ";
            t = to;
        }
    };
    char buf[16];
    // log() returns a copy, so the text is built without holding the mutex.
    for (Access const& a : log()) {
        moved(a.at);
        if (a.write) {
            std::snprintf(buf, sizeof buf, "%02X=%02X ", a.reg, a.value);
        } else {
            std::snprintf(buf, sizeof buf, "r%02X ", a.reg);
        }
        out += buf;
    }
    moved(until);
    if (!out.empty()) {
        // Drops the space after the last item.
        out.pop_back();
    }
    return out;
}

}  // namespace HalSim
