// The default behaviour that every service inherits from its interface.

#include <gtest/gtest.h>

#include "FakeMgmtIfSvc.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "core/DevErr.h"
#include "core/SvcErr.h"
#include "svc/annun/AnnunSvc.h"
#include "svc/con/ConSvc.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace {

// A byte vector rather than a fixed array, so rows can test bases shorter or longer than six
// bytes.
typedef std::vector<uint8_t> Mac;

// A platform that knows a base address and keeps a running MAC offset.
class MacPlatform : public Hal::PlatformSvc {
public:
    Mac base;
    uint16_t offset = 0;

    void getMacInfo(MacInfo& out) override { out.baseMac = base; }
    void getPlatformLimit(PlatformLimit&) override {}
    // The getter and setter pair lets a rule read and advance the offset, and the tests read
    // offset to see by how much it moved.
    uint16_t currentMacOffset() override { return offset; }
    void currentMacOffset(uint16_t index) override { offset = index; }
};

Hal::Intfc intfc(const std::string& name, uint32_t owner, uint8_t hidden = 0) {
    Hal::Intfc i;
    i.name = name;
    i.owner = owner;
    i.hidden = hidden;
    return i;
}

// The index is added to the first six bytes as a big-endian number with carry. For example, 33 FF
// FF plus 1 gives 34 00 00, and all-FF wraps to zeros. A five-byte base gives an empty result, and
// bytes past the sixth are copied unchanged.
TEST(PlatformMacRules, IndexedMacAddsBigEndianWithCarry) {
    struct {
        Mac base;
        uint16_t index;
        Mac expected;
    } const cases[] = {
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x10, {0x00, 0x11, 0x22, 0x33, 0x44, 0x65}},
        {{0x00, 0x11, 0x22, 0x33, 0xFF, 0xFF}, 1, {0x00, 0x11, 0x22, 0x34, 0x00, 0x00}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x11, 0x22, 0x33, 0x44}, 1, {}},
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0xFF, 0x77}, 1, {0x00, 0x11, 0x22, 0x33, 0x45, 0x00, 0x77}},
    };
    MacPlatform p;
    for (auto const& c : cases) {
        Mac base = c.base;
        // Preset to a non-empty value so that each row shows the output is replaced, not appended
        // to.
        Mac out = {0xAA};
        p.indexedMac(base, c.index, out);
        EXPECT_EQ(out, c.expected) << "index " << c.index;
    }
}

// Each call hands out the base plus the current offset, then advances the offset by one. Offset 2
// gives ..02, then ..03, and leaves the offset at 4. An empty base gives an empty address and
// leaves the offset alone.
TEST(PlatformMacRules, ChassisRuleHandsOutTheNextAddress) {
    MacPlatform p;
    p.base = {0x00, 0x11, 0x22, 0x33, 0x44, 0x00};
    p.offset = 2;
    Mac a, b;
    p.assignChassisBasedMac(a);
    p.assignChassisBasedMac(b);
    EXPECT_EQ(a, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x02}));
    EXPECT_EQ(b, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x03}));
    EXPECT_EQ(p.offset, 4);

    p.base.clear();
    p.offset = 2;
    p.assignChassisBasedMac(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(p.offset, 2);
}

