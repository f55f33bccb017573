// -l: the blade's LED states and the blink mode, on a real terminal.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "KelvorKit.h"
#include "tools/kelvor/BladeLeds.h"

namespace {

typedef std::vector<uint8_t> LedBytes;

class KelvorLedsTest : public HalTest::KelvorTest {
protected:
    // Blade 3's simulated PIC: the tests seed its LED states and read back the set commands it
    // received.
    HalSim::SimBladePic& bladePic() { return chassis().blade(3).pic; }
};

TEST_F(KelvorLedsTest, StateLines) {
    struct Row {
        Kelvor::LedState state;
        const char* line;
    };
    // Fields run id, on, colour, flash. Ids 1 to 4 print as Status, Alarm, Primary and Secondary,
    // and colours 1 to 3 as red, green and amber. An on byte of 0 or 5 prints OFF, a flash byte of
    // 1 or 7 adds flashing, and an unknown id or colour prints ?.
    const Row rows[] = {
        {{1, 1, 2, 1}, "blade 3: Status LED is flashing green\n"},
        {{2, 1, 1, 0}, "blade 3: Alarm LED is red\n"},
        {{3, 1, 3, 0}, "blade 3: Primary LED is amber\n"},
        {{4, 0, 3, 1}, "blade 3: Secondary LED is OFF\n"},
        {{4, 5, 0, 0}, "blade 3: Secondary LED is OFF\n"},
        {{0, 1, 4, 7}, "blade 3: ? LED is flashing ?\n"},
        {{5, 1, 2, 0}, "blade 3: ? LED is green\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        HalTest::ProgramResult r = runFunction([&row] {
            Kelvor::print_led_states(3, row.state);
            return 0;
        });
        EXPECT_EQ(row.line, r.out);
    }
}

// The blink on a terminal, ended by either signal: the three LEDs printed,
// then lit amber in turn (a dot each) until the signal, the lit one switched
// off, and all three put back. The Alarm LED is never touched.
TEST_F(KelvorLedsTest, BlinkUntilSignalThenRestore) {
    canBlade(4);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // The Alarm LED, id 2, gets a state the tool must leave alone.
        bladePic().setLed(1, 1, 2, 1);
        bladePic().setLed(2, 1, 1, 1);
        bladePic().setLed(3, 1, 1, 0);
        bladePic().setLed(4, 0, 0, 0);
        // Only set commands issued after this count belong to this run.
        std::size_t before = bladePic().ledSets().size();
        std::unique_ptr<HalTest::PtyRun> run = onPty({"-b", "3", "-l"});
        ASSERT_TRUE(run->waitFor("..."));
        run->signal(sig);
        HalTest::ProgramResult r = run->finish();
        EXPECT_EQ(0, r.status) << r.transcript();
        // The terminal turns each newline into \r\n, and find returning 0 pins this text at the
        // very start of the output; the Alarm LED is not listed.
        EXPECT_EQ(0u, r.out.find("Initial LED states:\r\n"
                                 "blade 3: Status LED is flashing green\r\n"
                                 "blade 3: Primary LED is red\r\n"
                                 "blade 3: Secondary LED is OFF\r\n"
                                 "\r\n"
                                 "blade3: blinking each LED amber (on/off) -- hit <CTRL>-C to exit\r\n..."))
            << r.out;
        EXPECT_EQ("", r.err);
        std::vector<LedBytes> sets = bladePic().ledSets();
        sets.erase(sets.begin(), sets.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_GE(sets.size(), 5u);
        // Sets come as on/off pairs, one per blink, then three restores; for example, 11 sets are
        // four blinks plus the restores, and an odd leftover fails the equality.
        std::size_t blinks = (sets.size() - 3) / 2;
        ASSERT_EQ(sets.size(), blinks * 2 + 3);
        // LEDs 1, 3 and 4 are lit in turn, cycling, each set on amber and then off, with flash 0.
        const uint8_t order[] = {1, 3, 4};
        for (std::size_t i = 0; i < blinks; ++i) {
            uint8_t id = order[i % 3];
            EXPECT_EQ((LedBytes{id, 1, 3, 0}), sets[2 * i]);
            EXPECT_EQ((LedBytes{id, 0, 3, 0}), sets[2 * i + 1]);
        }
        // One dot per blink with nothing else between them, so the distance from the first dot to
        // the restore message counts the blinks.
        std::size_t dots = r.out.find("restoring LEDs\r\n") - r.out.find("...");
        EXPECT_EQ(blinks, dots);
        // The last three sets write back the seeded states of ids 1, 3 and 4 in that order, and id
        // 2 still reads its seeded value.
        EXPECT_EQ((std::vector<LedBytes>{{1, 1, 2, 1}, {3, 1, 1, 0}, {4, 0, 0, 0}}),
                  std::vector<LedBytes>(sets.end() - 3, sets.end()));
        EXPECT_EQ((LedBytes{1, 1, 2, 1}), bladePic().led(1));
        EXPECT_EQ((LedBytes{2, 1, 1, 1}), bladePic().led(2));
        EXPECT_EQ((LedBytes{3, 1, 1, 0}), bladePic().led(3));
    }
}

