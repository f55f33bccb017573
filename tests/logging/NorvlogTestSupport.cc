/*
 * Test support for the logging tests: a descriptor capture, a splitter for captured lines, a check
 * of the syslog time stamp, a one-statement helper, and the fixture every test derives from.
 * FdCapture points descriptor 1 or 2 at a file in its own temporary directory until text() or the
 * destructor puts the descriptor back. Tests then pass the captured text to bodies() and
 * startsWithStamp(). The fixture copies the library's module table and default row before a test
 * and writes both back afterwards, so any switches a test changes do not reach the next test.
 */
#include "NorvlogTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace LogTest {

// m_path is built from m_dir, which works only because m_dir is declared before m_path and so is
// constructed first.
FdCapture::FdCapture(int fd) : m_fd(fd), m_saved(-1), m_path(m_dir.file("captured")) {
    // Flushes the stdio buffer first, so text buffered before the capture does not land in the
    // file.
    std::fflush(fd == 1 ? stdout : stderr);
    int out = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // When the file cannot be opened, nothing is redirected and m_saved stays -1, so text() only
    // reads the file.
    if (out >= 0) {
        m_saved = dup(fd);
        dup2(out, fd);
        close(out);
    }
}

FdCapture::~FdCapture() {
    // Puts the descriptor back if the test never called text().
    text();
}

std::string FdCapture::text() {
    // Only the first call restores the descriptor; later calls just read the file again.
    if (m_saved >= 0) {
        std::fflush(m_fd == 1 ? stdout : stderr);
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
    }
    return HalTest::readFile(m_path);
}

std::vector<std::string> bodies(std::string const& captured) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < captured.size()) {
        size_t nl = captured.find('\n', pos);
        std::string line = captured.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        size_t at = line.find("]: ");
        // For "<132>Jan  1 10:00:00 h logtest[12]: 012a0007:4: x" this keeps "012a0007:4: x"; a
        // line without "]: " is kept whole, and a final newline adds no empty entry.
        out.push_back(at == std::string::npos ? line : line.substr(at + 3));
        if (nl == std::string::npos) {
            break;
        }
        pos = nl + 1;
    }
    return out;
}

bool startsWithStamp(std::string const& s) {
    static const char shape[] = "Aaa 9d 99:99:99 ";
    // The shape is 16 characters; sizeof also counts its terminator.
    if (s.size() < sizeof(shape) - 1) {
        return false;
    }
    for (size_t i = 0; i + 1 < sizeof(shape); ++i) {
        char c = s[i];
        bool ok = false;
        switch (shape[i]) {
            case 'A':
                ok = c >= 'A' && c <= 'Z';
                break;
            case 'a':
                ok = c >= 'a' && c <= 'z';
                break;
            case '9':
                ok = c >= '0' && c <= '9';
                break;
            case 'd':
                // Allows the blank that pads a one-digit day.
                ok = c == ' ' || (c >= '0' && c <= '9');
                break;
            default:
                ok = c == shape[i];
                break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

void say(log_site& site, int level, const char* text) {
    // Acceptance is checked before lfmt runs, so a refused level formats nothing.
    if (log_accept(level, &site)) {
        log_dispatch(level, &site, 1, "fmt", lfmt("%s", text), (const char*)0, (const char*)0);
    }
}

namespace {
int g_testIndex = 0;
}

Fixture::Fixture() {
    ++g_testIndex;
    // Test n starts at 1 h + 1000·n s; the third test, for example, starts at 6600 s.
    m_clock = std::make_unique<Hal::Time::ScopedFakeSource>(std::chrono::hours(1) +
                                                            std::chrono::seconds(1000 * g_testIndex));
    log_globals* table = nullptr;
    int rows = 0;
    log_getCodeTable(&table, &rows);
    // The copy is taken before the switches below are set, so the destructor undoes the fixture's
    // changes as well as the test's.
    m_savedTable.assign(table, table + rows);
    m_savedDefault = *log_getDefaultGlobals();
    // Forgets what earlier tests left held.
    log_reinit("logtest");
    *log_bindVar("talvo_tessl_stderrlog") = 1;
    *log_bindVar("talvo_libhal_stderrlog") = 1;
    *log_bindVar("common_norvlogging_stderrlog") = 1;
}

Fixture::~Fixture() {
    log_globals* table = nullptr;
    int rows = 0;
    log_getCodeTable(&table, &rows);
    // Writes the saved rows back into the library's own table, in place.
    std::copy(m_savedTable.begin(), m_savedTable.end(), table);
    *log_getDefaultGlobals() = m_savedDefault;
}

}  // namespace LogTest
