/*
 * Checks the Ulvareth SEEPROM accessor over a LOP command device talking to a simulated daemon.
 * Each getter reads one SEEPROM object from the local or the chassis node and keeps the payload as
 * text up to its first zero byte. Successful reads are cached per object, so getters sharing an
 * object cost one request. Results other than success are never cached. Not-programmed throws at
 * once and logs a warning; other results throw, and critical items first retry up to four times, a
 * second apart on the fake clock. The MAC pool size and the base MAC are derived from raw objects
 * and have their own checks and warnings.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "dev/lop/LopDevErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/UlvarethSeepromDev.h"

namespace {

using Hal::UlvarethSeepromDev;
using LopTest::Bytes;
using LopTest::thrownText;

const uint8_t kLocal = 0xFF;
const uint8_t kChassis = 0x10;

// Payload bytes of the string with no terminating zero added; tests that need a zero put it in
// explicitly.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Each test builds its own accessor over its own LOP command device: the
// process's singletons keep their caches for good.
class BladeSeeprom : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        // The accessor keeps a reference to this command device, so it is built after it and
        // destroyed before it.
        lop.reset(new Hal::MkLopCmdDev<1040>);
        dev.reset(new UlvarethSeepromDev(*lop));
    }
    void TearDown() override {
        // Accessor first: it still refers to the command device reset on the next line.
        dev.reset();
        lop.reset();
    }
    // A zero first field means the transfer succeeded; `result` is the LOP result code the
    // accessor judges, 0 for success.
    void answer(uint16_t obj, uint8_t node, Bytes payload, uint8_t result = 0) {
        daemon.setAnswer(obj, node, 0, {0, result, std::move(payload)});
    }
    // The daemon records a request once it has answered it: waits (bounded)
    // for `n` records of the object, then tells whether there are exactly `n`.
    bool askedTimes(uint16_t obj, uint8_t node, std::size_t n) {
        HalTest::eventually([&] { return daemon.requests(obj, node) >= n; });
        // The exact count catches a request beyond `n`, which the bounded wait alone would accept.
        return daemon.requests(obj, node) == n;
    }
    std::chrono::nanoseconds slept() { return clock.fake().slept(); }
    std::size_t linesWith(Hal::LogLevel level, const std::string& part) {
        std::size_t n = 0;
        for (const auto& l : log.all()) {
            // Counts lines at the level containing `part` anywhere, not only at the start.
            n += l.level == level && l.text.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    HalTest::LogLines log;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<UlvarethSeepromDev> dev;
};

// Getter writing its text into a string; lets one table drive every item of the accessor.
typedef void (UlvarethSeepromDev::*Getter)(std::string&);

TEST_F(BladeSeeprom, EachItemAsksItsObjectOfItsNodeOnceForTheProcess) {
    struct Item {
        const char* name;
        Getter get;
        uint16_t obj;
        uint8_t node;
    } const items[] = {
        {"PlatformId", &UlvarethSeepromDev::getPlatformId, 42, kLocal},
        {"MainboardPart400Level", &UlvarethSeepromDev::getMainboardPart400Level, 43, kLocal},
        {"BladePcaNumber", &UlvarethSeepromDev::getBladePcaNumber, 43, kLocal},
        {"BladeASN", &UlvarethSeepromDev::getBladeASN, 44, kLocal},
        {"MezzPcaNumber", &UlvarethSeepromDev::getMezzPcaNumber, 45, kLocal},
        {"MezzASN", &UlvarethSeepromDev::getMezzASN, 46, kLocal},
        {"FanTrayPcaNumber", &UlvarethSeepromDev::getFanTrayPcaNumber, 47, kChassis},
        {"FanTrayASN", &UlvarethSeepromDev::getFanTrayASN, 48, kChassis},
        {"ChassisPart400Level", &UlvarethSeepromDev::getChassisPart400Level, 104, kChassis},
        {"ChassisASN", &UlvarethSeepromDev::getChassisASN, 105, kChassis},
        {"ChassisId", &UlvarethSeepromDev::getChassisId, 105, kChassis},
        {"BladeMarketingName", &UlvarethSeepromDev::getBladeMarketingName, 107, kLocal},
        {"MainboardASN", &UlvarethSeepromDev::getMainboardASN, 108, kLocal},
        {"BaseMac", &UlvarethSeepromDev::getBaseMac, 113, kChassis},
        {"FanTrayPart400Level", &UlvarethSeepromDev::getFanTrayPart400Level, 118, kChassis},
        {"MainPN", &UlvarethSeepromDev::getMainPN, 125, kLocal},
        {"MezzPN", &UlvarethSeepromDev::getMezzPN, 128, kLocal},
    };
    // The same object of the other node answers too, so a wrong node shows
    // as a wrong text.
    for (const Item& i : items) {
        answer(i.obj, i.node, text("obj" + std::to_string(i.obj)));
        answer(i.obj, i.node == kLocal ? kChassis : kLocal, text("wrong node"));
    }
    // In the second round every item must come from the cache: askedTimes still expects exactly
    // one request per object.
    for (int round = 0; round < 2; ++round) {
        for (const Item& i : items) {
            SCOPED_TRACE(i.name);
            std::string out;
            ((*dev).*i.get)(out);
            EXPECT_EQ("obj" + std::to_string(i.obj), out);
            EXPECT_TRUE(askedTimes(i.obj, i.node, 1u));
        }
    }
    // 17 items but 15 requests: objects 43 and 105 each back two getters, and the cache is keyed
    // by object.
    ASSERT_TRUE(daemonGot(15));
    EXPECT_EQ(15u, daemon.received().size());
    std::string cached;
    EXPECT_TRUE(dev->getCachedSeepromData(105, cached));
    EXPECT_EQ("obj105", cached);
    // A miss returns false and leaves the output string as it was, so it still holds "obj105".
    EXPECT_FALSE(dev->getCachedSeepromData(106, cached));
    EXPECT_EQ("obj105", cached);
}

TEST_F(BladeSeeprom, ValueIsTextUpToTheFirstZeroAndAtMost254Bytes) {
    struct Case {
        const char* name;
        Bytes payload;
        const char* error;  // null: read
        std::string text;
    } const cases[] = {
        {"embedded zero", {'A', 'B', 'C', 0, 'D', 'E', 'F'}, nullptr, "ABC"},
        {"254 bytes", Bytes(254, 'x'), nullptr, std::string(254, 'x')},
        {"255 bytes", Bytes(255, 'x'), "UlvarethSeepromDev: seeprom data exceeds max size", ""},
    };
    // A new object per case (46, then 47, then 48), so a value cached by an earlier case cannot
    // answer.
    uint16_t obj = 46;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(obj, kLocal, c.payload);
        std::vector<unsigned char> raw = {9, 9};
        std::string out = "untouched";
        if (c.error == nullptr) {
            // The raw read returns the payload size and appends one zero byte: 254 bytes in give
            // 255 out, replacing the {9, 9} placeholder.
            EXPECT_EQ(static_cast<int>(c.payload.size()), dev->getSeepromDataFromLop(obj, raw, kLocal, 0));
            Bytes terminated = c.payload;
            terminated.push_back(0);
            EXPECT_EQ(terminated, raw);
            dev->getSeepromObj(obj, out, kLocal, 0);
            EXPECT_EQ(c.text, out);
        } else {
            EXPECT_EQ(c.error, thrownText<Hal::UlvarethSeepromDevErr>(
                                   [&] { dev->getSeepromDataFromLop(obj, raw, kLocal, 0); }));
            // On the 255-byte error the raw buffer keeps its old content, the text output is
            // untouched and nothing is cached.
            EXPECT_EQ((Bytes{9, 9}), raw);
            EXPECT_THROW(dev->getSeepromObj(obj, out, kLocal, 0), Hal::UlvarethSeepromDevErr);
            EXPECT_EQ("untouched", out);
            EXPECT_FALSE(dev->getCachedSeepromData(obj, out));
        }
        ++obj;
    }
}

// A result other than success is never a value: not programmed goes to the
// caller at once; any other result is an error a critical item retries.
TEST_F(BladeSeeprom, LopResultsOtherThanSuccessAreErrorsAndNeverCached) {
    struct Case {
        const char* name;
        Getter get;
        uint16_t obj;
        uint8_t node;
        uint8_t result;
        bool notProgrammed;
        const char* what;
        std::size_t requestsPerCall;
        std::size_t retryLines;
    } const cases[] = {
        {"unprogrammed critical", &UlvarethSeepromDev::getBladeASN, 44, kLocal, 0x13, true,
         "UlvarethSeepromDev: Seeprom object not programmed", 1, 0},
        {"unprogrammed plain", &UlvarethSeepromDev::getMezzPN, 128, kLocal, 0x13, true,
         "UlvarethSeepromDev: Seeprom object not programmed", 1, 0},
        {"failed plain", &UlvarethSeepromDev::getMezzASN, 46, kLocal, 0x2E, false,
         "UlvarethSeepromDev: Object 0x2e not read: LOP result 0x2e", 1, 0},
        {"failed critical", &UlvarethSeepromDev::getBaseMac, 113, kChassis, 0x2E, false,
         "UlvarethSeepromDev: Object 0x71 not read: LOP result 0x2e", 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A payload is present, so any success would show as a value; the result code alone must
        // cause the throw.
        answer(c.obj, c.node, {'1', '2', '3'}, c.result);
        auto before = slept();
        for (std::size_t call = 1; call <= 2; ++call) {
            std::string out = "untouched";
            try {
                ((*dev).*c.get)(out);
                ADD_FAILURE() << "read";
            } catch (const Hal::UlvarethSeepromPgmErr& e) {
                EXPECT_TRUE(c.notProgrammed);
                EXPECT_STREQ(c.what, e.what());
            } catch (const Hal::UlvarethSeepromDevErr& e) {
                EXPECT_FALSE(c.notProgrammed);
                EXPECT_STREQ(c.what, e.what());
            }
            EXPECT_EQ("untouched", out);
            // Failures are not cached, so each call asks again: the critical failure reaches 5
            // then 10 requests, the others 1 then 2.
            EXPECT_TRUE(askedTimes(c.obj, c.node, call * c.requestsPerCall));
        }
        std::string cached;
        EXPECT_FALSE(dev->getCachedSeepromData(c.obj, cached));
        // Four retry lines per critical call, each followed by a one-second fake sleep: 8 lines
        // and 8 seconds over two calls, none for the other cases.
        EXPECT_EQ(2 * c.retryLines, linesWith(Hal::LOG_LVL_ERR, "from SEEPROM, retrying"));
        EXPECT_EQ(std::chrono::seconds(2 * c.retryLines), slept() - before);
        std::ostringstream warning;
        // Object in lower-case hex without padding, as in the error texts: 44 gives 0x2c, 113
        // gives 0x71, 128 gives 0x80.
        warning << "Object 0x" << std::hex << c.obj << " is not programmed in SEEPROM";
        EXPECT_EQ(c.notProgrammed ? 2u : 0u, linesWith(Hal::LOG_LVL_WARNING, warning.str()));
    }
}

TEST_F(BladeSeeprom, CriticalItemIsTriedFiveTimesASecondApart) {
    struct Case {
        unsigned int failures;
        bool read;
    } const cases[] = {{2, true}, {4, true}, {5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        // A fresh accessor per case, so object 105 is not already cached by the case before.
        UlvarethSeepromDev fresh(*lop);
        daemon.clearReceived();
        log.clear();
        answer(105, kChassis, text("CH-0042"));
        // The daemon fails this many of the next requests before it answers normally.
        daemon.failNext(c.failures);
        auto before = slept();
        std::string out;
        if (c.read) {
            fresh.getChassisId(out);
            EXPECT_EQ("CH-0042", out);
            // ChassisASN shares object 105, so it is served from the cache without another
            // request.
            fresh.getChassisASN(out);
            EXPECT_EQ("CH-0042", out);
        } else {
            EXPECT_THROW(fresh.getChassisId(out), Hal::LopDevErr);
            EXPECT_FALSE(fresh.getCachedSeepromData(105, out));
        }
        // Five failures still give only four retry lines: the last failed attempt throws instead
        // of logging.
        std::size_t retries = c.read ? c.failures : 4;
        EXPECT_TRUE(askedTimes(105, kChassis, retries + 1));
        EXPECT_EQ(retries, linesWith(Hal::LOG_LVL_ERR, "Unable to read Chassis Id from SEEPROM, retrying"));
        // The retry lines are the only log output; a successful read logs nothing.
        EXPECT_EQ(retries, log.all().size());
        EXPECT_EQ(std::chrono::seconds(retries), slept() - before);
    }
}

TEST_F(BladeSeeprom, MacPoolSizeIsTwoToThePowerOfTheFirstByte) {
    struct Case {
        const char* name;
        Bytes payload;
        uint8_t result;
        unsigned short size;
        const char* warning;  // null: none
    } const cases[] = {
        {"512", {9, 1}, 0, 512, nullptr},
        {"largest", {15}, 0, 32768, nullptr},
        {"too big", {16}, 0, 0, "MAC address pool size is too big (65536)\n"},
        {"far too big",
         {255},
         0,
         0,
         "MAC address pool size is too big "
         "(57896044618658097711785492504343953926634992332820282019728792003956564819968)\n"},
        {"unprogrammed", {0}, 0x13, 0, "MAC address pool size unavailable\n"},
        {"failed", {4}, 0x2E, 0, "MAC address pool size unavailable\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UlvarethSeepromDev fresh(*lop);
        daemon.clearReceived();
        // {9, 1} gives 2^9 = 512, and its second byte plays no part; 15 gives 32768, the largest
        // size here; 16 would be 65536 and is refused with size 0.
        answer(122, kChassis, c.payload, c.result);
        for (std::size_t call = 1; call <= 2; ++call) {
            // Cleared on each call, so the second call must log its warning again.
            log.clear();
            EXPECT_EQ(c.size, fresh.macPoolSize());
            // Only a usable size is kept.
            EXPECT_TRUE(askedTimes(122, kChassis, c.size != 0 ? 1u : call));
            if (c.warning == nullptr) {
                EXPECT_TRUE(log.all().empty());
            } else {
                ASSERT_FALSE(log.all().empty());
                EXPECT_EQ(Hal::LOG_LVL_WARNING, log.all().back().level);
                EXPECT_EQ(c.warning, log.all().back().text);
            }
        }
    }
}

TEST_F(BladeSeeprom, BaseMacIsTwelveHexDigitsOrSixFFBytes) {
    struct Case {
        const char* text;
        Bytes mac;
    } const cases[] = {
        {"0001a2B3c4d5", {0x00, 0x01, 0xA2, 0xB3, 0xC4, 0xD5}},
        {"0001a2B3c4d", Bytes(6, 0xFF)},
        {"0001a2B3c4d50", Bytes(6, 0xFF)},
        {"0001a2B3c4dg", Bytes(6, 0xFF)},
        {"0x01a2B3c4d5", Bytes(6, 0xFF)},
        {"+1-1a2B3c4d5", Bytes(6, 0xFF)},
    };
    // Exactly twelve hex digits in either case make six bytes. One digit short or over, a non-hex
    // "g", a 0x prefix or a sign each give six 0xFF bytes and one warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UlvarethSeepromDev fresh(*lop);
        log.clear();
        answer(113, kChassis, text(c.text));
        // {1, 2} shows the output is replaced whole, sized to six, not appended to.
        std::vector<unsigned char> mac = {1, 2};
        fresh.getBaseMac(mac);
        EXPECT_EQ(c.mac, mac);
        if (c.mac[0] == 0xFF) {
            ASSERT_EQ(1u, log.all().size());
            EXPECT_EQ(Hal::LOG_LVL_WARNING, log.all()[0].level);
            std::string t = c.text;
            // Matched literally, including the length of the rejected text and the spacing around
            // it.
            EXPECT_EQ(
                "getBaseMac: invalid mac string length  size " + std::to_string(t.size()) + "mac " + t + "\n",
                log.all()[0].text);
        } else {
            EXPECT_TRUE(log.all().empty());
        }
    }
}

// The cache and the pool size are shared by every user of the process's
// accessor; readers on several threads each get the whole text.
TEST_F(BladeSeeprom, ThreadsShareTheCacheSafely) {
    // Four threads, each running twenty rounds over these seven local objects plus the pool size;
    // pool byte 3 gives 2^3 = 8.
    const uint16_t objs[] = {42, 43, 45, 46, 108, 125, 128};
    for (uint16_t o : objs) {
        answer(o, kLocal, text("text of " + std::to_string(o)));
    }
    answer(122, kChassis, {3});
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (uint16_t o : objs) {
                    std::string out;
                    dev->getSeepromObj(o, out, kLocal, 0);
                    wrong[t] += out != "text of " + std::to_string(o) ? 1 : 0;
                }
                wrong[t] += dev->macPoolSize() != 8 ? 1 : 0;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::vector<int>(4, 0), wrong);
    for (uint16_t o : objs) {
        // Threads that miss the cache at the same moment may each send a request, so the bound is
        // one request per thread, not one in total.
        EXPECT_LE(daemon.requests(o, kLocal), wrong.size());
    }
}

}  // namespace
