#ifndef HAL_TESTS_DISK_LOGLINES_H
#define HAL_TESTS_DISK_LOGLINES_H

#include <mutex>
#include <string>
#include <vector>

#include "core/LogCallback.h"
#include "core/LogSvc.h"

namespace DiskTest {

// The device layer's log lines while the object lives; safe to fill from
// the timer thread.
class LogLines : public Hal::LogCallback {
public:
    struct Line {
        Hal::LogLevel level;
        std::string text;  // without the line feed
    };
    LogLines() { Hal::LogSvc::setCallback(this); }
    ~LogLines() override { Hal::LogSvc::setCallback(nullptr); }

    void log(Hal::LogLevel level, std::string const& text, char const*, unsigned int, bool) override {
        std::string t = text;
        if (!t.empty() && t.back() == '\n') {
            t.pop_back();
        }
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back({level, t});
    }
    // The lines of `level` that start with `prefix`.
    std::vector<std::string> with(Hal::LogLevel level, std::string const& prefix = std::string()) {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        for (Line const& l : m_lines) {
            if (l.level == level && l.text.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(l.text);
            }
        }
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<Line> m_lines;
};

}  // namespace DiskTest

#endif