TEST(PlatformMacRules, ManagementAndPmxRules) {
    MacPlatform p;
    // The management rule adds one to the last byte without carry: FF becomes 00 and the fifth
    // byte stays. A base shorter than six bytes gives an empty address.
    p.base = {0x00, 0x11, 0x22, 0x33, 0x44, 0xFF};
    Mac mac;
    p.assignMgmtBasedMac(mac);
    EXPECT_EQ(mac, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x00}));  // the fifth byte keeps its value
    p.base = {0x00, 0x11, 0x22};
    p.assignMgmtBasedMac(mac);
    EXPECT_TRUE(mac.empty());

    // The PMX rule keeps a fixed four-byte prefix and puts slot minus one and port minus one in
    // the last two bytes; for example, slot 2 port 1 gives 01 00. Slot 0 gives the same as slot 1,
    // and port 0 gives FF FF.
    struct {
        uint16_t slot, port;
        Mac expected;
    } const pmx[] = {
        {1, 1, {0x02, 0x01, 0x23, 0x45, 0x00, 0x00}}, {0, 1, {0x02, 0x01, 0x23, 0x45, 0x00, 0x00}},
        {1, 2, {0x02, 0x01, 0x23, 0x45, 0x00, 0x01}}, {2, 1, {0x02, 0x01, 0x23, 0x45, 0x01, 0x00}},
        {1, 0, {0x02, 0x01, 0x23, 0x45, 0xFF, 0xFF}},
    };
    for (auto const& c : pmx) {
        Mac out;
        p.assignPmxBasedMac(c.slot, c.port, out);
        EXPECT_EQ(out, c.expected) << "slot " << c.slot << " port " << c.port;
    }
}

// Take base ..50, offset 5, slot 1 and port 3. The chassis rule gives ..55, the management rule
// gives ..51, and the PMX rule gives 00 02 in its last bytes. Each row checks which of these a
// chooser picks for the interface's name and owner. A hidden switch interface under the Saskel
// chooser gets six zero bytes.
TEST(PlatformMacRules, ChoosersPickTheirRule) {
    const Mac base = {0x00, 0x11, 0x22, 0x33, 0x44, 0x50};
    const Mac pmx = {0x02, 0x01, 0x23, 0x45, 0x00, 0x02};
    const Mac mgmt = {0x00, 0x11, 0x22, 0x33, 0x44, 0x51};
    const Mac chassis = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const Mac zero = {0, 0, 0, 0, 0, 0};
    enum Chooser { DEFAULT, LUMO, SASKEL };
    struct {
        Chooser chooser;
        Hal::Intfc ifc;
        Mac expected;
    } const cases[] = {
        {DEFAULT, intfc("mgmt", Hal::Intfc::OWNER_HOST), chassis},
        {DEFAULT, intfc("0.3", Hal::Intfc::OWNER_PMX), pmx},
        {LUMO, intfc("mgmt", Hal::Intfc::OWNER_HOST), mgmt},
        {LUMO, intfc("2.1", Hal::Intfc::OWNER_SWITCH), chassis},
        {SASKEL, intfc("mgmt", Hal::Intfc::OWNER_PMX), pmx},
        {SASKEL, intfc("mgmt", Hal::Intfc::OWNER_HOST), mgmt},
        {SASKEL, intfc("2.1", Hal::Intfc::OWNER_SWITCH), chassis},
        {SASKEL, intfc("2.9", Hal::Intfc::OWNER_SWITCH, 1), zero},
    };
    for (auto const& c : cases) {
        // A fresh platform per row, so each chassis result starts from offset 5.
        MacPlatform p;
        p.base = base;
        p.offset = 5;
        Hal::Intfc ifc = c.ifc;
        std::string admin = "mgmt";
        Mac mac;
        if (c.chooser == DEFAULT) {
            p.assignIfcMac(ifc, 1, 3, admin, mac);
        } else if (c.chooser == LUMO) {
            p.assignLumoBasedMac(ifc, 1, 3, mac);
        } else {
            p.assignSaskelBasedMac(ifc, 1, 3, mac);
        }
        EXPECT_EQ(mac, c.expected) << "chooser " << c.chooser << " " << ifc.name;
    }
}

