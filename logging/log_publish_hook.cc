// Without a publication configuration every message follows the module's own
// level and routing.
#include "logging/log_publish_hook.h"

extern "C" int log_publisherDecides(uint32_t, int, int* suppress) {
    if (suppress != nullptr) {
        *suppress = 0;
    }
    return 0;
}

extern "C" int log_publisherTakes(uint32_t, int, const char*, const struct log_line_context*) {
    return 0;
}
