/*
 * Routes syslog writes through a process-wide sink pointer. sink() returns the installed sink, or
 * else a function-local SystemSink. RecordingSink keeps its lines under its own mutex, so writes
 * and reads may come from several threads.
 */
#include "base/SysLog.h"

#include <syslog.h>

#include <atomic>

namespace Hal {
namespace SysLog {

Sink::~Sink() = default;

void SystemSink::write(int priority, std::string const& text) {
    ::syslog(priority, "%s", text.c_str());
}

void RecordingSink::write(int priority, std::string const& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.emplace_back(priority, text);
}

std::vector<std::pair<int, std::string>> RecordingSink::lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void RecordingSink::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

namespace {

std::atomic<Sink*> g_sink{nullptr};

}  // namespace

Sink& sink() {
    // The acquire load pairs with setSink's release store, so a newly installed sink is seen fully
    // built.
    Sink* s = g_sink.load(std::memory_order_acquire);
    if (s != nullptr) {
        return *s;
    }
    static SystemSink systemSink;
    return systemSink;
}

// The pointer is not owned, so the caller keeps the sink alive until nullptr is installed again.
void setSink(Sink* s) {
    g_sink.store(s, std::memory_order_release);
}

}  // namespace SysLog
}  // namespace Hal
