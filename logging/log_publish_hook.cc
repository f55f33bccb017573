// Without a publication configuration every message follows the module's own
// level and routing.
#include "logging/log_publish_hook.h"

#include "logging/nesmora_config.h"

extern "C" int log_publisherDecides(uint32_t code, int level, int* suppress) {
    // The rule lookup writes *suppress only when a rule matches, so it is zeroed first; a caller
    // that reads it after a 0 return sees 0.
    if (suppress != nullptr) {
        *suppress = 0;
    }
    return nesmora_publisher_exists_for_nesmora_log(code, level, suppress);
}

extern "C" int log_publisherTakes(uint32_t code, int level, const char* text,
                                  const struct log_line_context* ctx) {
    // A null context returns 0 without dispatching, so the line falls back to syslog; otherwise
    // the context fields become the core-line dictionary's values.
    return ctx != nullptr &&
           nesmora_publisher_offer_core_line(code, level, text, ctx->prefix, ctx->prefix_len, ctx->host,
                                             ctx->ident, ctx->priority);
}