// The defaults leave the serial as it was but clear the chassis id, empty the CPLD bytes, base MAC
// and slot list, and report fenk state 1.
TEST(PlatformDefaults, AnswerNothingKnown) {
    MacPlatform p;
    std::string serial = "kept", chassis = "cleared";
    p.getSystemSerialId(serial);
    p.getChassisId(chassis);
    EXPECT_EQ(serial, "kept");
    EXPECT_EQ(chassis, "");
    std::vector<uint8_t> cpld = {1, 2, 3};
    EXPECT_EQ(p.readCpld(cpld, 0, 3), 0);
    EXPECT_TRUE(cpld.empty());
    Mac base = {9};
    p.getBaseMac(base);
    EXPECT_TRUE(base.empty());  // not six zero bytes
    EXPECT_EQ(p.getHypervisorFenkState(), 1);
    std::vector<uint16_t> slots = {1, 2};
    EXPECT_FALSE(p.getAliveSlots(slots));
    EXPECT_TRUE(slots.empty());
}

// Processors are grouped by their physical id. When no physical id follows, each processor becomes
// its own die keyed by its number, and a processor line with no number adds none. The count
// returned equals the number of dies, and each die's id equals its key.
TEST(PlatformDefaults, CpuDiesFromTheProcessorList) {
    HalTest::FixtureRoot root;
    struct {
        const char* cpuinfo;
        std::map<int, std::vector<unsigned short>> expected;
    } const cases[] = {
        {"processor\t: 0\nphysical id\t: 0\nprocessor\t: 1\nphysical id\t: 0\n"
         "processor\t: 2\nphysical id\t: 1\nprocessor\t: 3\nphysical id\t: 1\n",
         {{0, {0, 1}}, {1, {2, 3}}}},
        {"processor\t: 0\nmodel name\t: X\nprocessor\t: 1\nprocessor\t: 2\n", {{0, {0}}, {1, {1}}, {2, {2}}}},
        {"model name\t: X\nprocessor\t:\n", {}},
    };
    for (auto const& c : cases) {
        // Rewrites the fixture's cpuinfo for each row, so each row parses only its own text.
        root.write("/proc/cpuinfo", c.cpuinfo);
        MacPlatform p;
        std::map<int, Hal::CpuDie> dies;
        EXPECT_EQ(p.getCpuDies(dies), static_cast<int>(c.expected.size()));
        std::map<int, std::vector<unsigned short>> got;
        for (auto const& d : dies) {
            EXPECT_EQ(d.second.id, static_cast<unsigned>(d.first));
            got[d.first] = d.second.cpus;
        }
        EXPECT_EQ(got, c.expected) << c.cpuinfo;
    }
}

TEST(PlatformDefaults, CpuDiesWithoutAProcessorListFail) {
    HalTest::FixtureRoot emptyRoot;
    MacPlatform p;
    std::map<int, Hal::CpuDie> dies;
    // With no cpuinfo under the fixture root, the read fails with DevOpenErr rather than returning
    // zero dies.
    EXPECT_THROW(p.getCpuDies(dies), Hal::DevOpenErr);
}

class AttrSvc : public Hal::PlatformAttrSvc {
public:
    // Fills the map with the interface's default table. The map is ordered, so begin and rbegin
    // give the alphabetically first and last keys.
    AttrSvc() { defaults(attrs); }
    std::map<std::string, std::string>& attrList() override { return attrs; }
    std::map<std::string, std::string> attrs;
};

TEST(PlatformAttrDefaults, TableAndSetTest) {
    AttrSvc svc;
    auto& attrs = svc.attrList();
    EXPECT_EQ(attrs.size(), 27u);
    EXPECT_EQ(attrs.begin()->first, "enableFFP");
    EXPECT_EQ(attrs.rbegin()->first, "zrqCount");
    EXPECT_EQ(attrs["hasSwitch"], "true");
    // isAttrSet returns false only for the exact value false; 0, an empty string and False all
    // count as set.
    EXPECT_TRUE(svc.isAttrSet(attrs, "maxVlans"));  // "0" is not "false"
    EXPECT_FALSE(svc.isAttrSet(attrs, "hasLop"));
    EXPECT_FALSE(svc.isAttrSet(attrs, "hasHypervisorOffline"));
    attrs["hasLop"] = "";
    EXPECT_TRUE(svc.isAttrSet(attrs, "hasLop"));
    attrs["hasLop"] = "False";  // only "false" itself is unset
    EXPECT_TRUE(svc.isAttrSet(attrs, "hasLop"));
}

