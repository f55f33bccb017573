// A whole host: a Y612 virtual appliance, its services made by the real
// factory, connected to the simulated daemon as a switch-card manager and
// publishing everything it knows, then its statistics; and what the host
// does when the daemon dies or sends garbage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "NetNs.h"
#include "Y612HostRun.h"
#include "core/HalSvcs.h"
#include "publish/dravn_probe.h"
#include "publish/hal_dravnif.h"

namespace {

using HalSim::DravnFrame;
using HalSim::DravnItem;

class DravnHostRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = HalTest::enterPrivateNetwork();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        run.reset(new HalTest::Y612HostRun);
        why = run->setUp();
        if (why.rfind("SKIP", 0) == 0) {
            GTEST_SKIP() << why;
        }
        ASSERT_EQ("", why);
    }
    void TearDown() override { run.reset(); }

    // "op/object" of each message, the object left out when there is none.
    std::vector<std::string> shapes() {
        std::vector<std::string> out;
        for (DravnFrame const& f : run->messages()) {
            for (DravnItem const& op : f.items) {
                std::string shape = std::to_string(op.tag);
                if (!op.items.empty() && op.items[0].type == DRAVN_TYPE_STRUCT) {
                    shape += "/" + std::to_string(op.items[0].tag);
                }
                out.push_back(shape);
            }
        }
        return out;
    }

    // The first published object with `tag` (2911{tag{...}}), or null.
    const DravnItem* publishedObject(std::vector<DravnFrame> const& frames, uint32_t tag) {
        for (DravnFrame const& f : frames) {
            const DravnItem* op = f.op(2911);
            if (op != nullptr && op->find(tag) != nullptr) {
                return op->find(tag);
            }
        }
        return nullptr;
    }

    HalTest::ScopedLogLevel logLevel{"talvo_libhal", 7};
    HalTest::LogCapture log{"talvo_libhal"};
    std::unique_ptr<HalTest::Y612HostRun> run;
};

TEST_F(DravnHostRun, AY612HostPublishesWhatItIsThenItsStatistics) {
    run->runAll();
    std::vector<std::string> seen = shapes();
    // The order of the publications, from the user name to the statistics.
    std::vector<std::string> firsts;
    for (const char* shape : {"5917", "2911/2929", "2911/679", "2911/5069", "2911/4597", "2924", "2926",
                              "2911/4915", "2911/9366", "2911/9360", "2906/643", "2908/643"}) {
        auto at = std::find(seen.begin(), seen.end(), shape);
        EXPECT_NE(seen.end(), at) << shape;
        firsts.push_back(at == seen.end() ? std::string() : shape);
    }
    for (std::size_t i = 1; i < firsts.size(); ++i) {
        auto before = std::find(seen.begin(), seen.end(), firsts[i - 1]);
        auto after = std::find(seen.begin(), seen.end(), firsts[i]);
        EXPECT_TRUE(before < after) << firsts[i - 1] << " before " << firsts[i];
    }
    // Three seconds of statistics: the management port announced once, then
    // its counters every second.
    EXPECT_EQ(1, std::count(seen.begin(), seen.end(), "2906/643"));
    EXPECT_EQ(3, std::count(seen.begin(), seen.end(), "2908/643"));

    std::vector<DravnFrame> frames = run->messages();
    const DravnItem* system = publishedObject(frames, 2929);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(DravnItem::string(2930, "Y612"), system->items[0]);
    // The serial number is the virtual machine's UUID.
    ASSERT_NE(nullptr, system->find(2934));
    EXPECT_EQ("00010203-0405-0607-0a0b0c0d0e0f", system->find(2934)->text);
    EXPECT_EQ(DravnItem::string(2939, "0MB"), *system->find(2939));
    const DravnItem* platform = publishedObject(frames, 679);
    ASSERT_NE(nullptr, platform);
    EXPECT_EQ(DravnItem::string(4895, "Virtual Appliance"), *platform->find(4895));
    EXPECT_EQ(DravnItem::macItem(682, {0x02, 0x00, 0x5e, 0x00, 0x61, 0x20}), *platform->find(682));
    EXPECT_EQ(DravnItem::ulong(3432, 0), *platform->find(3432));
    const DravnItem* die = publishedObject(frames, 9366);
    ASSERT_NE(nullptr, die);
    EXPECT_EQ(DravnItem::string(9367, "0-0"), die->items[0]);
    EXPECT_EQ(DravnItem::uword(9368, 2), *die->find(9368));

    // The switch-card manager's subscription, publication and their ends.
    std::vector<std::string> calls;
    for (HalSim::DravnControl const& c : run->daemon.controls()) {
        calls.push_back(std::to_string(c.call) + " " + c.name);
    }
    EXPECT_EQ((std::vector<std::string>{"1 Switchboard_Manager", "3 swmgr_publisher", "4 swmgr_publisher",
                                        "2 Switchboard_Manager"}),
              calls);
    // Not a guest of a chassis host: no hypervisor network to tell.
    EXPECT_EQ(1, log.countWith("getHypervisorAdminNetwork fails"));
    EXPECT_EQ(0, log.countWith(":3: ")) << log.text();

    // The demonstration's transcript names every object and item it shows.
    std::string text = run->transcript();
    EXPECT_EQ(std::string::npos, text.find("tag_")) << text;
    EXPECT_NE(std::string::npos, text.find("  platform (679)\n"
                                           "    system_id (680): string \"Y612\"\n"
                                           "    marketing_name (4895): string \"Virtual Appliance\"\n"))
        << text;
}

TEST_F(DravnHostRun, ADaemonThatDiesMidRunLeavesTheCallsFailingCleanly) {
    ASSERT_EQ(0, run->start());
    dravn_publish_system_information(run->sock.fd);
    run->daemon.stop();
    // Without SIGPIPE: each send fails and is logged, each poll fails.
    log.clear();
    run->publish();
    EXPECT_NE(0, dravn_interface_poll());
    run->statistics(2);
    EXPECT_NE(0, dravn_interface_poll());
    EXPECT_LT(0, log.countWith("Error sending platform_info_create"));
    run->stop();
    EXPECT_EQ(-1, run->sock.fd);
}

TEST_F(DravnHostRun, AGarbageFrameFailsThePollAndNothingElse) {
    ASSERT_EQ(0, run->start());
    ASSERT_TRUE(run->daemon.pushRaw(std::vector<uint8_t>(64, 0xA5)));
    EXPECT_NE(0, dravn_interface_poll());
    run->publish();
    run->stop();
}

}  // namespace
