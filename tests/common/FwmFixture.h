#ifndef HAL_TESTS_FWMFIXTURE_H
#define HAL_TESTS_FWMFIXTURE_H

// What a test of the firmware manager stands on: a fixture root (HAL_ROOT)
// holding "/usr/firmware" and "/shared/fwmgr", the command recorder in place
// of the shell, and a log function that keeps every line with its level and
// the time of the project's clock when it came.
// The manager's log state is process-wide; the fixture leaves it as a fresh
// process has it. Header-only; the test links the firmware manager (halfwm).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "StdStreamCapture.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/TimeSource.h"
#include "fwm/fwm_lib.h"

namespace HalTest {

// The firmware manager's log lines while the object lives. `fn()` is the log
// function to hand to entry points; the constructor installs it.
class FwmLog {
public:
    struct Line {
        FWM_LOG_T level;
        std::string text;
        Hal::Time::Duration at;
    };

    FwmLog() {
        lock();
        s_p_current = this;
        unlock();
        lib_ext_log = &FwmLog::record;
        lib_log_level = 5;
    }
    ~FwmLog() {
        lib_ext_log = nullptr;
        lib_log_level = 5;
        lock();
        s_p_current = nullptr;
        unlock();
    }
    FwmLog(FwmLog const&) = delete;
    FwmLog& operator=(FwmLog const&) = delete;

    static FWM_LOG_FUNC_T fn() { return &FwmLog::record; }

    std::vector<Line> all() const {
        std::lock_guard<std::mutex> g(mutex());
        return m_lines;
    }
    // The texts logged at `level`, in order.
    std::vector<std::string> at(FWM_LOG_T level) const {
        std::vector<std::string> out;
        for (Line const& l : all()) {
            if (l.level == level) {
                out.push_back(l.text);
            }
        }
        return out;
    }
    // The texts logged at `level` with the source line taken out of a
    // routine's prefix ("name:123 - text" becomes "name - text", "name:123
    // text" becomes "name text"), so that whole lines can be compared.
    std::vector<std::string> plain(FWM_LOG_T level) const {
        std::vector<std::string> out;
        static std::regex const prefix("^([A-Za-z_][A-Za-z0-9_]*):[0-9]+");
        for (std::string const& text : at(level)) {
            out.push_back(std::regex_replace(text, prefix, "$1", std::regex_constants::format_first_only));
        }
        return out;
    }
    // Whether a line of `level` contains `part`.
    bool has(FWM_LOG_T level, std::string const& part) const {
        for (Line const& l : all()) {
            if (l.level == level && l.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool has(std::string const& part) const {
        for (Line const& l : all()) {
            if (l.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex());
        m_lines.clear();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static void lock() { mutex().lock(); }
    static void unlock() { mutex().unlock(); }

    static void record(FWM_LOG_T level, const char* text) {
        std::lock_guard<std::mutex> g(mutex());
        if (s_p_current != nullptr) {
            s_p_current->m_lines.push_back({level, text != nullptr ? text : "", Hal::Time::now()});
        }
    }

    static inline FwmLog* s_p_current = nullptr;
    std::vector<Line> m_lines;
};

// Printed text without the manager's own fault lines, which name its
// routines and source lines ("do_pp:230 - No reply within 60 s.",
// "get_bitstream_info_lop:423 error response: 0x15").
inline std::string withoutFaultLines(std::string const& printed) {
    static std::regex const fault("^[A-Za-z_][A-Za-z0-9_]*:[0-9]+ ");
    std::string kept;
    size_t at = 0;
    while (at < printed.size()) {
        size_t const end = printed.find('\n', at);
        size_t const next = end == std::string::npos ? printed.size() : end + 1;
        std::string const line = printed.substr(at, next - at);
        if (!std::regex_search(line, fault)) {
            kept += line;
        }
        at = next;
    }
    return kept;
}

// A hex-32 record line: `data` at `address`, of record type `type`, with its
// checksum.
inline std::string hexRecordLine(uint16_t address, unsigned type, std::vector<uint8_t> const& data) {
    std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), static_cast<unsigned>(address >> 8),
                                   static_cast<unsigned>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned b : bytes) {
        sum += b;
    }
    bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
    std::string line = ":";
    char hex[3];
    for (unsigned b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

// `n` bytes counting up from `first`.
inline std::vector<uint8_t> countingBytes(unsigned n, uint8_t first = 0) {
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(first + i));
    }
    return out;
}

// A hex-32 record line of `count` data bytes 0, 1, 2 ... at 0x1234, with
// its checksum.
inline std::string hexRecordLine(unsigned count, unsigned type = 0) {
    return hexRecordLine(0x1234, type, countingBytes(count));
}

// One record of a test image.
struct HexRecord {
    uint16_t address;
    unsigned type;
    std::vector<uint8_t> data;
};

// The image's text: the records, then the end record.
inline std::string hexImage(std::vector<HexRecord> const& records) {
    std::string text;
    for (HexRecord const& r : records) {
        text += hexRecordLine(r.address, r.type, r.data) + "\n";
    }
    return text + ":00000001FF\n";
}

// Where the image's data records put their bytes: by address, bits 16-31
// from the type-4 record before them.
inline std::map<uint32_t, uint8_t> hexImageBytes(std::vector<HexRecord> const& records) {
    std::map<uint32_t, uint8_t> out;
    uint32_t upper = 0;
    for (HexRecord const& r : records) {
        if (r.type == 4 && r.data.size() >= 2) {
            upper = static_cast<uint32_t>(r.data[0] << 8 | r.data[1]) << 16;
        } else if (r.type == 0) {
            for (std::size_t i = 0; i < r.data.size(); ++i) {
                out[upper + r.address + i] = r.data[i];
            }
        }
    }
    return out;
}

class FwmFixture : public ::testing::Test {
protected:
    FwmFixture() {
        std::filesystem::create_directories(root.file(FWM_FIRMWARE_DIR));
        std::filesystem::create_directories(root.file(FWM_STATE_DIR));
    }

    // Writes a file at a system path (as the manager names it) under the root.
    void put(std::string const& path, std::string const& contents = std::string()) const {
        root.write(path, contents);
    }
    std::string read(std::string const& path) const { return readFile(root.file(path)); }
    bool exists(std::string const& path) const { return std::filesystem::exists(root.file(path)); }

    FixtureRoot root;
    Hal::Cmd::ScopedRecordingRunner cmd;
    FwmLog log;
};

}  // namespace HalTest

#endif
