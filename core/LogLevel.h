#ifndef HAL_CORE_LOGLEVEL_H
#define HAL_CORE_LOGLEVEL_H

namespace Hal {

// Syslog numbering: 0 most severe, 7 debug.
enum LogLevel {
    LOG_LVL_EMERG = 0,
    LOG_LVL_ALERT = 1,
    LOG_LVL_CRIT = 2,
    LOG_LVL_ERR = 3,
    LOG_LVL_WARNING = 4,
    LOG_LVL_NOTICE = 5,
    LOG_LVL_INFO = 6,
    LOG_LVL_DEBUG = 7
};

}  // namespace Hal

#endif
