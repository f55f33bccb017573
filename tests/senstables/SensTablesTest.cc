// Every platform's sensor tables: names, limits and rail constants.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "svc/sensor/board/CaldrixSensSvc.h"
#include "svc/sensor/board/KivranoSensSvc.h"
#include "svc/sensor/SensTables.h"

namespace {

// Returns false for a null or empty string, and otherwise true only when every character passes
// isprint in the current C locale; the cast to unsigned char keeps negative char values out of
// isprint.
bool printable(char const* s) {
    if (s == nullptr || *s == '\0') {
        return false;
    }
    for (; *s != '\0'; ++s) {
        if (!std::isprint(static_cast<unsigned char>(*s))) {
            return false;
        }
    }
    return true;
}

TEST(SensTables, TemperatureLimits) {
    for (auto const& t : Hal::sensLimitTbls()) {
        SCOPED_TRACE(t.platform);
        // The declared temperature count must equal the number of rows, so a row added or removed
        // without updating numtmp fails here.
        EXPECT_EQ(static_cast<size_t>(t.numtmp), t.rows.size());
        std::set<std::string> names;
        for (auto const& r : t.rows) {
            EXPECT_TRUE(printable(r.location));
            // insert's second member is false on a repeated location, so a duplicate name within
            // one table fails while the same name in two tables passes.
            EXPECT_TRUE(names.insert(r.location).second) << r.location;
            // Equal low and high limits pass; only a low limit above the high one fails.
            EXPECT_LE(r.lo_limit, r.hi_limit) << r.location;
        }
    }
}

// The Caldrix limits name, entry by entry, the sensor the shared
// implementation reads there.
TEST(SensTables, CaldrixLimitsFollowTheMonitorsEntries) {
    for (auto const& t : Hal::sensLimitTbls()) {
        std::string p = t.platform;
        if (p != "K586" && p != "K651" && p != "K916") {
            continue;
        }
        SCOPED_TRACE(p);
        // Stops the test before the loop indexes kTemps past its end; a table may be shorter than
        // kTemps, so its rows only need to match a prefix of it.
        ASSERT_LE(t.rows.size(), Hal::CaldrixSensImpl::kTempCount);
        for (size_t i = 0; i < t.rows.size(); ++i) {
            EXPECT_STREQ(Hal::CaldrixSensImpl::kTemps[i].location, t.rows[i].location);
        }
    }
}

// The same for the Kivrano limits against the Kivrano entries.
TEST(SensTables, KivranoLimitsFollowTheImplementationsEntries) {
    // Counts the platforms that matched, so that a renamed or dropped platform makes the final
    // check fail instead of the loop silently checking nothing.
    size_t seen = 0;
    for (auto const& t : Hal::sensLimitTbls()) {
        std::string p = t.platform;
        if (p != "M637" && p != "M363" && p != "M728") {
            continue;
        }
        SCOPED_TRACE(p);
        ++seen;
        ASSERT_LE(t.rows.size(), Hal::KivranoSensImpl::kTempCount);
        for (size_t i = 0; i < t.rows.size(); ++i) {
            EXPECT_STREQ(Hal::KivranoSensImpl::kTemps[i].location, t.rows[i].location);
        }
        auto const* row = Hal::KivranoSensImpl::platform(t.platform);
        // Guards the dereference below; a platform with limits but no row in the implementation
        // fails here.
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(row->numtmp, t.numtmp);
    }
    EXPECT_EQ(3u, seen);
}

// A blade's temperature table once its service has named it: keys from 0
// without a gap, names unique, each trip temperature between the first
// limit and a third one that is set.
TEST(SensTables, BladeNameTables) {
    for (auto const& t : Hal::sensNameTbls()) {
        SCOPED_TRACE(t.service);
        int expected = 0;
        std::set<std::string> names;
        for (auto const& kv : t.temps) {
            // Keys must run 0, 1, 2 and so on in the order t.temps yields them; keys 0, 1, 3 fail
            // at the third entry, where 2 is expected.
            EXPECT_EQ(expected++, kv.first);
            auto const& r = kv.second;
            SCOPED_TRACE(r.name);
            EXPECT_TRUE(printable(r.name.c_str()));
            EXPECT_TRUE(names.insert(r.name).second);
            EXPECT_LE(r.warn_temp, r.trip_temp);
            // A crit_temp of 0 means no third limit is set, and only then is the trip-to-crit
            // ordering skipped.
            if (r.crit_temp != 0) {
                EXPECT_LE(r.trip_temp, r.crit_temp);
            }
            // chassis is nonzero exactly when the sensor is a fan tray or an annunciator, and zero
            // for every other type.
            EXPECT_EQ(r.chassis != 0,
                      r.type == Hal::K657TempSvc::FAN_TRAY || r.type == Hal::K657TempSvc::ANNUNCIATOR);
        }
    }
}

TEST(SensTables, RailsLieTenPerCentAroundTheirNominal) {
    for (auto const& t : Hal::sensRailTbls()) {
        SCOPED_TRACE(t.platform);
        // ASSERT rather than EXPECT: an empty rail table stops this table's checks.
        ASSERT_GT(t.count, 0u);
        std::set<std::string> names;
        std::set<int> inputs;
        std::set<std::pair<int, int>> regs;
        for (size_t i = 0; i < t.count; ++i) {
            auto const& r = t.rows[i];
            SCOPED_TRACE(r.name);
            EXPECT_TRUE(printable(r.name));
            EXPECT_TRUE(names.insert(r.name).second);
            EXPECT_TRUE(inputs.insert(r.input).second);
            // The bank and register pair must be unique within a table, even when each number
            // repeats on its own.
            EXPECT_TRUE(regs.insert({r.bank, r.reg}).second);
            EXPECT_GT(r.nominal_raw, 0);
            // The raw nominal must be a nonzero value that fits in one byte.
            EXPECT_LE(r.nominal_raw, 255);
            EXPECT_GT(r.nominal, 0);
            // The limits must sit exactly 10 per cent either side of the nominal after conversion
            // to int; a nominal of 3300 needs lo_limit 2970 and hi_limit 3630.
            EXPECT_EQ(r.nominal * 9, static_cast<int>(r.lo_limit) * 10);
            EXPECT_EQ(r.nominal * 11, static_cast<int>(r.hi_limit) * 10);
            // VTT_DDR is the highest input number accepted.
            EXPECT_LE(r.input, Hal::PwBaseSensSvc::VTT_DDR);
        }
    }
}

// Each super-I/O board serves the counts its service passes, and its
// records stay within what the monitor offers: two CPUs, one temperature,
// two supplies.
TEST(SensTables, SuperIoBoardsServeTheirServicesCounts) {
    std::set<std::string> words;
    for (auto const& t : Hal::sensSuperIoTbls()) {
        SCOPED_TRACE(t.platform);
        Hal::SuperIoBoard const& b = *t.board;
        EXPECT_TRUE(printable(b.word));
        // The word is unique across all super-I/O boards, not only within one platform.
        EXPECT_TRUE(words.insert(b.word).second);
        EXPECT_LE(t.numfan, b.fanLimit);
        EXPECT_LE(t.numcpu, b.cpuLimit);
        EXPECT_EQ(1, t.numtmp);
        EXPECT_EQ(2, t.numpwr);
        EXPECT_LE(b.cpus, 2);
        EXPECT_LE(b.cpus, b.cpuLimit);
        // The fan rule caps fanLimit: kTwoFans allows 2, kOneFan allows 1, and any other rule
        // allows 0.
        EXPECT_LE(b.fanLimit, b.fanRule == Hal::SuperIoBoard::kTwoFans  ? 2
                              : b.fanRule == Hal::SuperIoBoard::kOneFan ? 1
                                                                        : 0);
    }
}

// Each server board's record stays within its monitors: steps and registers
// on a monitor the board has, banks the chips offer, readiness tests that can
// pass, and one monitor where a reading holds the locks.
TEST(SensTables, ServerBoardsStayWithinTheirMonitors) {
    std::set<std::string> words;
    // A register must name a device index below devices(), and either carry kNoBank or a bank
    // below 16.
    auto onBoard = [](Hal::HostBoard const& b, Hal::HostReg const& r) {
        EXPECT_LT(r.dev, b.devices());
        EXPECT_TRUE(r.bank == Hal::HostReg::kNoBank || r.bank < 16) << int(r.bank);
    };
    for (auto const& t : Hal::sensHostTbls()) {
        Hal::HostBoard const& b = *t.board;
        SCOPED_TRACE(b.word);
        EXPECT_TRUE(printable(t.platforms));
        EXPECT_TRUE(printable(b.word));
        EXPECT_TRUE(words.insert(b.word).second);
        for (size_t i = 0; i < b.devices(); ++i) {
            EXPECT_GE(b.addrs[i], 0x03);
            EXPECT_LE(b.addrs[i], 0x77);
        }
        EXPECT_NE(b.addrs[0], b.addrs[1]);
        // A step list's pointer is null exactly when its count is zero, in either direction.
        EXPECT_EQ(b.setUp == nullptr, b.setUpCount == 0);
        EXPECT_EQ(b.prepare == nullptr, b.prepareCount == 0);
        for (size_t i = 0; i < b.setUpCount; ++i) {
            EXPECT_LT(b.setUp[i].dev, b.devices()) << i;
        }
        for (size_t i = 0; i < b.prepareCount; ++i) {
            EXPECT_LT(b.prepare[i].dev, b.devices()) << i;
            // Prepare steps may not pause; setUp steps are not checked for this.
            EXPECT_NE(Hal::HostStep::kPause, b.prepare[i].kind) << i;
        }
        // readyValue may have no bits outside readyMask, or a masked comparison could never match;
        // mask 0x0C with value 0x04 passes, while value 0x01 fails.
        EXPECT_EQ(0, b.readyValue & ~b.readyMask);
        // A readyMask of 0 means there is no readiness test, so the ready register is only checked
        // when the mask is set.
        if (b.readyMask != 0) {
            onBoard(b, b.ready);
        }
        EXPECT_GE(b.cpuCount, 1u);
        EXPECT_LE(b.cpuCount, 2u);
        for (size_t i = 0; i < b.cpuCount; ++i) {
            onBoard(b, b.cpus[i].count);
            onBoard(b, b.cpus[i].temp);
        }
        if (b.hasBoardTemp) {
            onBoard(b, b.boardTemp);
        }
        if (b.cpuLocked || b.tempLocked) {
            // Locking during a reading is only allowed on a board with a single monitor device.
            EXPECT_EQ(1u, b.devices());
        }
        // A zero numerator means there is no fan conversion; any other numerator needs a positive
        // multiplier.
        EXPECT_TRUE(b.fan.numerator == 0 || b.fan.multiplier > 0);
    }
}

}  // namespace
