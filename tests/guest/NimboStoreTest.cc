// The guest's store block over the simulated host (each scenario in a
// process of its own: the configuration and the block live for the
// process), and the security helpers behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "base/TimeSource.h"
#include "guest/NimboStoreSvc.h"
#include "guest/SecurityHlprs.h"
#include "svc/store/VirtEdition.h"

namespace nimbostore {

using Hal::ByteStream;
using Hal::NimboStoreSvc;

// Bytes 0 to 31, and their base64 and SHA-1 (as `openssl dgst -sha1`
// prints it).
const char kKey32[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
// kKey31 and kKey33 serve as unit keys in KeysThatServeNoBlock, where the store refuses both, with
// different warnings.
const char kKey31[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==";
const char kKey33[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g";
const char kKey32Sha1[] = "ae5bd8efea5322c4d9986d06680a781392f9a642";

// Lower-case hex, two digits per byte, high nibble first: the bytes 0x00 and 0x1f give "001f". The
// tests compare whole blocks as these strings.
std::string hex(ByteStream const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The 32 bytes 0 to 31 as hex, which is what kKey32 decodes to; the last 32 bytes of the block
// must equal this.
std::string keyHex() {
    ByteStream key;
    for (uint8_t i = 0; i < 32; ++i) {
        key.push_back(i);
    }
    return hex(key);
}

// Reads the 64-byte block at 0x3E00 built from a good unit key, then probes its bounds, its writes
// and the fixed answers of the other calls.
TEST(NimboStoreSvc, TheBlockOfAUnitKey) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        // The configuration holds the key before the store is constructed; KeysThatServeNoBlock
        // shows that a store keeps what it saw when it was built.
        HAL_NS_CHECK(kit.startWithCfg(std::string("unit_key=") + kKey32 + "\n"));
        // The fake clock's 1000000000 seconds appear in the block as the four big-endian bytes
        // 3b9aca00.
        Hal::Time::ScopedFakeSource clock(std::chrono::seconds(1000000000));
        HalTest::LogLines log;
        NimboStoreSvc store;
        ByteStream out;
        HAL_NS_CHECK_EQ(64, store.read(out, 0x3E00, 64));
        // Expected layout: 8 fixed bytes, 4 bytes of clock seconds, the 20-byte SHA-1 of the key,
        // then the 32 key bytes, for 8+4+20+32 = 64.
        HAL_NS_CHECK_EQ(std::string("dad2002000200000") + "3b9aca00" + kKey32Sha1 + keyHex(), hex(out));
        HAL_NS_CHECK_EQ(std::vector<std::string>{"Store read addr 0x3e00 , len 64"},
                        log.with(Hal::LOG_LVL_DEBUG, "Store"));

        // Each row reads into a stream that already holds 07 07 07, so a served read must append
        // and a refusal must leave the stream alone.
        struct Row {
            uint32_t addr;
            ssize_t len;
            ssize_t result;
            char const* appended;  // after the three bytes already there
        };
        ssize_t const most = std::numeric_limits<ssize_t>::max();
        // The block spans 0x3E00 to 0x3E3F. Address 0x3E3F gives key byte 31 (1f), and 0x3E20 is
        // where the key starts (00 01). A read that ends past 0x3E3F or starts below 0x3E00
        // returns 0, and so does a zero length, even at a valid address.
        std::vector<Row> rows = {
            {0x3E3F, 1, 1, "1f"},
            {0x3E20, 2, 2, "0001"},
            {0x3E3F, 2, 0, ""},
            {0x3DFF, 1, 0, ""},
            {0x3E40, 0, 0, ""},
            {0x3E00, 0, 0, ""},
            {0x3E41, 0, 0, ""},
            {0x3E00, most, 0, ""},
            // Lengths whose 32-bit sum with the address wraps back into the
            // block: a negative one on every target, and where a length has
            // 64 bits, ones past 32 bits.
            {0x3E10, -0x3E11, 0, ""},
        };
        // With a 64-bit ssize_t, 0x3E00 + 0xFFFFFFFF truncates to 0x3DFF, and 0x3E10 + 0x100000004
        // truncates to 0x3E14, which lies inside the block; both must still be refused.
        if (sizeof(ssize_t) > 4) {
            rows.push_back({0x3E00, static_cast<ssize_t>(INT64_C(0xFFFFFFFF)), 0, ""});
            rows.push_back({0x3E10, static_cast<ssize_t>(INT64_C(0x100000004)), 0, ""});
        }
        for (Row const& r : rows) {
            ByteStream have = {7, 7, 7};
            ssize_t got = store.read(have, r.addr, r.len);
            // Returns a message naming the first row that fails: its address in decimal, the count
            // it got, and the stream as hex.
            if (got != r.result || hex(have) != std::string("070707") + r.appended) {
                return "read " + std::to_string(r.addr) + ", " + std::to_string(r.len) + ": " +
                       std::to_string(got) + " " + hex(have);
            }
        }
        // Only these three refusals are checked for warnings; each prints the address in hex and
        // the length in decimal.
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "Store Read invalid store addr 0x3e3f, len 2"));
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "Store Read invalid store addr 0x3dff, len 1"));
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING,
                             "Store Read invalid store addr 0x3e00, len " + std::to_string(most)));

        // Writes change nothing and say so.
        log.clear();
        // write returns 0 and logs a debug line with the address only.
        HAL_NS_CHECK_EQ(0, store.write(ByteStream(8, 0xEE), 0x3E20));
        HAL_NS_CHECK_EQ(std::vector<std::string>{"Store write addr 0x3e20"}, log.with(Hal::LOG_LVL_DEBUG));
        out.clear();
        // Reading the key region again shows that the eight 0xEE bytes were not stored.
        HAL_NS_CHECK_EQ(32, store.read(out, 0x3E20, 32));
        HAL_NS_CHECK_EQ(keyHex(), hex(out));

        HAL_NS_CHECK_EQ(std::string("NIMBO Server Storage"), std::string(store.getComponentName()));
        Hal::StoreSvc::_appliance_sysinfo_t info;
        // Filling the struct with 0x55 first makes it visible that readSysInfo zeroes all 338
        // bytes it reports.
        std::memset(&info, 0x55, sizeof info);
        HAL_NS_CHECK_EQ(338, store.readSysInfo(info));
        HAL_NS_CHECK(std::vector<char>(338, 0) ==
                     std::vector<char>(reinterpret_cast<char*>(&info), reinterpret_cast<char*>(&info) + 338));
        HAL_NS_CHECK(store.getInitialConfigSvc() == nullptr);
        return std::string();
    });
}