class TestStore : public Hal::StoreSvc {
public:
    ssize_t read(Hal::ByteStream&, uint32_t, ssize_t) override { return 0; }
    ssize_t write(const Hal::ByteStream&, uint32_t) override { return 0; }
    const char* getComponentName() override { return "Test Storage"; }
    ssize_t readSysInfo(_appliance_sysinfo_t&) override { return 0; }
};

TEST(StoreDefaults, MarketingNameTranslation) {
    HalTest::FixtureRoot root;
    // The file maps names to part numbers with name=part lines. The rows below show which of these
    // lines a part can match.
    root.write("/etc/hal/MARKETING-NAMES",
               "# products\n"
               "\n"
               "Alpha 100=400-1234-01 REV A\n"
               "Second=400-1234-01\n"
               "Beta 200=400-5678-02\r\n"
               "Spaced = 400-9999-01\n"
               "no separator here\n"
               "Empty Key=\n");
    TestStore store;
    const std::string fallback = "K55";
    // With nothing translated yet, getMarketingName returns the fallback object itself, as the
    // address comparison proves.
    EXPECT_EQ(&store.getMarketingName(fallback), &fallback);

    struct {
        const char* part;
        const char* expected;
    } const cases[] = {
        {"400-1234-01", "Alpha 100"},        // " REV" cut, first line wins
        {"400-1234-01 extra", "Alpha 100"},  // only the first word is looked up
        {"400-5678-02", "Beta 200"},         // carriage return ignored
        {"400-9999-01", ""},                 // the key keeps its leading blank
        {"", "Empty Key"},
        {"400-0000-00", ""},
    };
    for (auto const& c : cases) {
        std::string part = c.part;
        store.xlateMarketingName(&part[0]);
        // An empty translation shows up as the fallback, so rows with no match expect the fallback
        // string.
        EXPECT_EQ(store.getMarketingName(fallback), c.expected[0] ? c.expected : fallback) << c.part;
    }

    std::string part = "400-1234-01";
    store.xlateMarketingName(&part[0]);
    // A null part drops the name set by the previous call.
    store.xlateMarketingName(nullptr);
    EXPECT_EQ(store.getMarketingName(fallback), fallback);

    // A missing file empties a name an earlier call had set.
    store.xlateMarketingName(&part[0]);
    ASSERT_EQ(store.getMarketingName(fallback), "Alpha 100");
    // Removing the file and translating again clears the earlier name instead of keeping it.
    std::filesystem::remove(root.file("/etc/hal/MARKETING-NAMES"));
    store.xlateMarketingName(&part[0]);
    EXPECT_EQ(store.getMarketingName(fallback), fallback);
}