// With -d each lit LED is read back and printed instead of a dot.
TEST_F(KelvorLedsTest, DebugPrintsEachLitLed) {
    canBlade(4);
    bladePic();
    std::unique_ptr<HalTest::PtyRun> run = onPty({"-b", "3", "-l", "-d"});
    ASSERT_TRUE(run->waitFor("hit <CTRL>-C"));
    // Searching from the banner onward matches only the read-back after blinking began, not the
    // initial list.
    ASSERT_TRUE(run->waitFor("blade 3: Secondary LED is amber\r\n", run->output().find("hit <CTRL>-C")));
    run->signal(SIGINT);
    HalTest::ProgramResult r = run->finish();
    EXPECT_EQ(0, r.status);
    std::size_t start = r.out.find("-- hit <CTRL>-C to exit\r\n");
    ASSERT_NE(std::string::npos, start);
    start += std::string("-- hit <CTRL>-C to exit\r\n").size();
    // The read-back lines start right after the banner, and no dot appears anywhere after it.
    EXPECT_EQ(start, r.out.find("blade 3: Status LED is amber\r\nblade 3: Primary LED is amber\r\n"
                                "blade 3: Secondary LED is amber\r\n"));
    EXPECT_EQ(std::string::npos, r.out.find('.', start));
}

struct LedFailRow {
    const char* what;
    std::function<void(HalSim::SimCanDaemon&, HalSim::SimBladePic&)> fault;
    int status;
    const char* out;
    const char* err;
};

TEST_F(KelvorLedsTest, Failures) {
    const char* initial =
        "Initial LED states:\nblade 3: Status LED is OFF\nblade 3: Primary LED is OFF\n"
        "blade 3: Secondary LED is OFF\n\nblade3: blinking each LED amber (on/off) -- hit <CTRL>-C to exit\n";
    // Wraps a setter of SimCanFaults into a row action that installs a fresh fault set on the
    // daemon and leaves the PIC alone.
    auto faults = [](std::function<void(HalSim::SimCanFaults&)> set) {
        return [set](HalSim::SimCanDaemon& d, HalSim::SimBladePic&) {
            HalSim::SimCanFaults f;
            set(f);
            d.setFaults(f);
        };
    };
    // Only a reply that differs from the set command arrives after the initial states were
    // printed; every other fault stops the run before any output. Frame and length errors exit
    // with 255, the rest with 1.
    const LedFailRow rows[] = {
        {"set answered with other data",
         [](HalSim::SimCanDaemon&, HalSim::SimBladePic& p) { p.setLedReplyDiffers(true); }, 1, initial,
         "unable to set LEDs on this blade. (reply mismatched)\n"},
        {"silence", faults([](HalSim::SimCanFaults& f) { f.silent = true; }), 1, "",
         "failed: CAN reply length:0"},
        {"daemon status", faults([](HalSim::SimCanFaults& f) { f.statusFor[0x53] = 5; }), 1, "",
         "failed: CAN status:5\n"},
        {"error nibble", [](HalSim::SimCanDaemon&, HalSim::SimBladePic& p) { p.setError(4); }, 1, "",
         "blade 3: remote error on led command.\n"},
        {"other command echoed", faults([](HalSim::SimCanFaults& f) { f.otherCommand = true; }), 1, "",
         "blade 3: remote error on led command.\n"},
        {"cut reply", faults([](HalSim::SimCanFaults& f) { f.cutTo = 13; }), 255, "",
         "led command failed: CAN packet frame error"},
        {"data length past the data", faults([](HalSim::SimCanFaults& f) { f.cutTo = 17; }), 255, "",
         "led command failed: CAN packet length error"},
    };
    canBlade(4);
    for (const LedFailRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Every fault is cleared before each row, so only the row's own fault applies.
        can().setFaults(HalSim::SimCanFaults());
        bladePic().setLedReplyDiffers(false);
        bladePic().setError(0);
        row.fault(can(), bladePic());
        // Each row ends on its fault, so no signal is needed to stop the blink.
        HalTest::ProgramResult r = runFunction([] { return Kelvor::blink_leds(3, false); }, true);
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ(row.err, r.err);
    }
}

}  // namespace
