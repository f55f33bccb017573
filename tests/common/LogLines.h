#ifndef HAL_TESTS_LOGLINES_H
#define HAL_TESTS_LOGLINES_H

#include <string>
#include <vector>

#include "core/LogCallback.h"
#include "core/LogSvc.h"

namespace HalTest {

// Collects the lines logged through the host callback (LogDev) while it
// lives: the device layer's lines, with their levels.
class LogLines : public Hal::LogCallback {
public:
    LogLines() { Hal::LogSvc::setCallback(this); }
    ~LogLines() override { Hal::LogSvc::setCallback(nullptr); }

    void log(Hal::LogLevel level, std::string const& text, char const* source, unsigned int, bool) override {
        lines.push_back({level, text, source != nullptr ? source : ""});
    }

    // Whether a line of `level` contains `part`.
    bool has(Hal::LogLevel level, std::string const& part) const {
        for (auto const& l : lines) {
            if (l.level == level && l.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    struct Line {
        Hal::LogLevel level;
        std::string text;
        std::string source;  // the site's name as the log line gives it
    };
    std::vector<Line> lines;
};

}  // namespace HalTest

#endif