TEST(StoreDefaults, RecordHelpersAndDiskDefaults) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    const char mixed[] = {0x41, 0x01, 0x42, 0x00, 0x43};
    // Nonprintable bytes are dropped and the rest are packed together: 41 01 42 00 43 gives ABC
    // with return 0.
    EXPECT_EQ(Hal::StoreSvc::cleanNonPrintables(mixed, dst, 5, 8), 0);
    EXPECT_STREQ(dst, "ABC");
    const char zeros[3] = {0, 0, 0};
    std::memset(dst, 'x', sizeof dst);
    // A source with nothing printable returns -1 and leaves the destination untouched.
    EXPECT_EQ(Hal::StoreSvc::cleanNonPrintables(zeros, dst, 3, 8), -1);
    EXPECT_EQ(dst[0], 'x');
    char small[4];
    // The output is cut to the destination size minus one, leaving room for the terminator, so
    // four bytes hold abc.
    EXPECT_EQ(Hal::StoreSvc::cleanNonPrintables("abcdefghij", small, 10, 4), 0);
    EXPECT_STREQ(small, "abc");

    Hal::StoreSvc::_appliance_sysinfo_t info;
    // Filling with Z first means the only zero bytes afterwards are those nullTerminate wrote: one
    // at each listed field end and no others.
    std::memset(&info, 'Z', sizeof info);
    Hal::StoreSvc::nullTerminate(info);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
    const int ends[] = {19, 39, 59, 99, 119, 139, 159, 179, 199, 275, 295, 311, 315, 333, 337};
    int zeroCount = 0;
    for (size_t i = 0; i < sizeof info; ++i) {
        zeroCount += bytes[i] == 0;
    }
    EXPECT_EQ(zeroCount, 15);
    for (int e : ends) {
        EXPECT_EQ(bytes[e], 0) << e;
    }

    TestStore store;
    try {
        // The default updateDiskInfo throws a SvcErr whose text is its own signature; reaching the
        // next line means nothing was thrown.
        store.updateDiskInfo();
        ADD_FAILURE() << "no error";
    } catch (Hal::SvcErr const& e) {
        EXPECT_STREQ(e.what(), "virtual void Hal::StoreSvc::updateDiskInfo()");
    }
    std::vector<Hal::DiskInfo::Shelf> shelves(2);
    // The remaining disk defaults answer neutrally: no shelves, maximal remaining life, and a
    // margin that ignores the setter and stays 0.
    store.getDiskInfo(shelves);
    EXPECT_TRUE(shelves.empty());
    EXPECT_EQ(store.diskRemainingLife(1000, 50), std::numeric_limits<uint64_t>::max());
    store.setSsdMwiMargin(20);
    EXPECT_EQ(store.ssdMwiMargin(), 0);
    EXPECT_EQ(store.getInitialConfigSvc(), nullptr);
}

class TestCon : public Hal::ConSvc {
public:
    void setBaud(Hal::BAUD) override {}
    Hal::BAUD getBaud() override { return Hal::BAUD_NONE; }
};

TEST(ConsoleDefaults, RatesAndConversions) {
    TestCon con;
    std::vector<uint32_t> rates = {1, 2, 3, 4, 5, 6};
    // The list is replaced, not appended to, by the four rates. 38400 converts below but is not
    // offered.
    con.getValidBaudRate(rates);
    EXPECT_EQ(rates, std::vector<uint32_t>({9600, 19200, 57600, 115200}));

    const int table[] = {0, 9600, 19200, 38400, 57600, 115200};
    // Codes 0 to 5 map to the rates in table order and back again, with code 0 for rate 0.
    for (int code = 0; code <= 5; ++code) {
        EXPECT_EQ(con.uncnvrtBaud(static_cast<Hal::BAUD>(code)), table[code]);
        EXPECT_EQ(con.cnvrtBaud(table[code]), code);
    }
    // Codes past 5, including the largest value, throw BadParmSvcErr naming uncnvrtBaud. An
    // unknown rate such as 4800 throws naming cnvrtBaud.
    for (uint32_t bad : {6u, 0xFFFFFFFFu}) {
        try {
            con.uncnvrtBaud(static_cast<Hal::BAUD>(bad));
            ADD_FAILURE() << bad;
        } catch (Hal::BadParmSvcErr const& e) {
            EXPECT_STREQ(e.what(), "int Hal::ConSvc::uncnvrtBaud(Hal::BAUD)");
        }
    }
    try {
        con.cnvrtBaud(4800);
        ADD_FAILURE();
    } catch (Hal::BadParmSvcErr const& e) {
        EXPECT_STREQ(e.what(), "Hal::BAUD Hal::ConSvc::cnvrtBaud(int)");
    }
}

