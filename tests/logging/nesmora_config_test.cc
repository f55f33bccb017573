// Event publication configuration: rule choice, suppression, rerouting by a
// newer instance, and delivery to a publisher's destinations, each against a
// real segment inside private namespaces.
#include <gtest/gtest.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../sim/LoopbackCollectors.h"
#include "logging/nesmora_config.h"
#include "nesmora_test_writer.h"
#include "smem_test_ns.h"

namespace {

using smemtest::ConfigDraft;
using smemtest::ConfigWriter;

constexpr uint32_t kModule = 0x012a;                  // TALVO_LIBHAL
constexpr uint32_t kCode = (kModule << 16) | 0x0005;  // one of its messages
constexpr uint32_t kOther = 0x01290000u | 7;          // TALVO_TESSL

// "A", "B", "suppress" or "none" for the rule that decides (code, level).
std::string decision(uint32_t code, int level) {
    // The helper first asks whether any rule covers (code, level), then whether that rule
    // suppresses, and only then looks the rule up again to name its publisher.
    int suppress = -1;
    if (!nesmora_publisher_exists_for_nesmora_log(code, level, &suppress))
        return "none";
    if (suppress)
        return "suppress";
    // The rule is read from the calling thread's current configuration; "?" marks a rule that
    // exists but carries no publisher.
    const nesmora_rule* r = nesmora_config_rule_for(nesmora_config_current(), code, level);
    return r && r->publisher ? r->publisher->name : "?";
}

TEST(NesmoraConfig, RuleChoiceBySpecificityThenHighestCoveringLevel) {
    SMEM_RUN_ISOLATED([]() -> std::string {
        // The writer has not created the segment yet, so the reader has nothing to load.
        SMEM_CHECK(nesmora_config_current() == nullptr);  // no segment yet
        ConfigWriter w;
        SMEM_CHECK(w.open());
        ConfigDraft draft;
        draft.publishers = {"A", "B"};
        // A rule covers a message when the rule's level is at least the message's level. The rules
        // are: two module rules (3 and 7), one exact-code rule, a module rule with empty text, a
        // module rule with no text, and a wildcard rule at level 1.
        draft.rules = {{0, kModule, 3, "A"}, {0, kModule, 7, "B"},    {kCode | 0x10, 0, 7, "A"},
                       {0, 0x0129, 7, ""},   {0, 0x0100, 7, nullptr}, {0, 0, 1, "B"}};
        SMEM_CHECK(w.publish(draft));
        struct Case {
            uint32_t code;
            int level;
            const char* expected;
        };
        // Worked case: 0x02000001 has module 0x0200, which has no rule of its own. Only the
        // wildcard {0,0,1,"B"} applies, so level 1 gives B and level 2 gives none.
        const Case cases[] = {
            {kCode, 2, "B"},               // both module rules cover it: the higher level wins
            {kCode, 7, "B"},               //
            {kCode | 0x10, 6, "A"},        // a rule for the exact code comes first
            {kOther, 4, "suppress"},       // empty publisher name
            {0x01000003u, 0, "suppress"},  // no publisher name at all
            {0x02000001u, 1, "B"},         // the wildcard rule
            {0x02000001u, 2, "none"},      // above every rule that covers it
        };
        // The first mismatch becomes the failure message, naming the code, the level and both
        // answers.
        for (const Case& c : cases) {
            std::string got = decision(c.code, c.level);
            if (got != c.expected)
                return "code " + std::to_string(c.code) + " level " + std::to_string(c.level) + ": " + got +
                       ", expected " + c.expected;
        }
        return "";
    });
}

TEST(NesmoraConfig, NewerInstanceReroutesTheNextMessageAndAFailedLoadKeepsTheCopy) {
    SMEM_RUN_ISOLATED([]() -> std::string {
        ConfigWriter w;
        SMEM_CHECK(w.open());
        ConfigDraft draft;
        draft.publishers = {"A", "B"};
        draft.rules = {{0, kModule, 7, "A"}};
        SMEM_CHECK(w.publish(draft));
        SMEM_CHECK(decision(kCode, 3) == "A");
        // Versions count publications, so the first instance is 1 and the next is 2.
        SMEM_CHECK(nesmora_config_current()->version == 1);

        draft.rules = {{0, kModule, 7, "B"}};
        SMEM_CHECK(w.publish(draft));
        SMEM_CHECK(decision(kCode, 3) == "B");
        SMEM_CHECK(nesmora_config_current()->version == 2);
        // Every thread reads its own copy.
        std::string other;
        // The other thread compares its configuration pointer with this one. An equal pointer
        // would mean the copy is shared, so it overwrites the answer to fail the check.
        const nesmora_config* mine = nesmora_config_current();
        std::thread t([&] {
            other = decision(kCode, 3);
            if (nesmora_config_current() == mine)
                other = "shared copy";
        });
        t.join();
        SMEM_CHECK(other == "B");

        // A rule naming a publisher the instance lacks makes it unusable;
        // the thread keeps routing by its previous copy.
        draft.rules = {{0, kModule, 7, "Z"}};
        // The writer publishes without checking names; it is the reader that rejects the instance
        // naming the unknown "Z".
        SMEM_CHECK(w.publish(draft));
        SMEM_CHECK(decision(kCode, 3) == "B");
        // So does an expired arena.
        smem_arena_expire(w.arena());
        SMEM_CHECK(decision(kCode, 3) == "B");
        return "";
    });
}

TEST(NesmoraConfig, UntrustedSegmentGivesNoConfiguration) {
    SMEM_RUN_ISOLATED([]() -> std::string {
        ConfigWriter w;
        SMEM_CHECK(w.open());
        ConfigDraft draft;
        draft.publishers = {"A"};
        draft.rules = {{0, kModule, 7, ""}};
        SMEM_CHECK(w.publish(draft));
        struct shmid_ds ds;
        SMEM_CHECK(shmctl(w.id(), IPC_STAT, &ds) == 0);
        // Widening the mode to 0666 lets anyone write the segment. The reader then refuses the
        // segment, so even the suppress rule is not seen and the answer is "none".
        ds.shm_perm.mode = 0666;
        SMEM_CHECK(shmctl(w.id(), IPC_SET, &ds) == 0);
        SMEM_CHECK(decision(kCode, 3) == "none");
        return "";
    });
}

// The helper returns -1 if no buffer can be made, otherwise the publisher dispatch result; once
// the buffer exists, it is freed on every path.
int dispatch(uint32_t code, int level, const char* text) {
    nesmora_buf_t* buf = nullptr;
    if (!nesmora_buf_init(&buf))
        return -1;
    nesmora_buf_append(buf, text, std::strlen(text));
    int r = nesmora_publisher_dispatch_nesmora_log(code, level, buf, nesmora_core_line_dictionary, nullptr);
    nesmora_buf_free(&buf);
    return r;
}

TEST(NesmoraDelivery, RuleRoutesToThePublishersDestinations) {
    SMEM_RUN_ISOLATED(
        []() -> std::string {
            HalSim::UdpCollector relay("127.1.1.254", 60911);
            SMEM_CHECK(relay.ok());
            ConfigWriter w;
            SMEM_CHECK(w.open());
            ConfigDraft draft = smemtest::hslPublishers();
            draft.rules = {{0, kModule, 3, "A"}, {0, kModule, 7, "B"}, {0, 0x0129, 7, "Lonely"}};
            SMEM_CHECK(w.publish(draft));
            // A result of 1 means a publisher's destination took the line. Levels 3 and 7 both
            // cover level 2, and the higher one routes to B.
            SMEM_CHECK(dispatch(kCode, 2, "first") == 1);
            std::string got = relay.receive();
            SMEM_CHECK(got == "UpoolB first");
            // A short wait that yields nothing shows the line went to B's destination only, not to
            // A's as well.
            SMEM_CHECK(relay.receive(50) == "<nothing>");
            // A publisher without destinations leaves the line to the caller.
            SMEM_CHECK(dispatch(kOther, 2, "lonely") == 0);
            SMEM_CHECK(dispatch(0x02000001u, 2, "no rule") == 0);

            draft.rules = {{0, kModule, 7, "A"}};
            SMEM_CHECK(w.publish(draft));
            SMEM_CHECK(dispatch(kCode, 2, "second") == 1);
            got = relay.receive();
            SMEM_CHECK(got == "UpoolA second");

            // The publisher interface of event producers.
            nesmora_publisher* pub = nullptr;
            // Opening fails for a name that the current instance lacks.
            SMEM_CHECK(!nesmora_publisher_open("Z", &pub));
            SMEM_CHECK(nesmora_publisher_open("B", &pub));
            const char* name = nullptr;
            SMEM_CHECK(nesmora_publisher_get_name(pub, &name) && std::string(name) == "B");
            nesmora_buf_t* buf = nullptr;
            SMEM_CHECK(nesmora_buf_init(&buf) && nesmora_buf_append(buf, "event", 5));
            SMEM_CHECK(nesmora_publisher_log_buf(pub, buf, nesmora_core_line_dictionary, nullptr));
            // Logging through the publisher empties the caller's buffer.
            SMEM_CHECK(buf->length == 0);
            nesmora_buf_free(&buf);
            got = relay.receive();
            SMEM_CHECK(got == "UpoolB event");
            nesmora_publisher_close(&pub);
            // Closing clears the caller's pointer.
            SMEM_CHECK(pub == nullptr);
            return "";
        },
        true);
}

// kv names an inner destination that does not exist, odd has type 9, and cef sends through hsl.
// Only cef and hsl are expected to remain.
TEST(NesmoraDelivery, DestinationsSkippedWhenTheirInnerOneIsMissing) {
    SMEM_RUN_ISOLATED([]() -> std::string {
        ConfigWriter w;
        SMEM_CHECK(w.open());
        ConfigDraft draft;
        draft.publishers = {"A"};
        smemtest::DestSpec kv;
        kv.name = "kv";
        kv.type = 4;
        kv.text6 = "absent";
        smemtest::DestSpec odd;
        odd.name = "odd";
        odd.type = 9;
        smemtest::DestSpec hsl;
        hsl.name = "hsl";
        hsl.text6 = "p";
        smemtest::DestSpec cef;
        cef.name = "cef";
        cef.type = 5;
        cef.text6 = "hsl";
        // Listed before the destination it sends through: the passes by
        // dependency still resolve it.
        draft.dests = {cef, kv, odd, hsl};
        draft.links = {{"A", "kv"}, {"A", "cef"}};
        draft.rules = {{0, 0, 7, "A"}};
        SMEM_CHECK(w.publish(draft));
        nesmora_config* c = nesmora_config_current();
        SMEM_CHECK(c != nullptr);
        std::vector<std::string> names;
        for (nesmora_dest_t* d = c->dests; d; d = d->next)
            names.push_back(d->name);
        SMEM_CHECK((names == std::vector<std::string>{"cef", "hsl"}));
        // The link from A to kv disappears along with kv, leaving A→cef as the single link.
        SMEM_CHECK(c->links && !c->links->next && std::string(c->links->dest->name) == "cef");
        return "";
    });
}

}  // namespace

namespace {

TEST(NesmoraPool, BlocksBeyondTheFirstAndNullTexts) {
    // The pool starts with 64 bytes, so the 5000-byte request must be served by a further block.
    nesmora_malloc_pool* pool = nesmora_malloc_pool_new(64);
    ASSERT_NE(pool, nullptr);
    auto* small = static_cast<unsigned char*>(nesmora_malloc_pool_malloc(pool, 40));
    auto* big = static_cast<unsigned char*>(nesmora_malloc_pool_malloc(pool, 5000));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    // The last byte of the large block reads as zero before any write.
    EXPECT_EQ(big[4999], 0);
    std::memset(big, 0xab, 5000);  // the whole block is usable
    // Starting from a non-null value shows that strdup of a null text writes null back and still
    // reports success.
    char* copy = reinterpret_cast<char*>(1);
    EXPECT_TRUE(nesmora_malloc_pool_strdup(pool, nullptr, &copy));
    EXPECT_EQ(copy, nullptr);
    ASSERT_TRUE(nesmora_malloc_pool_strdup(pool, "name", &copy));
    EXPECT_STREQ(copy, "name");
    nesmora_malloc_pool_release(pool);
}

}  // namespace
