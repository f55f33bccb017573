// The NIC platforms' store: a record made of two words of the management
// NIC's EEPROM, and no raw store.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "base/HwBackend.h"
#include "base/SimNetIf.h"
#include "core/SvcErr.h"
#include "dev/net/MiiNicDev.h"
#include "svc/store/NicStoreSvc.h"

namespace {

// Raw store bytes, and the system-information record that readSysInfo fills in.
typedef std::vector<uint8_t> Bytes;
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;

// Writes word little-endian from byte at onward. For example, putWord(e, 12, 42) leaves 42, 0, 0,
// 0 in bytes 12 to 15.
void putWord(Bytes& eeprom, std::size_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        eeprom[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// The record with only the two texts, terminated, the rest zero.
Bytes recordWith(const std::string& serial, const std::string& part) {
    SysInfo info;
    // Zeroing first makes every byte after the two texts zero, so each text ends terminated as
    // long as it is shorter than its field.
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.serialNumber, serial.data(), serial.size());
    std::memcpy(info.partNumber, part.data(), part.size());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
    return Bytes(p, p + sizeof info);
}

// Each test gets a scoped simulated backend holding one NIC named eth0, plus a capture of log
// lines. nic refers into hw, so hw must be declared before nic: member initialisation follows
// declaration order.
class NicStore : public ::testing::Test {
protected:
    NicStore() : nic(hw.sim().netIfs().addNic("eth0")) {}

    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimNetIf::Nic& nic;
    HalTest::LogLines log;
};

TEST_F(NicStore, TheRecordIsMadeOfTwoEepromWords) {
    struct Case {
        const char* what;
        std::size_t eepromSize;
        uint32_t serial;
        uint32_t part;
        std::string wantSerial;
        std::string wantPart;
        std::vector<std::string> failures;
    };
    // The serial word goes at byte 12 and the part word at byte 16. For example, part 0x000A0B0C
    // splits into its upper three bytes, 0x000A0B = 2571, and its low byte, 0x0C = 12, giving
    // 200-2571-12. A serial of all ones comes out as -1 padded to six places.
    const Case cases[] = {
        {"both", 20, 42, 0x000A0B0C, "qvt000042s", "200-2571-12", {}},
        {"wide values", 20, 12345, (4660u << 8) | 86, "qvt012345s", "200-4660-86", {}},
        {"all ones", 20, 0xFFFFFFFF, 0xFFFFFFFF, "qvt-00001s", "200-16777215-255", {}},
        {"no part word", 16, 7, 0, "qvt000007s", "200-0000-00", {"unable to read 200 level part#"}},
        {"no EEPROM",
         0,
         0,
         0,
         "qvt000000s",
         "200-0000-00",
         {"unable to read talvo serial#", "unable to read 200 level part#"}},
    };
    Hal::NicStoreSvc store;
    EXPECT_STREQ("NIC Server Storage", store.getComponentName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The EEPROM is filled with 0xEE and then cut to eepromSize. Size 16 drops the part word
        // and size 0 leaves no EEPROM, and the expected texts show a missing word read as zero.
        nic.eeprom.assign(20, 0xEE);
        putWord(nic.eeprom, 12, c.serial);
        putWord(nic.eeprom, 16, c.part);
        nic.eeprom.resize(c.eepromSize);
        log.clear();
        SysInfo info;
        // Filling with 0xAA shows whether readSysInfo writes every byte of the record, since the
        // expected record is zero past the texts.
        std::memset(&info, 0xAA, sizeof info);
        // The same count comes back even when both words are missing; the failures show only at
        // debug level.
        EXPECT_EQ(338, store.readSysInfo(info));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
        EXPECT_EQ(recordWith(c.wantSerial, c.wantPart), Bytes(p, p + sizeof info));
        EXPECT_EQ(c.failures, log.with(Hal::LOG_LVL_DEBUG, "unable to read"));
        EXPECT_EQ(std::vector<std::string>{"serial:" + c.wantSerial},
                  log.with(Hal::LOG_LVL_DEBUG, "serial:"));
        EXPECT_EQ(std::vector<std::string>{"200 level part num:" + c.wantPart},
                  log.with(Hal::LOG_LVL_DEBUG, "200 level part num:"));
    }
}

TEST_F(NicStore, RawAccessIsRefusedWithoutTouchingTheNic) {
    Hal::NicStoreSvc store;
    nic.eeprom.assign(20, 0);
    putWord(nic.eeprom, 12, 5);
    // A request that reached the NIC would use up this failure.
    hw.sim().netIfs().failNext(1, EIO);
    Bytes v = {1, 2};
    try {
        // Both raw calls must throw NoSuchSvcErr naming the method, and they must leave v as it
        // was.
        store.read(v, 0, 4);
        ADD_FAILURE() << "nothing thrown";
    } catch (const Hal::NoSuchSvcErr& e) {
        EXPECT_STREQ("virtual ssize_t Hal::NicStoreSvc::read(Hal::ByteStream&, uint32_t, ssize_t)", e.what());
    }
    try {
        store.write(v, 0);
        ADD_FAILURE() << "nothing thrown";
    } catch (const Hal::NoSuchSvcErr& e) {
        EXPECT_STREQ("virtual ssize_t Hal::NicStoreSvc::write(const Hal::ByteStream&, uint32_t)", e.what());
    }
    EXPECT_EQ((Bytes{1, 2}), v);
    SysInfo info;
    // The failure armed above is still pending, so this read takes it and the serial comes back as
    // zero rather than 5. This shows that neither raw call reached the NIC.
    store.readSysInfo(info);
    EXPECT_STREQ("qvt000000s", info.serialNumber);
}

TEST_F(NicStore, ANicWithoutAPhyCannotCarryTheStore) {
    // The simulated eth0 is given no PHY, and constructing the service must then throw
    // MiiNicPhyAddrErr.
    hw.sim().netIfs().addNic("eth0").mii = false;
    EXPECT_THROW(Hal::NicStoreSvc(), Hal::MiiNicPhyAddrErr);
}

// On the kernel's own requests: a veth named "eth0" has neither a PHY nor an
// EEPROM, and the device refuses an interface without a PHY.
TEST(NicStoreVeth, AVethWithoutAPhyIsRefusedWithTheDevicesError) {
    HAL_RUN_ISOLATED(
        [] {
            // A non-empty result from makeVeth gives the reason the veth could not be made, and
            // the test is then reported as skipped rather than failed.
            std::string r = HalTest::makeVeth("eth0", "peer0");
            if (!r.empty()) {
                return "SKIP: " + r;
            }
            std::string error;
            try {
                Hal::NicStoreSvc store;
            } catch (const Hal::DevErr& e) {
                error = e.what();
            }
            HAL_NS_CHECK(error == "MiiNic: failed to get intfc address ");
            // An empty string reports success to HAL_RUN_ISOLATED.
            return std::string();
        },
        true);
}

}  // namespace
