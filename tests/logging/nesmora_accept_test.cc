// The core's statements under a publication configuration: acceptance by
// rule instead of module level, and lines handed to the chosen publisher.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "logging/norvlog.h"
#include "nesmora_test_writer.h"
#include "smem_test_ns.h"

namespace {

using smemtest::ConfigSpec;
using smemtest::ConfigWriter;

constexpr uint32_t kModule = LOG_MOD_TALVO_LIBHAL >> 16;

log_site site = {LOG_MOD_TALVO_LIBHAL | 0x31, "$fmt", __FILE__, "accept", __LINE__, 0, 0, 0, 0, 0, 0, 0};

struct Relay {
    Relay() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(60911);
        a.sin_addr.s_addr = htonl(0x7f0101feu);
        ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Relay() {
        if (fd >= 0)
            close(fd);
    }
    std::string next() {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1)
            return "<nothing>";
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
    }
    int fd = -1;
    bool ok = false;
};

ConfigSpec twoPublishers() {
    ConfigSpec spec;
    spec.publishers = {"A", "B"};
    smemtest::DestSpec a;
    a.name = "hslA";
    a.text6 = "poolA";
    smemtest::DestSpec b = a;
    b.name = "hslB";
    b.text6 = "poolB";
    spec.dests = {a, b};
    spec.links = {{"A", "hslA"}, {"B", "hslB"}};
    return spec;
}

TEST(NesmoraAccept, RulesDecideAcceptanceAndRouteTheLine) {
    SMEM_RUN_ISOLATED(
        []() -> std::string {
            Relay relay;
            SMEM_CHECK(relay.ok);
            SMEM_CHECK(log_accept(4, &site) == 1);  // the module's level 4
            SMEM_CHECK(log_accept(6, &site) == 0);

            ConfigWriter w;
            SMEM_CHECK(w.open());
            ConfigSpec spec = twoPublishers();
            spec.rules = {{0, kModule, 7, ""}};
            SMEM_CHECK(w.publish(spec));
            SMEM_CHECK(log_accept(4, &site) == 0);  // an empty publisher suppresses

            spec.rules = {{0, kModule, 3, "A"}, {0, kModule, 7, "B"}};
            SMEM_CHECK(w.publish(spec));
            SMEM_CHECK(log_accept(6, &site) == 1);  // above the module's level
            SMEM_CHECK(log_accept(2, &site) == 1);
            log_dispatch(2, &site, 0, "fmt", "level two", (const char*)0, (const char*)0);
            std::string got = relay.next();
            SMEM_CHECK(got == "UpoolB level two");

            spec.rules = {{0, kModule, 7, "A"}};
            SMEM_CHECK(w.publish(spec));
            log_dispatch(2, &site, 0, "fmt", "rerouted", (const char*)0, (const char*)0);
            got = relay.next();
            SMEM_CHECK(got == "UpoolA rerouted");
            return "";
        },
        true);
}

}  // namespace
