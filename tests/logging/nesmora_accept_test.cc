// The core's statements under a publication configuration: acceptance by
// rule instead of module level, and lines handed to the chosen publisher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../sim/LoopbackCollectors.h"
#include "logging/norvlog.h"
#include "nesmora_test_writer.h"
#include "smem_test_ns.h"

namespace {

using smemtest::ConfigDraft;
using smemtest::ConfigWriter;

// Rules match on the module number alone, so the site's module constant is shifted down by 16 bits
// to drop its low half.
constexpr uint32_t kModule = LOG_MOD_TALVO_LIBHAL >> 16;

// This site carries the module in its upper half and a message number in its lower half;
// log_accept and log_dispatch read their module and code from it.
log_site acceptSite = {LOG_MOD_TALVO_LIBHAL | 0x31, "$fmt", __FILE__, "accept", __LINE__, 0, 0, 0, 0, 0, 0, 0};

TEST(NesmoraAccept, RulesDecideAcceptanceAndRouteTheLine) {
    SMEM_RUN_ISOLATED(
        []() -> std::string {
            // The collector receives the lines that the publishers' destinations send, so the test
            // can compare their text.
            HalSim::UdpCollector relay("127.1.1.254", 60911);
            SMEM_CHECK(relay.ok());
            // Before any configuration is published, acceptance follows the module level, so 4
            // passes and 6 does not.
            SMEM_CHECK(log_accept(4, &acceptSite) == 1);  // the module's level 4
            SMEM_CHECK(log_accept(6, &acceptSite) == 0);

            ConfigWriter w;
            SMEM_CHECK(w.open());
            ConfigDraft draft = smemtest::hslPublishers();
            draft.rules = {{0, kModule, 7, ""}};
            SMEM_CHECK(w.publish(draft));
            SMEM_CHECK(log_accept(4, &acceptSite) == 0);  // an empty publisher suppresses

            // Level 2 is covered by both rules, and the rule with the higher level (B) decides it.
            draft.rules = {{0, kModule, 3, "A"}, {0, kModule, 7, "B"}};
            SMEM_CHECK(w.publish(draft));
            SMEM_CHECK(log_accept(6, &acceptSite) == 1);  // above the module's level
            SMEM_CHECK(log_accept(2, &acceptSite) == 1);
            log_dispatch(2, &acceptSite, 0, "fmt", "level two", (const char*)0, (const char*)0);
            std::string got = relay.receive();
            // The line arrives through B's destination, whose pool is poolB.
            SMEM_CHECK(got == "UpoolB level two");

            // A newly published instance reroutes the very next dispatch, with nothing reopened in
            // between.
            draft.rules = {{0, kModule, 7, "A"}};
            SMEM_CHECK(w.publish(draft));
            log_dispatch(2, &acceptSite, 0, "fmt", "rerouted", (const char*)0, (const char*)0);
            got = relay.receive();
            SMEM_CHECK(got == "UpoolA rerouted");
            return "";
        },
        true);
}

}  // namespace