TEST(MgmtIfDefaults, CounterDifferenceWrapsOnce) {
    struct Counting : HalTest::FakeMgmtIfSvc {
        int requestStats(std::string&, Hal::_mgmt_if_counter_stat& s) override {
            s.pkts_in = 10;
            s.collisions = 7;
            return 0;
        }
    } svc;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // diffUint64 subtracts its second argument from its first, modulo 2 to the 64. So 3 minus 7 is
    // max minus 3, and 0 minus max is 1.
    EXPECT_EQ(svc.diffUint64(5, 5), 0u);
    EXPECT_EQ(svc.diffUint64(3, 7), max - 3);
    EXPECT_EQ(svc.diffUint64(0, max), 1u);

    Hal::_mgmt_if_counter_stat baseline, out;
    baseline.pkts_in = max - 4;
    baseline.collisions = 2;
    // diffStats subtracts the baseline from the counters the fake reports. 10 minus (max minus 4)
    // wraps to 15, 7 minus 2 is 5, and a counter the fake never sets comes out 0.
    svc.diffStats("mgmt", baseline, out);
    EXPECT_EQ(out.pkts_in, 15u);
    EXPECT_EQ(out.collisions, 5u);
    EXPECT_EQ(out.bytes_in, 0u);
}

TEST(MgmtIfDefaults, AddressAndRouteEquality) {
    Hal::MgmtIfSvc::MgmtIp a, b;
    a.ifname = b.ifname = "eth0";
    ASSERT_TRUE(a.addr.from_string("10.1.2.3"));
    ASSERT_TRUE(b.addr.from_string("10.1.2.3/24"));
    a.prefixLen = 24;
    b.cluster = true;
    // Equal even though the cluster flags differ and only b's address text carries the prefix; a
    // different interface name breaks equality.
    EXPECT_TRUE(a == b);
    b.ifname = "eth1";
    EXPECT_FALSE(a == b);

    Hal::MgmtIfSvc::MgmtRoute r1, r2;
    r1.ifname = r2.ifname = "eth0";
    ASSERT_TRUE(r1.dest.from_string("10.0.0.0"));
    r2.dest = r1.dest;
    r1.mtu = 1400;
    // A different MTU keeps the routes equal; a different metric does not.
    EXPECT_TRUE(r1 == r2);
    r2.metric = 5;
    EXPECT_FALSE(r1 == r2);
}

class TestWatchdog : public Hal::WatchdogSvc {
public:
    // Sets the limits that the default roundupInterval reads.
    TestWatchdog(uint16_t min, uint16_t max, uint16_t stepSecs) {
        minInterval = min;
        maxInterval = max;
        step = stepSecs;
    }
    int init() override { return 0; }
    int system_active() override { return 0; }
    int enable(u_int16_t) override { return 0; }
    int disable() override { return 0; }
    int touch(u_int16_t) override { return 0; }
    int reboot() override { return 0; }
    int close() override { return 0; }
};

TEST(WatchdogDefaults, RoundupInterval) {
    struct {
        uint16_t min, max, step, in, out;
    } const cases[] = {
        {1, 255, 1, 0, 1},  {1, 255, 1, 1, 1},   {1, 255, 1, 300, 255},       {2, 255, 1, 1, 2},
        {1, 255, 5, 7, 10}, {1, 613, 1, 30, 30}, {1, 0xFFFF, 256, 0xFFFF, 1},
    };
    // The input is raised to the minimum, cut to the maximum and rounded up to a multiple of step.
    // So 7 with step 5 becomes 10, 0 becomes 1, and 300 becomes 255.
    for (auto const& c : cases) {
        TestWatchdog wd(c.min, c.max, c.step);
        uint16_t v = c.in;
        wd.roundupInterval(&v);
        EXPECT_EQ(v, c.out) << "in " << c.in << " step " << c.step;
    }
}

