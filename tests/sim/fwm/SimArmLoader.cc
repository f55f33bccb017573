/*
 * Simulates a loader on a pty linked at /dev/ttyACM<node>: a thread reads what the host writes,
 * splits it into CRC-checked frames, answers each one and passes firmware blocks to the upload
 * state and the attached flashes. start() opens the link and runs run(), which polls the master
 * and the wake pipe and feeds bytes to takeInput(). After a go-ahead for command 19, the next
 * bytes are taken as raw block data rather than frames. handle() picks each answer's status and
 * data, reply() applies any injected fault, and send() writes the bytes. Tests change and read the
 * same state from their own thread under m_mutex, and m_cv wakes waiters on new input and on
 * hang-up.
 */
#include "SimArmLoader.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "RunningThread.h"
#include "SimFpgaFlash.h"
#include "base/HalRoot.h"

namespace HalSim {

namespace {

const uint8_t kSuccess = 1;
const uint8_t kNotLoaded = 7;
const uint8_t kFpgaReason = 13;
const uint8_t kBadSlot = 17;
const uint8_t kBadDevice = 19;
const uint8_t kBadImageMode = 25;

// The most data bytes one answer carries: the identity text is cut to this length, and the
// OverLong fault sends one byte more.
const size_t kDataMax = 27;

// The parameter length of each command the loader knows.
const std::map<uint8_t, uint8_t> kParamLengths = {{0, 0},  {1, 0},   {2, 2},   {5, 2},
                                                  {17, 3}, {18, 10}, {19, 14}, {20, 18}};

// Reads four bytes at `at`, high byte first: 00 00 01 00 gives 256.
uint32_t be32(std::vector<uint8_t> const& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

uint16_t be16(std::vector<uint8_t> const& b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

SimArmLoader::SimArmLoader(int node) : m_node(node) {}

SimArmLoader::~SimArmLoader() {
    stop();
}

std::string SimArmLoader::path() const {
    return "/dev/ttyACM" + std::to_string(m_node);
}

bool SimArmLoader::start() {
    if (m_thread.joinable()) {
        return true;
    }
    m_stop = false;
    m_hangUp = false;
    m_in.clear();
    m_inBlock = false;
    // A nonblocking wake pipe lets run() drain it until read fails, instead of blocking.
    if (!m_pty.open(path(), O_CLOEXEC | O_NONBLOCK)) {
        return false;
    }
    m_thread = HalSim::runningThread([this] { run(); });
    return true;
}

void SimArmLoader::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_pty.wake();
    m_thread.join();
    // Closed only after join, so the thread never uses a closed descriptor.
    m_pty.close();
}

void SimArmLoader::attach(uint8_t device, SimFpgaFlash& flash) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flashes[device] = &flash;
}

void SimArmLoader::setIdentity(std::string const& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = text;
}

void SimArmLoader::setVersions(uint16_t firmware, uint16_t bootLoader) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firmware = firmware;
    m_bootLoader = bootLoader;
}

void SimArmLoader::setFault(uint8_t cmd, Fault fault, unsigned times, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier rule for `cmd`. reply() applies it to the next `times` answers (to all
    // of them with kAlways), and `bytes` is how much Short and ShortText keep.
    m_faults[cmd] = FaultRule{fault, times, bytes};
}

void SimArmLoader::answerStatus(uint8_t cmd, uint8_t status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // handle() checks this before anything else, so even commands 0 and 1 answer with this status
    // and no data, and a forced 19 starts no block.
    m_statuses[cmd] = status;
}

void SimArmLoader::holdReading(bool on) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // While this is on, run() leaves the master out of its poll, so the host's bytes wait
        // unread in the pty.
        m_hold = on;
    }
    m_pty.wake();
}

void SimArmLoader::setSilent(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
}

void SimArmLoader::hangUp() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_pty.master() < 0 || !m_thread.joinable()) {
        return;
    }
    m_hangUp = true;
    lock.unlock();
    m_pty.wake();
    lock.lock();
    // Waits up to five seconds for run() to close the master; the wait's result is not passed back
    // to the caller.
    m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_pty.master() < 0; });
}

void SimArmLoader::clearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
    m_statuses.clear();
    m_silent = false;
}

std::vector<std::vector<uint8_t>> SimArmLoader::frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<std::vector<uint8_t>> SimArmLoader::blocks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

std::vector<uint8_t> SimArmLoader::rawIn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rawIn;
}

size_t SimArmLoader::passedOver() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts the bytes dropped while looking for a frame start or after a CRC mismatch.
    return m_passedOver;
}

