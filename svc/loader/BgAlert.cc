#include "svc/loader/BgAlert.h"

#include <zthread/Task.h>
#include <zthread/Thread.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/BgAlert";

// The alert of the running thread, its handle and the thread. Touched only
// by the pass's thread, but kept under a lock so that a misplaced call from
// another thread cannot tear them.
std::mutex g_mutex;
BgAlert* g_alert = nullptr;
std::unique_ptr<ZThread::Task> g_task;
std::unique_ptr<ZThread::Thread> g_thread;

}  // namespace

BgAlert::~BgAlert() = default;

void BgAlert::run() {
    std::string shown;
    int counter = 0;
    std::unique_lock<std::mutex> lk(m_mutex);
    while (m_running) {
        Time::Duration const deadline = Time::now() + std::chrono::seconds(1);
        while (m_running && Time::now() < deadline) {
            Time::source().waitUntil(m_wake, lk, deadline);
        }
        if (!m_running) {
            break;
        }
        if (m_newText) {
            m_newText = false;
            shown = m_alertText;
            counter = 0;
        }
        if (shown.empty()) {
            continue;
        }
        ++counter;
        lk.unlock();
        std::fprintf(stderr, "%s (elapsed seconds:%d)\n", shown.c_str(), counter);
        std::fflush(stderr);
        lk.lock();
    }
}

void BgAlert::handOver(std::string const& text) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_alertText = text;
    m_newText = true;
}

void BgAlert::stop() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_running = false;
    }
    m_wake.notify_all();
}

bool fwmgr_bg_alert_hand_over(std::string const& text) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_alert == nullptr) {
        return false;
    }
    g_alert->handOver(text);
    return true;
}

void fwmgr_bg_alert_start() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_alert != nullptr) {
        return;
    }
    try {
        std::unique_ptr<BgAlert> alert(new BgAlert);
        std::unique_ptr<ZThread::Task> task(new ZThread::Task(alert.get()));
        BgAlert* const started = alert.release();  // the handle owns it now
        std::unique_ptr<ZThread::Thread> thread(new ZThread::Thread(*task, false));
        g_alert = started;
        g_task = std::move(task);
        g_thread = std::move(thread);
    } catch (...) {
        // ZThread's own exceptions do not derive from std::exception.
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "fwmgr: unable to spawn background alert" << std::endl;
    }
}

void fwmgr_bg_alert_stop() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_alert == nullptr) {
        return;
    }
    g_alert->stop();
    try {
        g_thread->wait();
    } catch (...) {
        // An interrupted wait leaves nothing to do but forget the thread.
    }
    g_thread.reset();
    g_alert = nullptr;
    g_task.reset();
}

}  // namespace Hal
