// The system information object: the record's texts by host, the memory
// size, flags and bytes, the failures of the store, and the marketing name
// that reaches the platform object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DravnFactsKit.h"
#include "client/HalSync.h"
#include "dravn/dravnmsg.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::Fault;

// The store's system-information record. SetUp fills its texts and the tests then alter single
// fields.
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfoRecord;

// Zeroes the whole field, then copies at most width bytes. A text as long as the field leaves no
// terminator, and "" leaves the field all zeros.
void putText(char* field, std::size_t width, const char* text) {
    std::memset(field, 0, width);
    std::memcpy(field, text, std::min(width, std::strlen(text)));
}

class DravnSystemInfo : public HalTest::DravnFactsFixture {
protected:
    void SetUp() override {
        HalTest::DravnFactsFixture::SetUp();
        // A skipped or failed base setup leaves the store and HalSync::info_ untouched, so
        // TearDown restores only what SetUp saved.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        HalTest::FakeStoreSvc& store = HalTest::fakeStore();
        // Without this flag the store reports no record, and nothing is published (see the
        // unreadable-record test).
        store.hasSysInfo = true;
        SysInfoRecord& r = store.sysInfo;
        putText(r.field1, sizeof r.field1, "ONE");
        putText(r.field2, sizeof r.field2, "TWO");
        putText(r.field3, sizeof r.field3, "THREE");
        putText(r.serialNumber, sizeof r.serialNumber, "SN-0001");
        putText(r.field5, sizeof r.field5, "FIVE");
        // Field 6 is left empty, so its item is dropped from the object.
        putText(r.field6, sizeof r.field6, "");
        putText(r.field7, sizeof r.field7, "SEVEN");
        putText(r.partNumber, sizeof r.partNumber, "PN-612");
        putText(r.memorySize, sizeof r.memorySize, "512MB");
        // Tests write HalSync::info_ directly, so it is saved here and restored in TearDown before
        // the base fixture tears down.
        m_savedInfo = HalSync::info_;
    }
    void TearDown() override {
        HalSync::info_ = m_savedInfo;
        HalTest::DravnFactsFixture::TearDown();
    }

    SysInfoRecord& record() { return HalTest::fakeStore().sysInfo; }

    // The one system information object published, or an empty item.
    DravnItem publishedObject() {
        // Publishes once, then requires exactly one message holding one structure, and returns
        // that structure.
        dravn_publish_system_information(sock.fd);
        std::vector<DravnItems> sent = sentMessages();
        EXPECT_EQ(1u, sent.size());
        // Any other shape returns a default item, so callers fail on a comparison instead of
        // indexing out of range.
        if (sent.size() != 1 || sent[0].size() != 1 || sent[0][0].items.size() != 1) {
            return DravnItem();
        }
        return sent[0][0].items[0];
    }

    // Item `tag` of the published object (a default item when absent).
    DravnItem itemOf(uint32_t tag) {
        // Publishes anew on each call, so every itemOf reflects the record's current contents.
        DravnItem object = publishedObject();
        const DravnItem* item = object.find(tag);
        return item != nullptr ? *item : DravnItem();
    }

private:
    HalSysInfo m_savedInfo;
};

