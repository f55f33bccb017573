// The host's connection to the configuration daemon: who connects how and
// subscribes as whom, the publication, the stop, failed starts, the result
// polls and the statistics timer that runs only inside the host's calls.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "DravnHostFixture.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;

// publisherRuns counts getstats calls on the fake management interface, and advance moves the
// fixture's fake clock.
class DravnConnection : public HalTest::DravnHostFixture {
protected:
    // Switch 1 with one statistics interface, so that a run of the
    // statistics publisher shows as a call of getstats.
    void oneStatsInterface() {
        Hal::Switch sw;
        sw.name = Hal::SW_MGMT;
        Hal::Intfc i;
        i.name = "1.1";
        i.device = "nicmgmt";
        i.owner = Hal::Intfc::OWNER_MGMT_SWITCH;
        sw.intfcs[i.name] = i;
        HalTest::fakeSwitch().switches[Hal::SW_MGMT] = sw;
    }
    int publisherRuns() { return HalTest::fakeMgmtIf().faults.calls("getstats"); }
    void advance(long ms) { clock.advance(std::chrono::milliseconds(ms)); }
};

// The expected behaviour for one client name: whether it connects locally, the name and words of
// its subscribe call, the flag words of its start-publication call, and its publication name.
struct ClientCase {
    const char* name;
    const char* sccp;  // the "hasSccp" attribute, or null for none
    bool local;
    const char* subscription;
    std::vector<uint32_t> words;
    std::vector<uint32_t> flags;
    const char* publisher;
};

// The table shows that gruskd and gruskd2 connect locally and subscribe as Chassis_Manager, while
// grusk, the upper-case GRUSKD and other names connect remotely as Switchboard_Manager. hasSccp
// "true" changes gruskd's second flag word to 0. The publication name is the client name plus
// "_publisher", cut to 31 characters, so the 25-letter name keeps only "_publi".
TEST_F(DravnConnection, EachKindOfClientConnectsSubscribesAndPublishesAsItsOwn) {
    const std::string name25 = "abcdefghijklmnopqrstuvwxy";
    const ClientCase cases[] = {
        {"swmgr",
         nullptr,
         false,
         "Switchboard_Manager",
         {1, 0x48000100, 1, 0},
         {0x820000, 0x4000},
         "swmgr_publisher"},
        {"gruskd",
         "true",
         true,
         "Chassis_Manager",
         {1, 0x08000100, 0x11400821, 0},
         {0x20000, 0},
         "gruskd_publisher"},
        {"gruskd",
         "false",
         true,
         "Chassis_Manager",
         {1, 0x08000100, 0x11400821, 0},
         {0x20000, 0x4000},
         "gruskd_publisher"},
        {"gruskd2",
         nullptr,
         true,
         "Chassis_Manager",
         {1, 0x08000100, 0x11400821, 0},
         {0x20000, 0x4000},
         "gruskd2_publisher"},
        {"grusk",
         "true",
         false,
         "Switchboard_Manager",
         {1, 0x48000100, 1, 0},
         {0x820000, 0x4000},
         "grusk_publisher"},
        {"GRUSKD",
         nullptr,
         false,
         "Switchboard_Manager",
         {1, 0x48000100, 1, 0},
         {0x820000, 0x4000},
         "GRUSKD_publisher"},
        {name25.c_str(),
         nullptr,
         false,
         "Switchboard_Manager",
         {1, 0x48000100, 1, 0},
         {0x820000, 0x4000},
         "abcdefghijklmnopqrstuvwxy_publi"},
    };
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.name + std::string(c.sccp != nullptr ? c.sccp : ""));
        HalTest::fakeAttrs().attrs.clear();
        if (c.sccp != nullptr) {
            HalTest::fakeAttrs().attrs["hasSccp"] = c.sccp;
        }
        // Both flags are preset; a good publishStart must clear the pending flag and set the
        // publisher flag, leaving the result-poll flag as it was.
        HalState::stateflags_ = HalDravn::kStateNoResultPoll | HalDravn::kStatePublisherPending;
        daemon.clearReceived();
        log.clear();

        ASSERT_EQ(0, start(c.name));
        EXPECT_EQ(&sock, dravn_sock);
        EXPECT_EQ(c.local ? 1 : 0, sock.local);
        if (!c.local) {
            // 16 bytes is the size of an IPv4 socket address.
            EXPECT_EQ(16, sock.addr_len);
        }
        EXPECT_STREQ(c.publisher, publisher_str);
        ASSERT_EQ(0, publishStart());
        EXPECT_EQ(HalDravn::kStateNoResultPoll | HalDravn::kStatePublisher, HalState::stateflags_);
        EXPECT_EQ((std::vector<std::string>{"012a0006:6: Registered " + std::string(c.publisher) +
                                            " as a publisher with DRAVN"}),
                  logLines());
        std::vector<HalSim::DravnFrame> sent = hostMessages();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(
            (DravnItems{DravnItem::structure(5917, {DravnItem::string(5918, "%" + std::string(c.name))})}),
            sent[0].items);

        // The stop closes the socket, resets fd to -1 and clears dravn_sock. The daemon notices
        // the close asynchronously, hence the wait, and then holds exactly four control calls in
        // order.
        stop();
        EXPECT_EQ(-1, sock.fd);
        EXPECT_EQ(nullptr, dravn_sock);
        EXPECT_TRUE(HalTest::eventually([&] { return daemon.openConnections() == 0; }));
        std::vector<HalSim::DravnControl> calls = daemon.controls();
        ASSERT_EQ(4u, calls.size());
        EXPECT_EQ(DRAVN_CALL_SUBSCRIBE, calls[0].call);
        EXPECT_EQ(c.subscription, calls[0].name);
        EXPECT_EQ(c.words, calls[0].words);
        EXPECT_EQ(DRAVN_CALL_START_PUBLICATION, calls[1].call);
        EXPECT_EQ(c.publisher, calls[1].name);
        EXPECT_EQ(c.flags, calls[1].words);
        EXPECT_EQ(DRAVN_CALL_STOP_PUBLICATION, calls[2].call);
        EXPECT_EQ(c.publisher, calls[2].name);
        EXPECT_EQ(DRAVN_CALL_UNSUBSCRIBE, calls[3].call);
        EXPECT_EQ(c.subscription, calls[3].name);
    }
}

