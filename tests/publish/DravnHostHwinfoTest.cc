// The host's hardware-version records, BIOS revision and CPU dies and
// cores: what each message carries, and that each kind of fact survives the
// failures of the others.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DravnFactsKit.h"
#include "dravn/dravnmsg.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::Fault;
using HalTest::published;

// Builds a fake hardware-version device. Its description is the name plus " board", which is the
// same text hwRecord expects, so the two helpers must change together.
Hal::HwVerInfo::Device hwDevice(const char* name, unsigned kind,
                                std::map<std::string, std::string> versions) {
    Hal::HwVerInfo::Device d;
    d.name = name;
    d.kind = kind;
    d.description = std::string(name) + " board";
    d.attributes = std::move(versions);
    return d;
}

// The expected record for one device, carrying the host slot. Each attribute becomes a structure
// of two strings, name then value, in the order given. That order must match the publisher's walk,
// which is sorted by key because the source is a std::map.
DravnItem hwRecord(const char* name, unsigned kind, uint16_t slot,
                   std::vector<std::pair<const char*, const char*>> v) {
    DravnItems entries;
    for (const auto& e : v) {
        entries.push_back(DravnItem::structure(
            4912, {DravnItem::string(4913, e.first), DravnItem::string(4914, e.second)}));
    }
    return published(
        4915, {DravnItem::string(5041, name), DravnItem::ulong(5042, kind), DravnItem::uword(5011, slot),
               DravnItem::string(4917, std::string(name) + " board"), DravnItem::array(4918, 4912, entries)});
}

// The expected die message: the die name, the slot, then the number of CPUs on the die.
DravnItem cpuDie(const std::string& name, uint16_t slot, uint16_t cpus) {
    return published(
        9366, {DravnItem::string(9367, name), DravnItem::uword(9369, slot), DravnItem::uword(9368, cpus)});
}

// The expected core message: the core name, the name of its die, the slot, then the CPU number the
// core stands for.
DravnItem cpuCore(const std::string& name, const std::string& die, uint16_t slot, uint16_t cpu) {
    return published(9360, {DravnItem::string(9361, name), DravnItem::string(9362, die),
                            DravnItem::uword(9364, slot), DravnItem::uword(9363, cpu)});
}

// A die with its own id, which may differ from its key in the platform's map, and its CPU numbers.
Hal::CpuDie die(unsigned id, std::vector<unsigned short> cpus) {
    Hal::CpuDie d;
    d.id = id;
    d.cpus = std::move(cpus);
    return d;
}

class DravnHostHwinfo : public HalTest::DravnFactsFixture {
protected:
    // Runs the publisher on the fixture's socket and returns what the fake daemon received, as the
    // tests compare it.
    std::vector<DravnItems> publishHwinfo() {
        dravn_publish_host_hwinfo(sock.fd);
        return sentMessages();
    }
};

TEST_F(DravnHostHwinfo, RecordsThenBiosThenDiesAndCores) {
    HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
    p.slot = 3;
    p.hwVer = {hwDevice("cpld", 2, {{"rev", "7"}, {"build", "0x12"}}), hwDevice("fpga", 5, {})};
    // The loader's devices are published after the platform's, and they carry the platform slot 3
    // as well.
    HalTest::fakeLoader().hwVer = {hwDevice("bios", 9, {{"version", "4.1"}})};
    p.biosRev = "4.1.0";
    // The map orders the dies by key; the names carry the dies' own numbers.
    p.dies = {{0, die(0, {4, 5})}, {1, die(0x80000001u, {})}};
    // Expected order: platform records, loader records, the BIOS revision, then each die followed
    // by its cores. Die names are slot-id, so die 0 is "3-0" with 2 CPUs, and its cores "3-0-0"
    // and "3-0-1" carry CPUs 4 and 5. Id 0x80000001 prints as the signed -2147483647, giving
    // "3--2147483647", and with no CPUs that die has no cores.
    EXPECT_EQ((std::vector<DravnItems>{
                  {hwRecord("cpld", 2, 3, {{"build", "0x12"}, {"rev", "7"}})},
                  {hwRecord("fpga", 5, 3, {})},
                  {hwRecord("bios", 9, 3, {{"version", "4.1"}})},
                  {HalTest::modified(679, {DravnItem::string(4608, "4.1.0")})},
                  {cpuDie("3-0", 3, 2)},
                  {cpuCore("3-0-0", "3-0", 3, 4)},
                  {cpuCore("3-0-1", "3-0", 3, 5)},
                  {cpuDie("3--2147483647", 3, 0)},
              }),
              publishHwinfo());
    std::vector<std::string> lines = logLines();
    // Each attribute gets one log line and nothing else is logged here, so fpga, which has no
    // attributes, adds no line.
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: publishing device cpld: cpld board, build: 0x12",
                                        "012a0007:7: publishing device cpld: cpld board, rev: 7",
                                        "012a0007:7: publishing device bios: bios board, version: 4.1"}),
              lines);
}