TEST_F(DravnSystemInfo, OnTheSwitchCardHostTheSixTextsComeBeforeTheSerialNumber) {
    HalSync::info_.value34 = 0x1234;
    HalSync::info_.value35 = 0x02;
    HalSync::info_.value36 = 0xff00;
    // Only the exact host "sccp" gets the long object. "sccpx" and "SCCP" both fall back to the
    // short one.
    HalSvcs::hostId = "sccp";
    // Field 6 is empty: its item is left out.
    EXPECT_EQ(HalTest::published(
                  2929, {DravnItem::string(2930, "Q612"), DravnItem::string(2931, "ONE"),
                         DravnItem::string(2935, "FIVE"), DravnItem::string(2932, "TWO"),
                         DravnItem::string(2933, "THREE"), DravnItem::string(2937, "SEVEN"),
                         DravnItem::string(2934, "SN-0001"), DravnItem::string(2938, "PN-612"),
                         DravnItem::string(2939, "512MB"), DravnItem::ulong(2940, 0),
                         DravnItem::string(2941, "Appliance 612"), DravnItem::byte(2942, 0x34),
                         DravnItem::byte(2943, 0x02), DravnItem::byte(2944, 0x00), DravnItem::byte(2945, 0)}),
              DravnItem::structure(2911, {publishedObject()}));

    // On every other host, the five texts 2931 to 2933, 2935 and 2937 are left out, and the rest
    // keep their order.
    const std::vector<uint32_t> elsewhere = {2930, 2934, 2938, 2939, 2940, 2941, 2942, 2943, 2944, 2945};
    for (const char* host : {"", "sccpx", "SCCP", "bld"}) {
        SCOPED_TRACE(host);
        HalSvcs::hostId = host;
        EXPECT_EQ(elsewhere, HalTest::memberTags(publishedObject()));
    }
}

TEST_F(DravnSystemInfo, TextsAreCleanedAndCutAtTheirTerminator) {
    // Non-printable bytes go; the last byte of each field is its terminator.
    putText(record().serialNumber, sizeof record().serialNumber, "\x01S\tN\x7f-9");
    // The field is filled with 'P' and has no zero. The expected 19 'P's show the last byte is
    // dropped as the terminator.
    std::memset(record().partNumber, 'P', sizeof record().partNumber);
    EXPECT_EQ(DravnItem::string(2934, "SN-9"), itemOf(2934));
    EXPECT_EQ(DravnItem::string(2938, std::string(19, 'P')), itemOf(2938));

    // A text that is entirely non-printable cleans down to nothing, and then the item is omitted
    // rather than sent empty.
    putText(record().serialNumber, sizeof record().serialNumber, "\x01\x02\x1f");
    EXPECT_EQ(nullptr, publishedObject().find(2934));
}

// A printable memory text is sent as it is, trailing space included. Otherwise the size comes from
// the ASIC's SDRAM geometry. A missing ASIC, a failing read or a geometry with no size gives "0MB"
// and one log line.
TEST_F(DravnSystemInfo, MemorySizeFromTheTextOrTheAsicsSdram) {
    const struct {
        const char* text;
        bool asic;
        std::vector<uint8_t> sdram;  // rows, columns, ranks, width, banks, density
        Fault fault;
        const char* size;
        std::vector<std::string> lines;
    } cases[] = {
        {"1GB ", true, {13, 10, 1, 8, 4, 0}, Fault::none, "1GB ", {}},
        {"", true, {13, 10, 1, 8, 4, 0}, Fault::none, "256MB", {}},
        {"", true, {13, 10, 1, 16, 4, 99}, Fault::none, "256MB", {}},
        {"", true, {14, 11, 2, 8, 8, 0}, Fault::none, "32768MB", {}},
        {"\x01", false, {}, Fault::none, "0MB", {"012a0007:7: No Zivo on this platform: "}},
        {"",
         true,
         {13, 10, 1, 8, 4, 0},
         Fault::stdError,
         "0MB",
         {"012a0003:3: HAL exception getting zivo SDRAM info: spd read"}},
        {"",
         true,
         {20, 20, 1, 8, 10, 0},
         Fault::none,
         "0MB",
         {"012a0004:4: Zivo SDRAM geometry gives no memory size (rows 20, columns 20, ranks 1, banks 10)"}},
        {"",
         true,
         {0, 0, 0, 0, 0, 0},
         Fault::none,
         "0MB",
         {"012a0004:4: Zivo SDRAM geometry gives no memory size (rows 0, columns 0, ranks 0, banks 0)"}},
    };
    // The SFP service is marked present so its own not-supported line stays out of the log checks.
    HalTest::fakeSfp().present = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        putText(record().memorySize, sizeof record().memorySize, c.text);
        HalTest::FakeZivoSvc& zivo = HalTest::fakeZivo();
        zivo.present = c.asic;
        // The absent-ASIC case copies no bytes, so the previous case's geometry stays, yet it is
        // never read.
        std::copy(c.sdram.begin(), c.sdram.end(), zivo.sdram);
        zivo.faults.clear();
        zivo.faults.set("getSdramData", c.fault, "spd read");
        log.clear();
        EXPECT_EQ(DravnItem::string(2939, c.size), itemOf(2939));
        std::vector<std::string> lines = logLines();
        ASSERT_EQ(c.lines.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Each expected line only has to be a prefix of the logged one.
            EXPECT_EQ(0u, lines[i].find(c.lines[i])) << lines[i];
        }
    }
}

