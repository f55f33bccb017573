#ifndef TESSL_TESSLLOG_H
#define TESSL_TESSLLOG_H

#include "logging/norvlog.h"

// One log statement of the message library, under its own log module. The
// logging functions resolve to the copy exported by the loading program.
#define TESSL_LOG_ERROR 3
#define TESSL_LOG_WARNING 4
#define TESSL_LOG(level, ...) NORVLOG((level), LOG_MOD_TALVO_TESSL, __VA_ARGS__)

#endif