// A refused subscribe makes start return 1 and log, but the connection stays open.
TEST_F(DravnConnection, RefusalsOfTheDaemonAreLoggedAndTheStopStillCleansUp) {
    daemon.setControlStatus(DRAVN_CALL_SUBSCRIBE, 7);
    EXPECT_EQ(1, start("swmgr"));
    EXPECT_EQ((std::vector<std::string>{"012a0002:2: DRAVN subscribe by swmgr failed"}), logLines());
    EXPECT_GE(sock.fd, 0);
    EXPECT_EQ(1u, daemon.openConnections());

    log.clear();
    daemon.setControlStatus(DRAVN_CALL_START_PUBLICATION, 9);
    daemon.setControlStatus(DRAVN_CALL_STOP_PUBLICATION, 9);
    daemon.setControlStatus(DRAVN_CALL_UNSUBSCRIBE, 9);
    HalState::stateflags_ |= HalDravn::kStatePublisherPending;
    // publishStart returns the daemon's status and leaves the pending flag set.
    EXPECT_EQ(9, publishStart());
    EXPECT_NE(0u, HalState::stateflags_ & HalDravn::kStatePublisherPending);
    stop();
    // The failed start formed no publication name.
    EXPECT_EQ((std::vector<std::string>{"012a0002:2: DRAVN publisher () failed",
                                        "012a0003:3: DRAVN stopPublication failed",
                                        "012a0003:3: DRAVN Unsubscribing failed"}),
              logLines());
    EXPECT_EQ(-1, sock.fd);
    EXPECT_TRUE(HalTest::eventually([&] { return daemon.openConnections() == 0; }));
}

// With the daemon stopped, start returns 1 and sets fd to -1 even over a stale 5, without logging.
// A stopped connection then runs no statistics over 2 seconds.
TEST_F(DravnConnection, AStartThatCannotConnectLeavesNoDescriptorBehind) {
    oneStatsInterface();
    daemon.stop();
    for (const char* client : {"swmgr", "gruskd"}) {
        SCOPED_TRACE(client);
        log.clear();
        sock.fd = 5;  // whatever the record held before
        EXPECT_EQ(1, start(client));
        EXPECT_EQ(-1, sock.fd);
        EXPECT_TRUE(logLines().empty());
        // With nothing open the stop has only the timer to disarm.
        stop();
        advance(2000);
        dravn_if_stats_update();
        EXPECT_EQ(0, publisherRuns());
        EXPECT_TRUE(logLines().empty());
    }
}

