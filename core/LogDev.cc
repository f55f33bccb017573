/*
 * Keeps the process-wide LogDev in a Loki singleton, made with new on first call and without
 * locking, and builds each log stream from its callback.
 */
#include "core/LogDev.h"

#include <loki/Singleton.h>

namespace Hal {

namespace {
typedef Loki::SingletonHolder<LogDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    LogDevHolder;
}

LogDev& LogDev::instance() {
    return LogDevHolder::Instance();
}

LogDev::Ostream::Ostream() : LogOstream(LogDev::instance().getCallback()) {}

}  // namespace Hal
