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

Timer::Timer(TimerSvc* svc) : m_svc(svc) {}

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
    // The record stays: a callback that cancels its own timer does not wait
    // for itself, and a later cancel from another thread (the owner's
    // destructor, typically) must still wait for that callback to return.
    m_svc->cancel(m_info, waitMs);
}

}  // namespace Hal
