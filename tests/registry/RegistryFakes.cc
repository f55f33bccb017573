/*
 * LogRecorder installs itself as the log callback when constructed, stores each message with its
 * level, and clears the callback when destroyed.
 */
#include "RegistryFakes.h"

#include "core/LogSvc.h"

namespace RegTest {

LogRecorder::LogRecorder() {
    Hal::LogSvc::setCallback(this);
}
LogRecorder::~LogRecorder() {
    Hal::LogSvc::setCallback(nullptr);
}

void LogRecorder::log(Hal::LogLevel level, std::string const& text, char const*, unsigned int, bool) {
    std::string t = text;
    // One trailing newline is stripped, so has() compares against texts written without it.
    if (!t.empty() && t.back() == '\n') {
        t.pop_back();
    }
    lines.push_back({level, t});
}

bool LogRecorder::has(Hal::LogLevel level, std::string const& text) const {
    for (auto const& l : lines) {
        if (l.level == level && l.text == text) {
            return true;
        }
    }
    return false;
}

}  // namespace RegTest
