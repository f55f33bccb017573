/*
 * Checks LopCpldHlprs on the simulated daemon. getCpldInfo turns the helper's register table into
 * rows of name, offset and value, and logEventFromCpldReg reads one register, logs a line for each
 * recognised bit and can write bits back. The fixture builds the helper over the base fixture's
 * LOP device. Register contents and failures are set through HalSim helpers, and cpldSets reports
 * the writes the daemon received.
 */
#include <gtest/gtest.h>

#include "LopSensFixture.h"
#include "svc/sensor/lop/LopCpldHlprs.h"

namespace {

using namespace LopSensTest;

class Cpld : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        cpld.reset(new Hal::LopCpldHlprs(*lop));
    }
    void TearDown() override {
        cpld.reset();
        Fixture::TearDown();
    }
    std::unique_ptr<Hal::LopCpldHlprs> cpld;
};

TEST_F(Cpld, RegisterRowsInTableOrder) {
    for (const Hal::LopCpldStat& r : cpld->registers()) {
        // Offset XOR 0x5A gives each register a distinct value, so a row paired with the wrong
        // register shows up.
        HalSim::setCpldRegister(daemon, r.offset, static_cast<uint8_t>(r.offset ^ 0x5A));
    }
    std::vector<Hal::LopCpldStat> rows;
    cpld->getCpldInfo(rows);
    ASSERT_EQ(47u, rows.size());
    EXPECT_EQ(0x00, rows.front().offset);
    EXPECT_STREQ("VERSION", rows.front().regname);
    EXPECT_EQ(0x68, rows.back().offset);
    EXPECT_STREQ("FAN_TACH", rows.back().regname);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].offset ^ 0x5A, rows[i].val);
        if (i > 0) {
            EXPECT_LT(rows[i - 1].offset, rows[i].offset);
        }
    }
    // getCpldInfo appends to rows, so a second call without clearing doubles 47 rows to 94.
    cpld->getCpldInfo(rows);
    EXPECT_EQ(94u, rows.size());

    // A failed read, by the daemon or by the LOP's result, leaves its row out.
    for (auto answer : {HalSim::codedFailure(0x13), HalSim::SimLopAnswer{0, 5, {9}}}) {
        // Register 0x14 is answered by object 14 with the offset as sub-object. The first answer
        // fails in the daemon, and the second carries a nonzero LOP result.
        daemon.setAnswer(14, kOwn, 0x14, answer);
        log.clear();
        rows.clear();
        cpld->getCpldInfo(rows);
        // Only the failing row is dropped; the other 46 are still returned.
        EXPECT_EQ(46u, rows.size());
        auto warnings = log.with(Hal::LOG_LVL_WARNING, "getLopCpldInfo read CPLD register 0x14 error: ");
        ASSERT_EQ(1u, warnings.size());
        // The warning must carry text after the prefix, which is the failure's own description.
        EXPECT_GT(warnings[0].size(), std::string("getLopCpldInfo read CPLD register 0x14 error: ").size());
    }
}

TEST_F(Cpld, EventsAreLoggedAndWrittenBack) {
    const struct {
        uint8_t reg;
        uint8_t value;
        bool writeBack;
        std::vector<std::pair<Hal::LogLevel, std::string>> lines;
        std::vector<LopBytes> sets;
    } cases[] = {
        {0x14,
         0x09,
         true,
         {{Hal::LOG_LVL_NOTICE, "Host CPU subsystem reset caused by reset pushbutton"},
          {Hal::LOG_LVL_NOTICE, "Host CPU subsystem reset caused by Host"}},
         {{0x02, 0x0E, 0x00, 0x14, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09}}},
        {0x14,
         0x28,
         true,
         {{Hal::LOG_LVL_NOTICE, "Host CPU subsystem reset caused by Host"}},
         {{0x02, 0x0E, 0x00, 0x14, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08}}},
        {0x20, 0xFF, true, {}, {}},
        {0x06,
         0xFF,
         false,
         {{Hal::LOG_LVL_NOTICE, "CPLD indicates prior LOP reset"},
          {Hal::LOG_LVL_NOTICE, "CPLD indicates prior Host CPU subsystem reset"},
          {Hal::LOG_LVL_NOTICE, "CPLD indicates prior System error"},
          {Hal::LOG_LVL_NOTICE, "CPLD indicates prior Host CPU subsystem power-off"},
          {Hal::LOG_LVL_NOTICE, "CPLD indicates prior power-up or standby power well fault"}},
         {}},
        {0x1A,
         0x03,
         false,
         {{Hal::LOG_LVL_NOTICE, "Host CPU subsystem power-off caused by power button"},
          {Hal::LOG_LVL_WARNING, "Host CPU subsystem power-off event caused by Super IO"}},
         {}},
    };
    // For register 0x14, the write-back holds only the bits that produced a line: 0x28 logs the
    // Host line and writes 0x08, leaving 0x20 alone. Register 0x20 with every bit set logs and
    // writes nothing.
    for (const auto& c : cases) {
        HalSim::setCpldRegister(daemon, c.reg, c.value);
        daemon.clearReceived();
        log.clear();
        cpld->logEventFromCpldReg(c.reg, c.writeBack);
        std::vector<std::pair<Hal::LogLevel, std::string>> lines;
        for (const auto& l : log.all()) {
            EXPECT_EQ("", l.source);
            // The last character of each line is dropped before comparison.
            lines.emplace_back(l.level, l.text.substr(0, l.text.size() - 1));
        }
        EXPECT_EQ(c.lines, lines) << std::hex << int(c.reg);
        EXPECT_EQ(c.sets, HalSim::cpldSets(daemon)) << std::hex << int(c.reg);
    }
}

TEST_F(Cpld, FailedReadsAndWritesAreLogged) {
    // The third argument makes reads of 0x14 fail with LOP result 0x21, so no event is logged and
    // nothing is written back.
    HalSim::setCpldRegister(daemon, 0x14, 0x09, 0x21);
    cpld->logEventFromCpldReg(0x14, true);
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_WARNING, "logEventFromCpldReg error: ").size());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_NOTICE).empty());
    EXPECT_TRUE(HalSim::cpldSets(daemon).empty());
    EXPECT_THROW(cpld->getCpldReg(0x14), Hal::LopDevErr);

    // The read works, the write-back is refused by the LOP.
    daemon.setAnswer(14, kOwn, 0x10, {0, 0, {0x04}});
    log.clear();
    daemon.queueAnswer(14, kOwn, 0x10, {0, 0, {0x04}});
    daemon.queueAnswer(14, kOwn, 0x10, {0, 0x21, {0x00}});
    // The read succeeds and logs the event; the write-back is still sent and recorded, and its
    // refusal adds one warning.
    cpld->logEventFromCpldReg(0x10, true);
    EXPECT_EQ(std::vector<std::string>{"LOP reset caused by Lop itself"}, log.with(Hal::LOG_LVL_NOTICE));
    EXPECT_EQ(1u, HalSim::cpldSets(daemon).size());
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_WARNING, "logEventFromCpldReg error: ").size());
    EXPECT_EQ(0x04, cpld->getCpldReg(0x10));
}

}  // namespace