class TestSw : public Hal::SwSvc {
public:
    const std::map<Hal::SwitchName, Hal::Switch>& swmap() const override { return sw; }
    const std::map<std::string, Hal::SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, Hal::PciDevInfo>& pci() const override { return nics; }
    std::map<Hal::SwitchName, Hal::Switch> sw;
    std::map<std::string, Hal::SwEdge> edges;
    std::map<std::string, Hal::PciDevInfo> nics;
};

TEST(SwitchDefaults, RecordsAndOperations) {
    Hal::Intfc i;
    EXPECT_EQ(i.enabled, 1);
    EXPECT_EQ(i.mtu, 1500u);
    EXPECT_EQ(i.speed, 0u);
    Hal::PciDevInfo nic;
    EXPECT_EQ(nic.bandwidth_factor, 1u);
    nic.devclass = 0x0200;
    nic.bus = 3;
    nic.vendor = 0x8086;
    nic.devindex = 10;
    std::ostringstream os;
    // Fields print in hex, so devindex 10 shows as a. The 17 after it prints in decimal, so the
    // operator leaves the stream base as it found it.
    os << nic << ' ' << 17;
    EXPECT_EQ(os.str(),
              "devclass(200):bus(3):slot(0):func(0):vendor(8086):devid(0):rev(0):"
              "devindex(a)owner(0)flags(0)bandwidth_factor(1) 17");

    TestSw sw;
    Hal::SwSvc::NimboVlanInfos infos;
    infos.status = 9;
    infos.version = 0xB701;
    infos.vlans["v"].tag = 5;
    // vlanInfos resets status to 0 and leaves the version and the VLAN map as given.
    sw.vlanInfos(infos, true);
    EXPECT_EQ(infos.status, 0u);
    EXPECT_EQ(infos.version, 0xB701);
    EXPECT_EQ(infos.vlans.size(), 1u);
    // adjustModid returns its second argument, and qbrxmap returns the same object on each call.
    EXPECT_EQ(sw.adjustModid(3, 7), 7);
    EXPECT_TRUE(sw.vtrunkmap().empty());
    EXPECT_EQ(&sw.qbrxmap(), &sw.qbrxmap());
}

TEST(SensorAndAnnunDefaults, NeutralAnswers) {
    struct Sens : Hal::SensorSvc {
        void getChassisFan(std::vector<FanStatus>&) override {}
        void getCpuInfo(std::vector<CpuStatus>&) override {}
        void getChassisTemp(std::vector<TempStatus>&) override {}
        void getChassisPwr(std::vector<PwrStatus>&) override {}
        int idxOffset() const override { return 0; }
    } sens;
    EXPECT_FALSE(sens.megaPktCached());
    EXPECT_FALSE(sens.bladeOverheat());
    // The sensor defaults report no cached packet and no overheat, removal returns 1, and an alert
    // leaves the message as it was.
    EXPECT_EQ(sens.removeUnsupportedSensorObjs(), 1);
    std::string msg = "kept";
    EXPECT_FALSE(sens.processSensorAlert({1, 2}, true, msg));
    EXPECT_EQ(msg, "kept");
    Hal::SensorSvc::MegaUdpValues values;
    std::memset(&values, 0x5A, sizeof values);
    // getMegaUdpValues leaves the structure untouched, so the fill pattern survives.
    sens.getMegaUdpValues(&values);
    EXPECT_EQ(values.mezzfan, 0x5A5A5A5Au);

    struct Annun : Hal::AnnunSvc {
        void ledInit() override {}
        void ledSet(Hal::LedFunction&, Hal::LedColor&, uint32_t&, uint32_t&, uint32_t&) override {}
        void lcdRegister(uint16_t) override {}
        void lcdUnregister() override {}
    } annun;
    // The LCD defaults to available but not active.
    EXPECT_TRUE(annun.lcdAvailable());
    EXPECT_FALSE(annun.lcdIsActive());
}

}  // namespace
