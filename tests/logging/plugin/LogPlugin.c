/* A loadable library that logs the way the system's libraries do. */
#include "logging/norvlog.h"

void plugin_log(const char* text) {
    NORVLOG(3, LOG_MOD_TALVO_TESSL, "%s", text);
}

uint32_t* plugin_stderr_switch(void) {
    return log_bindVar("talvo_tessl_stderrlog");
}
