#ifndef HAL_TESTS_LOGGING_NORVLOGTESTSUPPORT_H
#define HAL_TESTS_LOGGING_NORVLOGTESTSUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/TimeSource.h"
#include "logging/norvlog.h"

namespace LogTest {

// Sends everything written to one descriptor (1 or 2) into a file until
// text() is called.
class FdCapture {
public:
    explicit FdCapture(int fd);
    ~FdCapture();
    FdCapture(FdCapture const&) = delete;
    FdCapture& operator=(FdCapture const&) = delete;
    // Restores the descriptor and returns what was written.
    std::string text();

private:
    HalTest::TempDir m_dir;
    int m_fd;
    int m_saved;
    std::string m_path;
};

// What follows "]: " on each captured line: the prefix and the text.
std::vector<std::string> bodies(std::string const& captured);

// True when `s` starts with a syslog time stamp and a blank: "Mmm dd hh:mm:ss "
// (the day may be padded with a blank).
bool startsWithStamp(std::string const& s);

// One library statement through an explicit site.
void say(log_site& site, int level, const char* text);

inline log_site site(uint32_t code, const char* tmpl = "$fmt") {
    return log_site{code, tmpl, __FILE__, "test", 1, nullptr, 0, 0, 0, 0, 0, nullptr};
}

// Logs through a fake clock that starts later in every test, so the process
// throttle window of one test never reaches into the next; restores the
// module switches tests change, and sends the modules the tests use to
// standard error.
class Fixture : public ::testing::Test {
protected:
    Fixture();
    ~Fixture() override;
    void advance(std::chrono::seconds s) { m_clock->advance(s); }

private:
    std::unique_ptr<Hal::Time::ScopedFakeSource> m_clock;
    std::vector<log_globals> m_savedTable;
    log_globals m_savedDefault;
};

}  // namespace LogTest

#endif
