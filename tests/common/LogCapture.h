#ifndef HAL_TESTS_LOGCAPTURE_H
#define HAL_TESTS_LOGCAPTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace HalTest {

// Captures what one log module writes while the object lives: the module's
// lines go to standard error without throttling, and the standard error
// stream goes to a file of the capture's own. Only the stdio stream moves:
// what writes to descriptor 2 directly (sanitizer reports) still shows.
// Everything restored on destruction.
class LogCapture {
public:
    // `module` as the logging library names its variables: "talvo_tessl".
    explicit LogCapture(std::string const& module);
    ~LogCapture();
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    // The lines captured since construction or the last clear().
    std::vector<std::string> lines();
    std::string text();
    // True when exactly one line was captured and it contains `part`.
    bool oneLineWith(std::string const& part);
    // True when some captured line contains `part`.
    bool anyLineWith(std::string const& part);
    // The logging library's lines, each from its message code on, as
    // "012a0005:5: text"; lines that other writers put on the stream are
    // left out.
    std::vector<std::string> messages();
    // How many of those contain `part`.
    int countWith(std::string const& part);
    void clear();

private:
    TempDir m_dir;
    std::string m_path;
    std::FILE* m_p_file;
    std::FILE* m_p_savedStderr;
    uint32_t* m_p_stderrlog;
    uint32_t* m_p_noThrottle;
    uint32_t m_savedStderrlog;
    uint32_t m_savedNoThrottle;
};

// Sets one module's level (7 lets its debug lines through) for the life of
// the object. `module` as for LogCapture.
class ScopedLogLevel {
public:
    ScopedLogLevel(std::string const& module, uint32_t level);
    ~ScopedLogLevel();
    ScopedLogLevel(ScopedLogLevel const&) = delete;
    ScopedLogLevel& operator=(ScopedLogLevel const&) = delete;

private:
    uint32_t* m_p_level;
    uint32_t m_saved;
};

}  // namespace HalTest

#endif
