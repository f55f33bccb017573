#ifndef VARNEL_HALLOG_H
#define VARNEL_HALLOG_H

#include "logging/norvlog.h"

// One log statement of the client library, under its own log module. The
// logging functions resolve to the copy exported by the loading program.
#define HAL_LOG_ERR 3
#define HAL_LOG_WARNING 4
#define HAL_LOG_NOTICE 5
#define HAL_LOG_INFO 6
#define HAL_LOG_DEBUG 7
#define HAL_LOG(level, ...) NORVLOG((level), LOG_MOD_TALVO_LIBHAL, __VA_ARGS__)

// The same, never throttled: for the lines that explain a refused open.
#define HAL_LOG_UNTHROTTLED(level, ...)                                                        \
    do {                                                                                       \
        static struct log_site hal_log_site_ = {                                               \
            LOG_MOD_TALVO_LIBHAL, "$fmt", __FILE__, __func__, __LINE__, 0, 0, 0, 0, 0, 0, 0};  \
        if (log_accept((level), &hal_log_site_)) {                                             \
            log_dispatch((level), &hal_log_site_, 0, "fmt", lfmt(__VA_ARGS__), (const char*)0, \
                         (const char*)0);                                                      \
        }                                                                                      \
    } while (0)

#endif
