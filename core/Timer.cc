#include "core/Timer.h"

#include <new>

#include "core/TimerErr.h"

namespace Hal {

namespace {

TimerInfo* newRecord() {
    TimerInfo* info = new (std::nothrow) TimerInfo;
    if (info == nullptr) {
        throw TimerMemoryErr();
    }
    return info;
}

}  // namespace

Timer::Timer() : m_svc(&TimerSvc::instance()) {}

Timer::~Timer() {
    cancel(-1);
}

void Timer::setTimerSvc(TimerSvc* svc) {
    m_svc = svc;
}

void Timer::start(TimerCallback* cb, unsigned long ms, bool oneShot) {
    cancel(-1);
    TimerInfoPtr info(newRecord());
    m_svc->start(info, cb, ms, oneShot);
    m_info = info;
}

void Timer::cancel(long waitMs) {
    if (!m_info) {
        return;
    }
    TimerInfoPtr info = m_info;
    m_info.reset();
    m_svc->cancel(info, waitMs);
}

}  // namespace Hal
