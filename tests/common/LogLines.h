#ifndef HAL_TESTS_LOGLINES_H
#define HAL_TESTS_LOGLINES_H

#include <mutex>
#include <string>
#include <vector>

#include "core/LogCallback.h"
#include "core/LogSvc.h"

namespace HalTest {

// Collects the lines logged through the host callback (LogDev) while it
// lives: the device layer's lines, with their levels. Safe to fill from
// timer and worker threads.
class LogLines : public Hal::LogCallback {
public:
    struct Line {
        Hal::LogLevel level;
        std::string text;    // as logged, line feed included
        std::string source;  // the site's name as the log line gives it
    };

    LogLines() { Hal::LogSvc::setCallback(this); }
    ~LogLines() override { Hal::LogSvc::setCallback(nullptr); }
    LogLines(LogLines const&) = delete;
    LogLines& operator=(LogLines const&) = delete;

    void log(Hal::LogLevel level, std::string const& text, char const* source, unsigned int, bool) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back({level, text, source != nullptr ? source : ""});
    }

    std::vector<Line> all() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    // Whether a line (of `level`) contains `part`.
    bool has(Hal::LogLevel level, std::string const& part) const { return find(&level, part); }
    bool has(std::string const& part) const { return find(nullptr, part); }
    // Every line as its level and text, without the line feed: "3 text".
    std::vector<std::string> levelsAndTexts() const {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        for (Line const& l : m_lines) {
            std::string t = l.text;
            if (!t.empty() && t.back() == '\n') {
                t.pop_back();
            }
            out.push_back(std::to_string(l.level) + " " + t);
        }
        return out;
    }
    // The texts of `level` starting with `prefix`, without their line feed.
    std::vector<std::string> with(Hal::LogLevel level, std::string const& prefix = std::string()) const {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        for (Line const& l : m_lines) {
            if (l.level == level && l.text.compare(0, prefix.size(), prefix) == 0) {
                std::string t = l.text;
                if (!t.empty() && t.back() == '\n') {
                    t.pop_back();
                }
                out.push_back(t);
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.clear();
    }

private:
    bool find(Hal::LogLevel const* level, std::string const& part) const {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Line const& l : m_lines) {
            if ((level == nullptr || l.level == *level) && l.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

}  // namespace HalTest

#endif