bool SimArmLoader::waitFrames(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_frames.size() >= n; });
}

bool SimArmLoader::waitRawIn(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_rawIn.size() >= n; });
}

void SimArmLoader::run() {
    for (;;) {
        bool reading = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) {
                return;
            }
            // The master is closed on this thread, so it is never closed under a poll() or read()
            // that is using it.
            if (m_hangUp && m_pty.master() >= 0) {
                m_pty.closeMaster();
                m_cv.notify_all();
            }
            // A held or hung-up line is not polled, so only the wake pipe can end the wait.
            reading = !m_hold && m_pty.master() >= 0;
        }
        pollfd fds[2] = {{m_pty.wakeFd(), POLLIN, 0}, {reading ? m_pty.master() : -1, POLLIN, 0}};
        int const r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            char drain[16];
            // Several wakes may be pending; one pass empties them, and the loop then rereads the
            // flags.
            while (::read(m_pty.wakeFd(), drain, sizeof drain) > 0) {
            }
            continue;
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        uint8_t buf[4096];
        ssize_t const n = ::read(m_pty.master(), buf, sizeof buf);
        if (n <= 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_in.insert(m_in.end(), buf, buf + n);
        m_rawIn.insert(m_rawIn.end(), buf, buf + n);
        takeInput();
        m_cv.notify_all();
    }
}

void SimArmLoader::takeInput() {
    for (;;) {
        if (m_inBlock) {
            // Block bytes are taken before any frame parsing: with 100 left and 40 buffered, 40 go
            // to the block and the loop returns to wait for 60 more.
            size_t const take = std::min(m_blockLeft, m_in.size());
            m_block.insert(m_block.end(), m_in.begin(), m_in.begin() + static_cast<long>(take));
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(take));
            m_blockLeft -= take;
            if (m_blockLeft > 0) {
                return;
            }
            m_inBlock = false;
            std::vector<uint8_t> const& h = m_blockHeader;
            m_blocks.push_back(m_block);
            // The 19 frame's parameters supply the 16-bit field at byte 4 and the 32-bit fields at
            // bytes 6 and 10. The upload state's status for the block is the second answer to that
            // 19.
            uint8_t const status = m_upload.block(m_block, be16(h, 4), be32(h, 6), be32(h, 10));
            reply(19, status, {});
            continue;
        }
        if (m_in.size() < 2) {
            return;
        }
        auto const known = kParamLengths.find(m_in[0]);
        // An unknown command, or a length other than its table entry, is taken as noise: one byte
        // is dropped and the search restarts at the next byte.
        if (known == kParamLengths.end() || known->second != m_in[1]) {
            m_in.erase(m_in.begin());
            ++m_passedOver;
            continue;
        }
        // A frame is the command, the length, the parameters and two CRC bytes; command 2 with its
        // 2 parameters is 6 bytes.
        size_t const total = 2u + m_in[1] + 2u;
        if (m_in.size() < total) {
            return;
        }
        std::vector<uint8_t> const covered(m_in.begin(), m_in.begin() + static_cast<long>(total - 2));
        // The CRC goes low byte first and covers the command, the length and the parameters.
        uint16_t const sent = static_cast<uint16_t>(m_in[total - 2] | m_in[total - 1] << 8);
        if (crc(covered) != sent) {
            m_in.erase(m_in.begin());
            ++m_passedOver;
            continue;
        }
        std::vector<uint8_t> const frameBytes(m_in.begin(), m_in.begin() + static_cast<long>(total));
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(total));
        // handle() may set m_inBlock, and the next pass then reads the rest of m_in as block data.
        handle(frameBytes);
        m_frames.push_back(frameBytes);
    }
}