// The statistics timer fires after 1000 ms: at 999 ms nothing runs, at 1000 ms one run, and an
// immediate repeat runs nothing. Time passing between calls triggers nothing by itself, and a late
// call runs the publisher only once.
TEST_F(DravnConnection, TheStatisticsTimerRunsOnlyInsideTheHostsUpdatesWhileConnected) {
    oneStatsInterface();
    ASSERT_EQ(0, start("swmgr"));
    advance(999);
    dravn_if_stats_update();
    EXPECT_EQ(0, publisherRuns());
    advance(1);
    dravn_if_stats_update();
    EXPECT_EQ(1, publisherRuns());
    dravn_if_stats_update();
    EXPECT_EQ(1, publisherRuns());

    // Three seconds without a call run nothing; the next call runs the
    // publisher once, and the one after waits its second.
    advance(3000);
    EXPECT_EQ(1, publisherRuns());
    dravn_if_stats_update();
    EXPECT_EQ(2, publisherRuns());
    // The next period counts from the run at the call above, not from when the timer was due.
    advance(999);
    dravn_if_stats_update();
    EXPECT_EQ(2, publisherRuns());
    advance(1);
    dravn_if_stats_update();
    EXPECT_EQ(3, publisherRuns());

    stop();
    advance(5000);
    dravn_if_stats_update();
    EXPECT_EQ(3, publisherRuns());

    // The chassis manager has no timer; a new start of a remote client arms
    // it again.
    ASSERT_EQ(0, start("gruskd"));
    advance(5000);
    dravn_if_stats_update();
    EXPECT_EQ(3, publisherRuns());
    stop();
    ASSERT_EQ(0, start("swmgr"));
    advance(1000);
    dravn_if_stats_update();
    EXPECT_EQ(4, publisherRuns());
}

TEST_F(DravnConnection, ResultPollsReadTheDaemonsAnswerUnlessTheHostSuppressesThem) {
    // The daemon answers the user name with its phase; reading it logs the
    // phase's notice.
    daemon.setResponder([](const HalSim::DravnFrame& f) -> std::optional<DravnItems> {
        if (f.op(kUserNameOp) == nullptr) {
            return DravnItems();
        }
        return DravnItems{
            DravnItem::structure(2920, {DravnItem::structure(3095, {DravnItem::ulong(3096, 0)})})};
    });
    const std::string notice = "012a0005:5: Start platform publishing (dravn phase = 0)";

    // Suppressed: the answer waits for the host's own poll.
    ASSERT_EQ(0, start("gruskd"));
    dravn_interface_result_poll(0);
    HalState::stateflags_ &= ~HalDravn::kStateNoResultPoll;
    // Even with the flag cleared, this call logs nothing; the notice appears only at
    // dravn_interface_poll, which returns 0.
    dravn_interface_result_poll(1);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(0, dravn_interface_poll());
    EXPECT_EQ((std::vector<std::string>{notice}), logLines());
    stop();

    // Not suppressed: the start reads it (the poll after the subscription
    // waits its time on the clock first).
    HalState::stateflags_ = 0;
    log.clear();
    // The clock keeps moving while start runs, so the wait after the subscription can end.
    EXPECT_EQ(0, HalTest::runMovingClock(clock, [this] { return start("gruskd"); }));
    EXPECT_EQ((std::vector<std::string>{notice}), logLines());
}

// Without a connection, poll returns non-zero, the result poll and statistics update do nothing,
// start and publish_start with a null argument fail, and stop with a null socket leaves dravn_sock
// null.
TEST_F(DravnConnection, WithoutAConnectionEveryCallFailsOrDoesNothing) {
    HalState::stateflags_ = 0;
    EXPECT_NE(0, dravn_interface_poll());
    dravn_interface_result_poll(0);
    dravn_if_stats_update();
    EXPECT_EQ(1, dravn_interface_start(nullptr, &sock));
    char name[] = "swmgr";
    EXPECT_EQ(1, dravn_interface_start(name, nullptr));
    EXPECT_NE(0, dravn_publish_start(nullptr));
    dravn_interface_stop(name, nullptr);
    EXPECT_EQ(nullptr, dravn_sock);

    HalState::stateflags_ = HalDravn::kStateNoResultPoll;
    ASSERT_EQ(0, start("swmgr"));
    stop();
    // After a full start and stop, poll fails again, just as before the first start.
    EXPECT_NE(0, dravn_interface_poll());
}

}  // namespace