// Both non-zero flag patterns give item 2940 the value 1. Byte 2945 is the low byte of the module
// mask (0x1a5 gives 0xa5). It is 0 when the SFP service is absent or fails, each with its own
// line.
TEST_F(DravnSystemInfo, FlagBytesAndModulePresence) {
    const struct {
        std::vector<uint8_t> flags;  // bytes 200 to 203
        bool modules;
        uint32_t mask;
        Fault fault;
        uint32_t flag;
        uint8_t present;
        const char* line;
    } cases[] = {
        {{0, 0, 0, 0},
         false,
         0,
         Fault::none,
         0,
         0,
         "012a0007:7: HAL SfpSvc not supported on this platform. reporting mod detect=0"},
        {{0, 0, 0, 1}, true, 0x1a5, Fault::none, 1, 0xa5, nullptr},
        {{7, 0, 0, 0}, true, 0x3, Fault::stdError, 1, 0, "012a0003:3: HAL exception getting SFP info: i2c"},
    };
    for (const auto& c : cases) {
        // Writes the four flag bytes into the record, replacing the previous case's bytes.
        std::copy(c.flags.begin(), c.flags.end(), record().flags);
        HalTest::FakeSfpSvc& sfp = HalTest::fakeSfp();
        sfp.present = c.modules;
        sfp.modules = c.mask;
        sfp.faults.clear();
        sfp.faults.set("modDetect", c.fault, "i2c");
        log.clear();
        DravnItem object = publishedObject();
        ASSERT_NE(nullptr, object.find(2940));
        EXPECT_EQ(DravnItem::ulong(2940, c.flag), *object.find(2940));
        EXPECT_EQ(DravnItem::byte(2945, c.present), *object.find(2945));
        EXPECT_EQ(c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>(),
                  logLines());
    }
}

// A short record (337 or 0 bytes), no record, or a failing read each log one line and send
// nothing. Unlike a failed send, this path does not poll.
TEST_F(DravnSystemInfo, AnUnreadableRecordSendsNothingAndDoesNotPoll) {
    const struct {
        bool record;
        ssize_t size;
        Fault fault;
        const char* line;
    } cases[] = {
        {true, 337, Fault::none, "012a0003:3: HAL critical failure reading system info"},
        {true, 0, Fault::none, "012a0003:3: HAL critical failure reading system info"},
        {false, 338, Fault::none,
         "012a0005:5: HAL storage services not supported. Unable to publish system information "},
        {true, 338, Fault::stdError, "012a0003:3: HAL exception reading system info: eeprom"},
    };
    HalState::stateflags_ = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        HalTest::FakeStoreSvc& store = HalTest::fakeStore();
        store.hasSysInfo = c.record;
        store.sysInfoSize = c.size;
        store.faults.clear();
        store.faults.set("readSysInfo", c.fault, "eeprom");
        // A poll would read this query and answer it.
        uint32_t pending = daemon.push({DravnItem::structure(2919, {DravnItem::structure(3095)})});
        log.clear();
        dravn_publish_system_information(sock.fd);
        EXPECT_EQ(std::vector<std::string>{c.line}, logLines());
        EXPECT_TRUE(sentMessages().empty());
        // An explicit poll then answers the query, which proves it was still waiting.
        ASSERT_EQ(0, dravn_interface_poll());
        EXPECT_EQ(1u, answerTo(pending).size());
        // Empties the captured messages so the next case starts from nothing.
        sentMessages();
    }
}

