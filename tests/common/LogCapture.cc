/*
 * Sends the stdio `stderr` stream into a file in the capture's own temporary directory and sets
 * one log module's stderr-logging and no-throttle flags to 1. The constructor saves the previous
 * values and the destructor puts them back. `text()` flushes the file and reads it again; the line
 * queries and `messages()` all build on that text. `ScopedLogLevel` saves and restores a module's
 * level in the same way.
 */
#include "LogCapture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "logging/norvlog.h"

namespace HalTest {

// The initialisers run in declaration order: the path comes from `m_dir`, the file from the path,
// and each saved flag is read through its pointer once it is bound.
LogCapture::LogCapture(std::string const& module)
    : m_path(m_dir.file("log")),
      m_p_file(std::fopen(m_path.c_str(), "a")),
      m_p_savedStderr(stderr),
      m_p_stderrlog(log_bindVar((module + "_stderrlog").c_str())),
      m_p_noThrottle(log_bindVar((module + "_no_throttle").c_str())),
      m_savedStderrlog(*m_p_stderrlog),
      m_savedNoThrottle(*m_p_noThrottle) {
    if (m_p_file == nullptr) {
        throw std::runtime_error("LogCapture: cannot open " + m_path);
    }
    // Flushing first sends earlier pending output to the real stream rather than into the capture
    // file.
    std::fflush(stderr);
    stderr = m_p_file;
    *m_p_stderrlog = 1;
    *m_p_noThrottle = 1;
}

LogCapture::~LogCapture() {
    *m_p_stderrlog = m_savedStderrlog;
    *m_p_noThrottle = m_savedNoThrottle;
    stderr = m_p_savedStderr;
    std::fclose(m_p_file);
}

std::string LogCapture::text() {
    // Buffered writes would otherwise be missing from the reread text.
    std::fflush(m_p_file);
    return readFile(m_path);
}

std::vector<std::string> LogCapture::lines() {
    std::vector<std::string> out;
    std::istringstream in(text());
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

bool LogCapture::oneLineWith(std::string const& part) {
    std::vector<std::string> all = lines();
    return all.size() == 1 && all[0].find(part) != std::string::npos;
}

bool LogCapture::anyLineWith(std::string const& part) {
    for (std::string const& l : lines()) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LogCapture::messages() {
    std::vector<std::string> out;
    for (std::string const& l : lines()) {
        // "<pri>stamp host ident[pid]: 012a0005:5: text"
        std::size_t at = l.find("]: ");
        if (l.empty() || l[0] != '<' || at == std::string::npos) {
            continue;
        }
        std::string m = l.substr(at + 3);
        // The message must be at least 12 characters, the first 8 lowercase hex digits, then ':'
        // at index 8 and ':' at index 10. "012a0005:5: text" passes; "012A0005:5: x" fails at
        // index 3.
        if (m.size() >= 12 && m.find_first_not_of("0123456789abcdef") == 8 && m[8] == ':' && m[10] == ':') {
            out.push_back(m);
        }
    }
    return out;
}

int LogCapture::countWith(std::string const& part) {
    int n = 0;
    for (std::string const& m : messages()) {
        n += m.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

void LogCapture::clear() {
    std::fflush(m_p_file);
    // The file was opened with "a", so writes after truncation start again at offset 0.
    if (::ftruncate(fileno(m_p_file), 0) != 0) {
        throw std::runtime_error("LogCapture: cannot truncate " + m_path);
    }
}

ScopedLogLevel::ScopedLogLevel(std::string const& module, uint32_t level)
    : m_p_level(log_bindVar((module + "_log_level").c_str())), m_saved(*m_p_level) {
    *m_p_level = level;
}

ScopedLogLevel::~ScopedLogLevel() {
    *m_p_level = m_saved;
}

}  // namespace HalTest