// A missing key, or one that does not decode, leaves a store that returns 0 for every read and
// appends nothing.
TEST(NimboStoreSvc, KeysThatServeNoBlock) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        Hal::NimboHalCfg& cfg = Hal::NimboHalCfg::instance();
        struct Row {
            std::string text;
            std::vector<std::string> warnings;
        } rows[] = {
            {"slot=1\n", {}},
            {std::string("unit_key=") + kKey31 + "\n", {"Failed to decode the nimbo unit key"}},
            {std::string("unit_key=") + kKey33 + "\n",
             {"b64_decode BIO_read error", "Failed to decode the nimbo unit key"}},
            {"unit_key=!!!!\n", {"b64_decode BIO_read error", "Failed to decode the nimbo unit key"}},
        };
        for (Row const& r : rows) {
            // Each row rewrites the configuration and refreshes the singleton before a fresh store
            // is constructed, so that store sees the row's key.
            HAL_NS_CHECK(kit.writeCfg(r.text) == 0 && cfg.refresh());
            HalTest::LogLines log;
            NimboStoreSvc store;
            ByteStream out;
            HAL_NS_CHECK_EQ(0, store.read(out, 0x3E00, 64));
            HAL_NS_CHECK_EQ(0, store.read(out, 0x3E00, 1));
            HAL_NS_CHECK(out.empty());
            // A configuration with no unit_key warns nothing; each bad key warns that decoding
            // failed, and two of them are preceded by the decoder's BIO_read warning.
            HAL_NS_CHECK_EQ(r.warnings, log.with(Hal::LOG_LVL_WARNING));
            // Unlike a served read, these refused reads log no "Store read" debug line.
            HAL_NS_CHECK_EQ(std::vector<std::string>(), log.with(Hal::LOG_LVL_DEBUG));
        }
        // A good key afterwards serves again; an instance whose build
        // stopped early does not, although the block is shared.
        HAL_NS_CHECK(kit.writeCfg(std::string("unit_key=") + kKey32 + "\n") == 0 && cfg.refresh());
        NimboStoreSvc good;
        ByteStream out;
        HAL_NS_CHECK_EQ(1, good.read(out, 0x3E00, 1));
        HAL_NS_CHECK(kit.writeCfg("slot=1\n") == 0 && cfg.refresh());
        NimboStoreSvc keyless;
        // keyless was built after the key was removed and refuses; good, built earlier, still
        // serves one byte.
        HAL_NS_CHECK_EQ(0, keyless.read(out, 0x3E00, 1));
        HAL_NS_CHECK_EQ(1, good.read(out, 0x3E00, 1));
        return std::string();
    });
}

