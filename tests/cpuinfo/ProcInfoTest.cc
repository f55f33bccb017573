/*
 * Tests ProcInfo's static readers against files written under a FixtureRoot. The processor list
 * provides the count, the "cpus" inventory entry and the grouping by die. A key=value file
 * provides the instance count. Each case makes its own root, so files do not carry from one case
 * to the next. LogLines captures the log where a test counts its lines.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "core/LogSvc.h"
#include "dev/pci/CpuInfoErr.h"
#include "dev/pci/ProcInfo.h"

namespace {

using Hal::ProcInfo;
using HalTest::LogLines;
using HalTest::FixtureRoot;

// Builds one processor record ending in a blank line. extra is inserted before the flags line and
// is used here for "cpu cores".
std::string block(int cpu, int die, const char* mhz, const char* extra = "") {
    return "processor\t: " + std::to_string(cpu) +
           "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU E5-2680 0 @ 2.70GHz\n"
           "cpu MHz\t\t: " +
           mhz + "\ncache size\t: 20480 KB\nphysical id\t: " + std::to_string(die) + "\n" + extra +
           "flags\t\t: fpu vme de pse\n\n";
}

TEST(CpuInfo, FourProcessorsOnTwoDies) {
    FixtureRoot root;
    // Only the first record has a "cpu cores" line. It says 2 cores, spread over dies 0 and 1.
    root.write("/proc/cpuinfo", block(0, 0, "2700.000", "cpu cores\t: 2\n") + block(1, 0, "1200.000") +
                                    block(2, 1, "1200.000") + block(3, 1, "2700.000"));
    EXPECT_EQ(ProcInfo::getNumCpus(), 4);

    std::vector<Hal::HwVerInfo::Device> devs(1);
    // The entry is appended after the existing one, so devs grows from 1 to 2.
    ProcInfo::getCpuInfo(devs);
    ASSERT_EQ(devs.size(), 2u);
    Hal::HwVerInfo::Device const& d = devs[1];
    EXPECT_EQ(d.name, "cpus");
    EXPECT_EQ(d.kind, 7u);
    EXPECT_EQ(d.description, "Intel(R) Xeon(R) CPU E5-2680 0 @ 2.70GHz");
    // The attributes come from the first record: 2700.000 MHz although two CPUs show 1200.000.
    // cores is the processor count 4 followed by the first record's cores per CPU, with two spaces
    // between.
    EXPECT_EQ(d.attributes,
              (std::map<std::string, std::string>{
                  {"cpu MHz", "2700.000"}, {"cache size", "20480 KB"}, {"cores", "4  (cores/cpu:2)"}}));

    std::map<int, Hal::CpuDie> dies;
    // Dies are keyed by physical id. CPUs 0 and 1 are on die 0, and 2 and 3 are on die 1.
    EXPECT_EQ(ProcInfo::getCpuDies(dies), 2u);
    ASSERT_EQ(dies.size(), 2u);
    EXPECT_EQ(dies[0].cpus, (std::vector<unsigned short>{0, 1}));
    EXPECT_EQ(dies[1].id, 1u);
    EXPECT_EQ(dies[1].cpus, (std::vector<unsigned short>{2, 3}));
    // A second pass appends to the same dies.
    EXPECT_EQ(ProcInfo::getCpuDies(dies), 2u);
    EXPECT_EQ(dies[1].cpus, (std::vector<unsigned short>{2, 3, 2, 3}));
}

TEST(CpuInfo, RecordEdges) {
    // In the first case, "Norv" and the first cpu MHz (800, not 900) are kept. The absent cache
    // size adds no attribute, and cores is just the count 2. In the second case, only
    // "processor\t: 0" counts. In the empty case the entry is still added, with cores "0".
    struct {
        const char* cpuinfo;
        const char* description;
        std::map<std::string, std::string> attributes;
        int cpus;
    } const cases[] = {
        // No model name and no cores per CPU: the defaults stay.
        {"processor\t: 0\ncpu MHz\t: 800\ncpu MHz\t: 900\nprocessor\t: 1\n",
         "Norv",
         {{"cpu MHz", "800"}, {"cores", "2"}},
         2},
        // Lines without ": value" and a bare "processor" key are skipped.
        {"processor\t:\nmodel name\t:\nprocessor\t: 0\nmodel name\t: X\ncpu cores\t:\n",
         "X",
         {{"cores", "1"}},
         1},
        {"", "Norv", {{"cores", "0"}}, 0},
    };
    for (auto const& c : cases) {
        FixtureRoot root;
        root.write("/proc/cpuinfo", c.cpuinfo);
        std::vector<Hal::HwVerInfo::Device> devs;
        ProcInfo::getCpuInfo(devs);
        ASSERT_EQ(devs.size(), 1u);
        EXPECT_EQ(devs[0].description, c.description) << c.cpuinfo;
        EXPECT_EQ(devs[0].attributes, c.attributes) << c.cpuinfo;
        EXPECT_EQ(ProcInfo::getNumCpus(), c.cpus) << c.cpuinfo;
    }
}

TEST(CpuInfo, MissingListThrows) {
    FixtureRoot root;
    std::map<int, Hal::CpuDie> dies;
    std::vector<Hal::HwVerInfo::Device> devs;
    // The unary plus turns each captureless lambda into a plain function pointer, so both share
    // one type in the initializer list.
    for (auto call : {+[] { ProcInfo::getNumCpus(); },
                      +[] {
                          std::vector<Hal::HwVerInfo::Device> d;
                          ProcInfo::getCpuInfo(d);
                      }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (Hal::CpuInfoErr const& e) {
            // Both calls throw CpuInfoErr with the same text. getCpuDies throws DevOpenErr
            // instead.
            EXPECT_STREQ(e.what(), "failed to read /proc/cpuinfo");
        }
    }
    EXPECT_THROW(ProcInfo::getCpuDies(dies), Hal::DevOpenErr);
}

TEST(Quasp, InstanceCount) {
    // The value is parsed as a leading integer: " 12abc" gives 12, and the first usable line wins
    // over later ones. The key is matched by prefix. ':' does not count as a separator. "x" gives
    // 0, negatives pass, and an overflowing value is clamped to 2147483647.
    struct {
        const char* text;
        int count;
    } const cases[] = {
        {"quasp_pmx_count=6\n", 6},
        {"other=1\nquasp_pmx_count= 12abc\nquasp_pmx_count=3\n", 12},
        {"quasp_pmx_count=\nquasp_pmx_count=4\n", 4},  // an empty value is skipped
        {"quasp_pmx_count_max=9\n", 9},                // matched by its beginning
        {"quasp_pmx_coun=9\nquasp_pmx_count:9\n", 0},
        {"quasp_pmx_count=x\n", 0},
        {"quasp_pmx_count=-2\n", -2},
        {"quasp_pmx_count=99999999999999999999\n", 2147483647},
        {"", 0},
    };
    for (auto const& c : cases) {
        FixtureRoot root;
        root.write("/var/db/quasp", c.text);
        LogLines log;
        EXPECT_EQ(ProcInfo::getNumPmxs(), c.count) << c.text;
        // None of these values, unparsable ones included, writes a log line.
        EXPECT_TRUE(log.all().empty());
    }
}

TEST(Quasp, MissingFileCountsZeroAndLogs) {
    FixtureRoot root;
    LogLines log;
    // When the file is missing, the count is 0 and exactly one error-level line names the file.
    EXPECT_EQ(ProcInfo::getNumPmxs(), 0);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].level, Hal::LOG_LVL_ERR);
    EXPECT_EQ(log.all()[0].text, "Can not open /var/db/quasp.\n");
}

}  // namespace