// A failing item call abandons the system-information object and logs its error, but the publish
// still polls and answers the queued query.
TEST_F(DravnSystemInfo, AFailingCallStopsTheObjectYetTheResultIsPolled) {
    HalState::stateflags_ = 0;
    // The serial number's item: the second string, after the key.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_set_string_item", 2, DRAVN_E_TOO_LONG));
    uint32_t pending = daemon.push({DravnItem::structure(2919, {DravnItem::structure(3095)})});
    dravn_publish_system_information(sock.fd);
    // Only the poll's answer to the query went out.
    std::vector<HalTest::DravnFrame> sent = hostMessages();
    ASSERT_EQ(1u, sent.size());
    // The one frame the host sent is the answer to the queued query.
    EXPECT_EQ(pending, sent[0].ident);
    EXPECT_EQ(std::vector<std::string>{"012a0003:3: Error sending DRAVN system_information (err:1020104)"},
              logLines());
}

TEST_F(DravnSystemInfo, TheMarketingNameReachesThePlatformObjectAfterTheSystemInformation) {
    // The lookup matches the record's "PN-612" to the "PN-612 REV B" entry. The "#" line and the
    // "PN-9" entry name nothing for it.
    root.write("/etc/hal/MARKETING-NAMES", "# name=part number\nNimbus 612=PN-612 REV B\nOther=PN-9\n");
    auto marketingName = [this] {
        dravn_publish_platform_information(sock.fd);
        std::vector<DravnItems> sent = sentMessages();
        // Reads the marketing name, item 4895, from the platform object, the first message after
        // the captured messages were emptied.
        const DravnItem* name = sent.empty() ? nullptr : sent[0][0].items[0].find(4895);
        return name != nullptr ? name->text : std::string("(none)");
    };
    // Before any system information is published, the platform object carries the name "Q612".
    EXPECT_EQ("Q612", marketingName());
    dravn_publish_system_information(sock.fd);
    // Discards the system-information message so marketingName reads the platform object at index
    // 0.
    sentMessages();
    EXPECT_EQ("Nimbus 612", marketingName());

    // A part number without an entry leaves no name behind.
    putText(record().partNumber, sizeof record().partNumber, "PN-7");
    dravn_publish_system_information(sock.fd);
    sentMessages();
    // "PN-7" has no entry, and the platform object falls back to "Q612" instead of keeping "Nimbus
    // 612".
    EXPECT_EQ("Q612", marketingName());
}

// Both standard and non-standard exceptions from the translation are caught and logged at level 3,
// and no system information goes out.
TEST_F(DravnSystemInfo, AFailingTranslationIsCaughtAndNothingIsSent) {
    const struct {
        Fault fault;
        const char* line;
    } cases[] = {
        {Fault::stdError, "012a0003:3: HAL exception translating the marketing name: names file"},
        {Fault::nonStandard, "012a0003:3: HAL exception translating the marketing name: unknown exception"},
    };
    for (const auto& c : cases) {
        HalTest::fakeStore().faults.set("xlateMarketingName", c.fault, "names file");
        log.clear();
        // The exception must not leave the publish call.
        EXPECT_NO_THROW(dravn_publish_system_information(sock.fd));
        EXPECT_TRUE(sentMessages().empty());
        EXPECT_EQ(std::vector<std::string>{c.line}, logLines());
    }
}

}  // namespace