// The name comes from the first "Product:" line of /VERSION. An MA product maps to
// VirtEdition::kMgmtName, any other product or a missing file gives the default name, and a file
// with no product line gives an empty name.
TEST(NimboStoreSvc, MarketingNameFromTheVersionFile) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        struct Row {
            char const* version;  // nullptr: no file
            char const* name;
        } rows[] = {
            {nullptr, "Talvo nImbo Guest"},
            {"Build 7\nProduct: XY 2.1\n", "Talvo nImbo Guest"},
            {"Product: MA 2.1\nProduct: XY\n", Hal::VirtEdition::kMgmtName},
            {"Build 7\n", ""},
        };
        for (Row const& r : rows) {
            if (r.version != nullptr) {
                // The row without a file depends on none having been written yet, so it must stay
                // first; the later rows overwrite the file.
                kit.root.write("/VERSION", r.version);
            }
            NimboStoreSvc store;
            // xlateMarketingName(nullptr) sets the name that getMarketingName then returns.
            store.xlateMarketingName(nullptr);
            HAL_NS_CHECK_EQ(std::string(r.name), store.getMarketingName(""));
        }
        // Without a product line the next call looks again; a name found
        // stays.
        NimboStoreSvc store;
        // /VERSION still holds the last row's "Build 7" with no product line, so the name stays
        // unset. The MA line then sets kMgmtName, and the XY file written after it no longer
        // changes it.
        store.xlateMarketingName(nullptr);
        kit.root.write("/VERSION", "Product: MA\n");
        store.xlateMarketingName(nullptr);
        kit.root.write("/VERSION", "Product: XY\n");
        store.xlateMarketingName(nullptr);
        HAL_NS_CHECK_EQ(std::string(Hal::VirtEdition::kMgmtName), store.getMarketingName(""));
        return std::string();
    });
}

TEST(SecurityHlprs, Base64AndDigest) {
    Hal::SecurityHlprs& h = Hal::SecurityHlprs::instance();
    HalTest::LogLines log;
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    struct Row {
        uint32_t len;
        char const* text;
    } rows[] = {{1, "AA=="}, {2, "AAE="}, {3, "AAEC"}, {32, kKey32}};
    for (Row const& r : rows) {
        std::string text = h.b64_encode(bytes, r.len);
        EXPECT_EQ(r.text, text);
        uint8_t back[64] = {};
        // len is the buffer's capacity on entry and the decoded length on success.
        int len = 64;
        EXPECT_TRUE(h.b64_decode(text, back, len));
        EXPECT_EQ(static_cast<int>(r.len), len);
        EXPECT_EQ(0, std::memcmp(bytes, back, r.len));
    }
    // 51 bytes encode to 51/3*4 = 68 characters, more than 64, and they must still come back as a
    // single line with no newline.
    std::string long51 = h.b64_encode(bytes, 51);
    EXPECT_EQ(68u, long51.size());
    EXPECT_EQ(std::string::npos, long51.find('\n'));
    // None of the successful calls may log anything.
    EXPECT_TRUE(log.all().empty());

    uint8_t md[20];
    // SHA1 writes the 20-byte digest into md and returns md itself.
    EXPECT_EQ(md, h.SHA1(bytes, 32, md));
    EXPECT_EQ(kKey32Sha1, hex(ByteStream(md, md + 20)));

    // Refusals: what they log, and nothing changed.
    uint8_t out[4] = {9, 9, 9, 9};
    int len = 4;
    std::string empty, text = "AAECAwQF";
    // The refusals, in order: empty input, six decoded bytes into a capacity of four, a zero
    // capacity, and a null buffer.
    EXPECT_FALSE(h.b64_decode(empty, out, len));
    EXPECT_FALSE(h.b64_decode(text, out, len));  // six bytes into four
    len = 0;
    EXPECT_FALSE(h.b64_decode(text, out, len));
    len = 4;
    EXPECT_FALSE(h.b64_decode(text, nullptr, len));
    // Every refusal must leave both len and the output bytes as they were.
    EXPECT_EQ(4, len);
    EXPECT_EQ(ByteStream(4, 9), ByteStream(out, out + 4));
    EXPECT_EQ("", h.b64_encode(bytes, 0));
    EXPECT_EQ("", h.b64_encode(nullptr, 3));
    // The four decode refusals give the first four lines in order, where "in" is the text length
    // and "out" the capacity; lines[5] comes from encoding through a null pointer.
    std::vector<std::string> lines = log.levelsAndTexts();
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(std::vector<std::string>(
                  {"4 b64_decode input error (in= 0, out=4)", "4 b64_decode BIO_read error",
                   "4 b64_decode input error (in= 8, out=0)", "4 b64_decode input error (in= 8, out=4)"}),
              std::vector<std::string>(lines.begin(), lines.begin() + 4));
    EXPECT_EQ("4 b64_encode input error 0x0 , 3", lines[5]);
}

}  // namespace nimbostore