// Each case fails one call; the expected messages show what the other sources still send, with the
// slot at its default of 0.
TEST_F(DravnHostHwinfo, EachKindOfFactSurvivesTheOthersFailures) {
    HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
    p.hwVer = {hwDevice("cpld", 2, {})};
    p.biosRev = "4.1.0";
    p.dies = {{0, die(1, {0})}};
    const DravnItem bios = HalTest::modified(679, {DravnItem::string(4608, "4.1.0")});
    const struct {
        const char* svc;  // platform or loader
        const char* op;
        Fault fault;
        std::vector<DravnItems> sent;
        std::vector<std::string> lines;
    } cases[] = {
        {"loader",
         "getHwVerInfo",
         Fault::stdError,
         {{bios}, {cpuDie("0-1", 0, 1)}, {cpuCore("0-1-0", "0-1", 0, 0)}},
         {"012a0004:4: Unable to publish hardware version info -- error: loader table"}},
        {"platform",
         "getBiosRev",
         Fault::nonStandard,
         {{hwRecord("cpld", 2, 0, {})}, {cpuDie("0-1", 0, 1)}, {cpuCore("0-1-0", "0-1", 0, 0)}},
         {"012a0004:4: Unable to publish bios version -- error: unknown exception"}},
        {"platform",
         "getCpuDies",
         Fault::stdError,
         {{hwRecord("cpld", 2, 0, {})}, {bios}},
         {"012a0003:3: Unable to publish cpu core: loader table"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Both fakes' faults are cleared first, so each case fails only its own call and none
        // carries over.
        p.faults.clear();
        HalTest::fakeLoader().faults.clear();
        (std::string(c.svc) == "loader" ? HalTest::fakeLoader().faults : p.faults)
            .set(c.op, c.fault, "loader table");
        log.clear();
        // The failure must stay inside the publisher: nothing may throw out of it.
        EXPECT_NO_THROW(EXPECT_EQ(c.sent, publishHwinfo()));
        EXPECT_EQ(c.lines, logLines());
    }
}

TEST_F(DravnHostHwinfo, NothingToTellSendsNothing) {
    // With untouched fakes nothing is sent, and only the empty hardware-version line is logged.
    // The missing BIOS revision and dies add no line.
    EXPECT_TRUE(publishHwinfo().empty());
    EXPECT_EQ(std::vector<std::string>{"012a0007:7: hwv is empty"}, logLines());
}

TEST_F(DravnHostHwinfo, RecordsGoOnTheLiveConnectionTheRestOnTheDescriptorGiven) {
    HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
    p.hwVer = {hwDevice("cpld", 2, {})};
    p.biosRev = "4.1.0";
    p.dies = {{0, die(0, {})}};
    // With descriptor -1 the records still reach the daemon. The BIOS revision and the die each
    // fail their send and log one error. The die has no CPUs, so no core is tried.
    dravn_publish_host_hwinfo(-1);
    EXPECT_EQ(std::vector<DravnItems>{{hwRecord("cpld", 2, 0, {})}}, sentMessages());
    EXPECT_EQ(1, log.countWith("Error sending platform = "));
    EXPECT_EQ(1, log.countWith("Error sending cpu_die_info_create = "));
}

TEST_F(DravnHostHwinfo, AFailedRecordSendStopsTheRecordsOnly) {
    HalTest::FakePlatformSvc& p = HalTest::fakePlatform();
    p.hwVer = {hwDevice("a", 1, {}), hwDevice("b", 2, {}), hwDevice("c", 3, {})};
    p.dies = {{0, die(0, {})}, {1, die(1, {})}};
    // The second send fails: record a goes out, b fails, and c is never tried, yet both dies are
    // still sent. No BIOS revision is set, so none is sent.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 2, DRAVN_E_IO));
    EXPECT_EQ(
        (std::vector<DravnItems>{{hwRecord("a", 1, 0, {})}, {cpuDie("0-0", 0, 0)}, {cpuDie("0-1", 0, 0)}}),
        publishHwinfo());
    EXPECT_EQ(std::vector<std::string>{"012a0003:3: Error sending hardware_version_info = 102010c"},
              logLines());

    // A die whose message fails does not stop the next one.
    p.hwVer.clear();
    // With no records left, the first send is die 0-0. It fails, and die 0-1 still goes out.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 1, DRAVN_E_IO));
    log.clear();
    EXPECT_EQ((std::vector<DravnItems>{{cpuDie("0-1", 0, 0)}}), publishHwinfo());
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: hwv is empty",
                                        "012a0003:3: Error sending cpu_die_info_create = 102010c"}),
              logLines());
}

}  // namespace