void SimArmLoader::handle(std::vector<uint8_t> const& f) {
    uint8_t const cmd = f[0];
    std::vector<uint8_t> const p(f.begin() + 2, f.end() - 2);
    auto const forced = m_statuses.find(cmd);
    if (forced != m_statuses.end()) {
        reply(cmd, forced->second, {});
        return;
    }
    if (cmd == 0) {
        std::string const id = m_identity.substr(0, kDataMax);
        reply(cmd, kSuccess, std::vector<uint8_t>(id.begin(), id.end()));
        return;
    }
    if (cmd == 1) {
        reply(cmd, kSuccess,
              {static_cast<uint8_t>(m_firmware >> 8), static_cast<uint8_t>(m_firmware),
               static_cast<uint8_t>(m_bootLoader >> 8), static_cast<uint8_t>(m_bootLoader)});
        return;
    }
    // Every command past 0 and 1 has at least two parameters: the device byte and the slot, sent
    // as 0 or 1 for slots 1 and 2.
    SimFpgaFlash* flash = flashOf(p[0]);
    int const slot = p[1] + 1;
    if (flash == nullptr) {
        reply(cmd, kBadDevice, {});
        return;
    }
    if (slot != 1 && slot != 2) {
        reply(cmd, kBadSlot, {});
        return;
    }
    switch (cmd) {
        case 2: {
            SimFpgaFlash::Info const info = flash->info(slot);
            if (info.loadFailed) {
                reply(cmd, kFpgaReason, info.bytes);
            } else {
                // When there is info text, it follows the answer as raw bytes.
                reply(cmd, kSuccess, info.bytes, info.text.empty() ? nullptr : &info.text);
            }
            return;
        }
        case 5:
            reply(cmd, flash->empty(slot) ? kNotLoaded : kSuccess, {});
            return;
        case 17:
            reply(cmd, flash->setMode(slot, p[2]) ? kSuccess : kBadImageMode, {});
            return;
        case 18:
            flash->erase(slot);
            m_upload.start(slot, be32(p, 6));
            reply(cmd, kSuccess, {});
            return;
        case 19: {
            uint8_t const refusal = m_upload.refusal(slot);
            if (refusal != 0) {
                reply(cmd, refusal, {});
                return;
            }
            if (!reply(cmd, kSuccess, {})) {
                return;  // the host saw no go-ahead and sends no block
            }
            // Kept for the block's answer, which is sent only once all be16(p, 2) block bytes have
            // arrived.
            m_blockHeader = p;
            m_block.clear();
            m_blockLeft = be16(p, 2);
            m_inBlock = true;
            return;
        }
        case 20:
            reply(cmd, m_upload.finish(slot, p.data() + 2, *flash), {});
            return;
        default:
            return;
    }
}

bool SimArmLoader::reply(uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data,
                         std::string const* text) {
    // Silent takes priority over any fault rule, and the rule's count is left untouched.
    if (m_silent) {
        return false;
    }
    FaultRule rule{Fault::None, 0, 0};
    auto it = m_faults.find(cmd);
    if (it != m_faults.end() && it->second.times > 0) {
        rule = it->second;
        // kAlways rules never wear off; other rules count down to zero and then stop applying.
        if (it->second.times != kAlways) {
            --it->second.times;
        }
    }
    std::vector<uint8_t> bytes = answer(cmd, status, data);
    switch (rule.fault) {
        case Fault::None:
            break;
        case Fault::Silent:
            return false;
        case Fault::BadCrc:
            bytes.back() = static_cast<uint8_t>(bytes.back() ^ 0xFF);
            send(bytes);
            return false;
        case Fault::OverLong: {
            std::vector<uint8_t> longer = data;
            longer.resize(kDataMax + 1, 0);
            send(answer(cmd, status, longer));
            return false;
        }
        case Fault::Short:
            bytes.resize(std::min(bytes.size(), rule.bytes));
            send(bytes);
            return false;
        case Fault::OtherCommand:
            send(answer(static_cast<uint8_t>(cmd + 0x40), status, data));
            return false;
        case Fault::ShortText:
            // Without a text this fault has nothing to cut, so the answer goes out normally.
            if (text != nullptr) {
                send(bytes);
                send(std::vector<uint8_t>(
                    text->begin(), text->begin() + static_cast<long>(std::min(text->size(), rule.bytes))));
                return false;
            }
            break;
    }
    send(bytes);
    // A text answer is three writes: the answer, the raw text, and an empty success answer.
    if (text != nullptr) {
        send(std::vector<uint8_t>(text->begin(), text->end()));
        send(answer(cmd, kSuccess, {}));
    }
    // Returns true only when the full, unaltered answer went out; command 19 enters block mode
    // only then.
    return true;
}

void SimArmLoader::send(std::vector<uint8_t> const& bytes) {
    size_t sent = 0;
    // Keeps writing after partial writes, and stops on an error other than EINTR or once the
    // master is closed.
    while (m_pty.master() >= 0 && sent < bytes.size()) {
        ssize_t const n = ::write(m_pty.master(), bytes.data() + sent, bytes.size() - sent);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

SimFpgaFlash* SimArmLoader::flashOf(uint8_t device) {
    auto it = m_flashes.find(device);
    // Returns null for a device that was never attached, which handle() answers with kBadDevice.
    return it == m_flashes.end() ? nullptr : it->second;
}

}  // namespace HalSim
