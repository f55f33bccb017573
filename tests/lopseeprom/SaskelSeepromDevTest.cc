/*
 * Drives SaskelSeepromDev against the simulated LOP daemon from the shared fixture, checking both
 * what each call returns and which SEEPROM objects it asks the daemon for. SetUp registers the
 * simulated SEEPROM objects and builds a command device with the SEEPROM device on top of it.
 * freshDev gives each table case a device with empty caches and a cleared request log, and asked
 * turns that log into object numbers. The cases cover object mapping, caching, size limits, power
 * supply text decoding, the MAC pool exponent, error texts, retries timed on the fake clock, base
 * MAC parsing and daemon socket errors.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "SimSaskelSeeprom.h"
#include "dev/lop/SaskelSeepromDev.h"

namespace {

using LopTest::Bytes;
using LopTest::thrownText;

// Node number that every request must carry in byte 12, and under which every simulated answer is
// registered.
const uint8_t kOwnLop = 0xff;

class SaskelSeeprom : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        // The objects are registered before any device exists, so the first read already finds an
        // answer.
        HalSim::addSaskelSeepromObjects(daemon);
        lop.reset(new Hal::MkLopCmdDev<1040>());
        dev.reset(new Hal::SaskelSeepromDev(*lop));
    }
    void TearDown() override {
        // The device holds a reference to *lop, so it is destroyed first.
        dev.reset();
        lop.reset();
    }

    // The objects asked for so far, once the daemon has recorded `n`.
    std::vector<uint16_t> asked(std::size_t n) {
        // A shortfall fails the test here, but the objects received so far are still returned, so
        // the comparison that follows shows what was asked.
        EXPECT_TRUE(daemonGot(n));
        std::vector<uint16_t> objs;
        for (const HalSim::SimLopDatagram& d : daemon.received()) {
            EXPECT_EQ(kOwnLop, d.bytes.at(12));  // node
            EXPECT_EQ(0, d.bytes.at(11));        // sub-object
            // The object number is little-endian in bytes 9 and 10; bytes 0x69, 0x00 give 105.
            objs.push_back(static_cast<uint16_t>(d.bytes.at(9) | (d.bytes.at(10) << 8)));
        }
        return objs;
    }

    // A device of its own, with empty caches.
    std::unique_ptr<Hal::SaskelSeepromDev> freshDev() {
        // Clearing before the new device exists means asked(n) counts only the requests this
        // device makes.
        daemon.clearReceived();
        return std::unique_ptr<Hal::SaskelSeepromDev>(new Hal::SaskelSeepromDev(*lop));
    }

    std::size_t linesWith(Hal::LogLevel level, const std::string& part) const {
        std::size_t n = 0;
        for (const auto& l : log.all()) {
            // The bool adds 0 or 1, so only lines at exactly this level that contain part are
            // counted.
            n += l.level == level && l.text.find(part) != std::string::npos;
        }
        return n;
    }

    HalTest::LogLines log;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::SaskelSeepromDev> dev;
};

TEST_F(SaskelSeeprom, EveryAccessorReadsItsObjectOnTheOwnLop) {
    typedef Hal::SaskelSeepromDev D;
    using std::placeholders::_1;
    // get takes the device and the output text for every accessor, so plain member pointers and
    // std::bind wrappers carrying a power supply index fit one table. For getPsuMfgName, indices
    // 0, 2 and 3 all land on object 259, while index 1 reads 250.
    struct Case {
        std::function<void(D&, std::string&)> get;
        uint16_t obj;
        const char* text;
    } cases[] = {
        {&D::getMezzPcaNumber, 45, "PCA-MZ-4410"},
        {&D::getMezzASN, 46, "MZ0A21117"},
        {&D::getFanTrayPcaNumber, 47, "PCA-FT-2203"},
        {&D::getFanTrayASN, 48, "FT0B33812"},
        {&D::getChassisPart400Level, 104, "400-0217-03"},
        {&D::getChassisASN, 105, "CH1C40021"},
        {&D::getChassisId, 105, "CH1C40021"},
        {&D::getMainboardASN, 108, "MB2D77310"},
        {&D::getMainPN, 109, "200-0451-07"},
        {static_cast<void (D::*)(std::string&)>(&D::getBaseMac), 113, "00a0c9112233"},
        {&D::getFanTrayPart400Level, 118, "400-0188-02"},
        {&D::getMainboardPart400Level, 125, "400-0301-11"},
        {&D::getMezzPN, 128, "200-0512-01"},
        {std::bind(&D::getPsuModelNumber, std::placeholders::_1, std::placeholders::_2, 1), 244, "PWS-1K1"},
        {std::bind(&D::getPsuModelNumber, std::placeholders::_1, std::placeholders::_2, 2), 252, "PWS-1K2"},
        {std::bind(&D::getPsuSerialNumber, std::placeholders::_1, std::placeholders::_2, 1), 245, "P1S00417"},
        {std::bind(&D::getPsuSerialNumber, std::placeholders::_1, std::placeholders::_2, 3), 253, "P2S00932"},
        {std::bind(&D::getPsuRev, std::placeholders::_1, std::placeholders::_2, 1), 246, "A2"},
        {std::bind(&D::getPsuRev, std::placeholders::_1, std::placeholders::_2, 0), 254, "B1"},
        {std::bind(&D::getPsuMfgName, std::placeholders::_1, std::placeholders::_2, 1), 250, "Wrenfield"},
        {std::bind(&D::getPsuMfgName, std::placeholders::_1, std::placeholders::_2, 0), 259, "Castermoor"},
        {std::bind(&D::getPsuMfgName, std::placeholders::_1, std::placeholders::_2, 2), 259, "Castermoor"},
        {std::bind(&D::getPsuMfgName, std::placeholders::_1, std::placeholders::_2, 3), 259, "Castermoor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj);
        // A fresh device per case keeps a value cached by an earlier case from hiding the request.
        auto d = freshDev();
        // Starting from "old" shows that the accessor overwrites the text rather than appending to
        // it or leaving it.
        std::string text = "old";
        c.get(*d, text);
        EXPECT_EQ(c.text, text);
        // Exactly one request, for the listed object, proves the mapping and shows that no
        // accessor reads a second object.
        EXPECT_EQ(std::vector<uint16_t>{c.obj}, asked(1));
    }
}

TEST_F(SaskelSeeprom, CachedAndCriticalItemsShareOneReadPowerSuppliesAreReadEveryTime) {
    std::string text;
    // Nothing is cached before the first read, so the lookup fails and leaves text alone.
    EXPECT_FALSE(dev->getCachedSeepromData(105, text));
    std::string asn, id;
    dev->getChassisASN(asn);
    dev->getChassisId(id);
    // The second ASN call and the Chassis Id call are both served from the object 105 cache that
    // the first call filled.
    dev->getChassisASN(asn);
    EXPECT_EQ("CH1C40021", id);
    EXPECT_EQ(id, asn);
    EXPECT_TRUE(dev->getCachedSeepromData(105, text));
    EXPECT_EQ(id, text);
    // Three calls, one request.
    EXPECT_EQ(std::vector<uint16_t>{105}, asked(1));

    std::string model;
    // Power supply items bypass the cache: two identical calls add two requests for 244 after the
    // single 105.
    dev->getPsuModelNumber(model, 1);
    dev->getPsuModelNumber(model, 1);
    EXPECT_EQ((std::vector<uint16_t>{105, 244, 244}), asked(3));
}

TEST_F(SaskelSeeprom, RawDataEndsWithANulAndIsAtMost254Bytes) {
    struct Case {
        Bytes payload;
        int len;  // -1: too big
        std::string text;
    } cases[] = {
        {{'A', 'B', 'C', 0, 0, 0}, 6, "ABC"},
        {Bytes(254, 'a'), 254, std::string(254, 'a')},
        {Bytes(255, 'a'), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        // A successful answer carrying the payload; the device still adds one NUL after it.
        daemon.setAnswer(46, kOwnLop, 0, {0, 0, c.payload});
        auto d = freshDev();
        // Data starts non-empty to show that it is replaced, not appended to.
        Bytes data = {9};
        std::string text = "old";
        if (c.len < 0) {
            EXPECT_EQ("SaskelSeepromDev: seeprom data exceeds max size",
                      thrownText<Hal::SaskelSeepromDevErr>([&] { d->getSeepromDataFromLop(46, data, kOwnLop, 0); }));
            // The size error passes through the accessor, leaves text as it was and caches
            // nothing.
            EXPECT_THROW(d->getMezzASN(text), Hal::SaskelSeepromDevErr);
            EXPECT_EQ("old", text);
            EXPECT_FALSE(d->getCachedSeepromData(46, text));
            continue;
        }
        // The return value is the payload length without the added NUL: {'A','B','C',0,0,0}
        // returns 6 and leaves 7 bytes in data, while the text stops at the first NUL and reads
        // "ABC".
        EXPECT_EQ(c.len, d->getSeepromDataFromLop(46, data, kOwnLop, 0));
        Bytes withNul = c.payload;
        withNul.push_back(0);
        EXPECT_EQ(withNul, data);
        d->getMezzASN(text);
        EXPECT_EQ(c.text, text);
    }
}

TEST_F(SaskelSeeprom, PowerSupplyTextsAreTypedAndBounded) {
    struct Case {
        Bytes payload;
        std::string text;
    } cases[] = {
        {{1, 3, 'X', 'Y', 'Z'}, "XYZ"},
        {{1, 3, 'X', 'Y', 'Z', 'W'}, "XYZ"},
        {{1, 9, 'X', 'Y'}, "XY"},            // never past the data
        {{1, 3, 'X', 0, 'Z'}, "X"},          // stops at the first NUL
        {{1, 0, 'X'}, ""},                   // length 0
        {{1}, ""},                           // the length is the ending NUL
        {{2, 3, 'X', 'Y', 'Z'}, "unchanged"},  // other types are not decoded
        {{0, 3, 'X', 'Y', 'Z'}, "unchanged"},  // an empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.payload));
        // The first payload byte is the type and the second is the text length; the text ends at
        // that length, at the end of the data or at a NUL, whichever comes first.
        daemon.setAnswer(252, kOwnLop, 0, {0, 0, c.payload});
        std::string text = "unchanged";
        // One device serves every case because power supply items are never cached, so each new
        // answer is read.
        dev->getPsuModelNumber(text, 2);
        EXPECT_EQ(c.text, text);
    }
    // An absent object also leaves the output as it was.
    daemon.setAnswer(252, kOwnLop, 0, HalSim::seepromAbsent());
    std::string text = "unchanged";
    dev->getPsuModelNumber(text, 2);
    EXPECT_EQ("unchanged", text);
}

TEST_F(SaskelSeeprom, PoolSizeIsTwoToTheStoredExponentAndKeptOnceKnown) {
    struct Case {
        HalSim::SimLopAnswer answer;
        unsigned short size;
        bool kept;
        bool unavailableLine;
    } cases[] = {
        {{0, 0, {4}}, 16, true, false},
        {{0, 0, {'8'}}, 256, true, false},
        {{0, 0, {'0'}}, 1, true, false},
        {{0, 0, {15, 7}}, 32768, true, false},
        {{0, 0, {'?'}}, 32768, true, false},  // the digit after '9' is 15
        {{0, 0, {'@'}}, 0, false, false},
        {{0, 0, {16}}, 0, false, false},
        {HalSim::seepromAbsent(), 0, false, false},
        {HalSim::seepromNotProgrammed(), 0, false, true},
        {{3, 0, {}}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answer.payload) + " result " + std::to_string(c.answer.result));
        // Per the table, a byte from '0' upward counts as itself minus '0', and a smaller byte
        // counts as its own value, giving the exponent. So '8' gives 2^8 = 256 and 4 gives 16.
        // Exponents above 15 give 0, and only the first payload byte matters.
        daemon.setAnswer(122, kOwnLop, 0, c.answer);
        log.clear();
        auto d = freshDev();
        // The second call shows whether the first result was kept: a valid size is cached and
        // asked for once, while 0 makes the next call ask again.
        EXPECT_EQ(c.size, d->macPoolSize());
        EXPECT_EQ(c.size, d->macPoolSize());
        std::size_t n = c.kept ? 1 : 2;
        EXPECT_EQ(std::vector<uint16_t>(n, 122), asked(n));
        // Among these cases, only a not-programmed object or a failing daemon status logs this
        // warning, once per call, so two calls give two lines; an absent object or a bad exponent
        // stays silent.
        EXPECT_EQ(c.unavailableLine ? 2u : 0u, linesWith(Hal::LOG_LVL_WARNING, "MAC address pool size unavailable"));
    }
}

TEST_F(SaskelSeeprom, LopResultsOfAnObject) {
    std::string text = "old";
    // 0x69 in the expected text is object 105 in hex.
    daemon.setAnswer(105, kOwnLop, 0, HalSim::seepromNotProgrammed());
    EXPECT_EQ("SaskelSeepromDev: Object 0x69 is not programmed in SEEPROM",
              thrownText<Hal::SaskelSeepromDevErr>([&] { dev->getChassisASN(text); }));

    // Absent: no error, nothing kept, asked again next time.
    daemon.setAnswer(105, kOwnLop, 0, HalSim::seepromAbsent());
    // Each absent read logs at debug level and keeps nothing, so the second call asks again and
    // text stays "old".
    dev->getChassisASN(text);
    dev->getChassisASN(text);
    EXPECT_EQ("old", text);
    EXPECT_EQ(2u, linesWith(Hal::LOG_LVL_DEBUG, "Seeprom obj (0x69) is absent"));
    Bytes data = {9};
    // Reading an absent object directly returns 0 and empties data.
    EXPECT_EQ(0, dev->getSeepromDataFromLop(105, data, kOwnLop, 0));
    EXPECT_TRUE(data.empty());

    // Any other failure carries the LOP device's text.
    daemon.setAnswer(105, kOwnLop, 0, {2, 0x25, {}});
    std::string what = thrownText<Hal::SaskelSeepromDevErr>([&] { dev->getChassisASN(text); });
    EXPECT_EQ(0u, what.find("SaskelSeepromDev: LopDev: sendLopCmd: Trelld status: 2 packet: "));
    EXPECT_NE(std::string::npos, what.find("(error code:0x25)"));
    // Five requests for five calls: getChassisASN makes one attempt per call, unlike getChassisId
    // below, and the coded failure is not retried.
    EXPECT_EQ((std::vector<uint16_t>(5, 105)), asked(5));
    EXPECT_EQ("old", text);
}

TEST_F(SaskelSeeprom, CriticalItemsRetryFiveTimesASecondApart) {
    struct Case {
        HalSim::SimLopAnswer answer;
        std::size_t requests;
        const char* thrown;  // nullptr: returns
    } cases[] = {
        {HalSim::seepromAbsent(), 1, nullptr},
        {{1, 0, {}}, 5, "SaskelSeepromDev: LopDev: sendLopCmd: Trelld status: 1"},
        {HalSim::seepromNotProgrammed(), 5, "SaskelSeepromDev: Object 0x69 is not programmed in SEEPROM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requests);
        daemon.setAnswer(105, kOwnLop, 0, c.answer);
        log.clear();
        // The fake clock is shared by all cases, so sleeping is measured as the difference from
        // this reading.
        Hal::Time::Duration slept = clock.fake().slept();
        auto d = freshDev();
        std::string text = "old";
        if (c.thrown != nullptr) {
            std::string what = thrownText<Hal::SaskelSeepromDevErr>([&] { d->getChassisId(text); });
            EXPECT_EQ(0u, what.find(c.thrown)) << what;
        } else {
            d->getChassisId(text);
        }
        EXPECT_EQ("old", text);
        // Neither a failure nor an absent object fills the cache.
        EXPECT_FALSE(d->getCachedSeepromData(105, text));
        EXPECT_EQ(std::vector<uint16_t>(c.requests, 105), asked(c.requests));
        // Each failed attempt except the last logs a retry line and sleeps one second, so five
        // attempts give four lines and four seconds. An absent object ends the loop after one
        // request with no sleep.
        EXPECT_EQ(c.requests - 1, linesWith(Hal::LOG_LVL_ERR, "Unable to read Chassis Id from SEEPROM, retrying"));
        EXPECT_EQ(std::chrono::seconds(c.requests - 1), clock.fake().slept() - slept);
    }
}

TEST_F(SaskelSeeprom, BaseMacBytesOrSixFFs) {
    const Bytes ffs(6, 0xff);
    struct Case {
        HalSim::SimLopAnswer answer;
        Bytes mac;
        const char* logged;  // nullptr: nothing
    } cases[] = {
        {{0, 0, {'0', '0', 'a', '0', 'c', '9', '1', '1', '2', '2', '3', '3'}}, {0x00, 0xa0, 0xc9, 0x11, 0x22, 0x33},
         nullptr},
        {{0, 0, {'0', '0', 'A', '0', 'C', '9', '1', '1', '2', '2', '3', '3', 0, 0}},
         {0x00, 0xa0, 0xc9, 0x11, 0x22, 0x33}, nullptr},
        {{0, 0, {'0', '0', 'a', '0', 'c', '9', '1', '1', '2', '2', '3'}}, ffs,
         "getBaseMac: invalid mac string length  size 11mac 00a0c911223"},
        {{0, 0, {'0', '0', 'a', '0', 'c', '9', '1', '1', '2', '2', '3', '3', '4'}}, ffs, "size 13mac"},
        {{0, 0, {'0', '0', 'a', '0', 'c', '9', '1', '1', '2', '2', 'z', 'z'}}, ffs, "size 12mac 00a0c91122zz"},
        {{0, 0, {' ', '0', 'a', '0', 'c', '9', '1', '1', '2', '2', '3', '3'}}, ffs, "size 12mac"},
        {HalSim::seepromAbsent(), ffs, "size 0mac "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answer.payload));
        // Twelve hex digits in either letter case give six bytes, and trailing NULs are dropped
        // before the length is checked, as the 14-byte case shows.
        daemon.setAnswer(113, kOwnLop, 0, c.answer);
        log.clear();
        auto d = freshDev();
        // mac starts with two bytes to show that the result replaces it wholly.
        Bytes mac = {1, 2};
        d->getBaseMac(mac);
        EXPECT_EQ(c.mac, mac);
        // Where nothing should be logged, no warning may even mention getBaseMac; otherwise
        // exactly one warning must contain the expected part.
        EXPECT_EQ(c.logged != nullptr ? 1u : 0u, linesWith(Hal::LOG_LVL_WARNING, c.logged ? c.logged : "getBaseMac"));
    }
}

TEST_F(SaskelSeeprom, DaemonSocketErrorsPassUnchanged) {
    HalSim::SimLopFaults silent;
    silent.silent = true;
    // The silent daemon records requests but never answers, so each call blocks until the fake
    // clock is advanced far enough.
    daemon.setFaults(silent);
    auto raw = inThread([&] {
        Bytes data;
        dev->getSeepromDataFromLop(46, data, kOwnLop, 0);
    });
    // The count is cumulative over the test, so the second call below waits for two.
    ASSERT_TRUE(daemonGot(1));
    advanceUntil([&] { return ready(raw); });
    // The client socket error escapes unchanged, not wrapped in SaskelSeepromDevErr.
    EXPECT_THROW(raw.get(), TrelldClientSockErr);

    auto pool = inThread([&] { return dev->macPoolSize(); });
    ASSERT_TRUE(daemonGot(2));
    advanceUntil([&] { return ready(pool); });
    EXPECT_THROW(pool.get(), TrelldClientSockErr);
}

}  // namespace
