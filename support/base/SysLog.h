#ifndef HAL_BASE_SYSLOG_H
#define HAL_BASE_SYSLOG_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Hal {
namespace SysLog {

// The one place where the core library writes to the system log directly
// (not through the host's log callback). Tests swap in a RecordingSink, so
// that nothing reaches the machine's log and the lines can be looked at.
class Sink {
public:
    virtual ~Sink();
    // `priority` is syslog's: facility and level together (LOG_LOCAL0 |
    // LOG_INFO is 134).
    virtual void write(int priority, std::string const& text) = 0;
};

// syslog(3), with the text as data, never as a format.
class SystemSink : public Sink {
public:
    void write(int priority, std::string const& text) override;
};

class RecordingSink : public Sink {
public:
    void write(int priority, std::string const& text) override;
    // Every line so far, oldest first, with its priority.
    std::vector<std::pair<int, std::string>> lines();
    void clear();

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

Sink& sink();
// Installs `s` (not owned), or the system sink again with nullptr.
void setSink(Sink* s);

inline void write(int priority, std::string const& text) {
    sink().write(priority, text);
}

class ScopedRecordingSink {
public:
    ScopedRecordingSink() { setSink(&m_rec); }
    ~ScopedRecordingSink() { setSink(nullptr); }
    ScopedRecordingSink(ScopedRecordingSink const&) = delete;
    ScopedRecordingSink& operator=(ScopedRecordingSink const&) = delete;
    RecordingSink& rec() { return m_rec; }

private:
    RecordingSink m_rec;
};

}  // namespace SysLog
}  // namespace Hal

#endif
