#ifndef HAL_TESTS_VELKKIT_H
#define HAL_TESTS_VELKKIT_H

// What the tests of the core's statistics tables (class Velk) stand on
// (library hal_svcfakes): a fixture with a fresh process's state, a reader
// of the published tables in a process of its own, and access to Velk's
// locks.
//
//   class MyTables : public HalTest::VelkFixture {};
//   TEST_F(MyTables, ...) {
//       HalTest::fakeAttrs().attrs["hasLop"] = "true";
//       ASSERT_EQ(0, Velk::updateCpld());
//       HalTest::VelkTable t = HalTest::readVelkTable("cpld_stat");
//       EXPECT_EQ("7", t.rows.at(0).at("val"));
//   }

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SvcFakes.h"
#include "TestFiles.h"
#include "stats/HalVelk.h"

// Velk's private state, for tests (a friend of Velk).
class VelkTestAccess {
public:
    static Hal::DevMutex& sensLock() { return Velk::updateSensLock_; }
    static Hal::DevMutex& cpldLock() { return Velk::updateCpldLock_; }
    static Hal::DevMutex& slotLock() { return Velk::updateSlotLock_; }
    static bool ownsChassisStats() { return Velk::ownsChassisStats(); }
};

namespace HalTest {

// One row as a reader in another process sees it: each column's value as
// text (integers in decimal, texts up to their NUL, other types as the
// statistics library prints them) and the row's bytes.
struct VelkRow {
    std::map<std::string, std::string> values;
    std::vector<unsigned char> bytes;

    std::string const& at(std::string const& column) const { return values.at(column); }
    // The 32-bit word at byte `offset` of the row, in host order.
    uint32_t word(std::size_t offset) const;
};

// What that reader found of one table.
struct VelkTable {
    bool subscribed = false;  // the directory "blade" could be read
    bool found = false;       // some segment in it has the table
    std::vector<VelkRow> rows;

    // The rows by the text of their "name" column.
    std::map<std::string, VelkRow> byName() const;
};

// Subscribes to "blade" in a forked process, as the tables' readers do,
// and gives every row of `table`.
VelkTable readVelkTable(std::string const& table);

// Runs `fn` in a forked process and gives what it returned (any bytes), or
// "" with a test failure when the process did not end normally. For a
// system of its own (a blade of a chassis) or a reader of the tables.
std::string inOwnProcess(std::function<std::string()> const& fn);

// Mappings of files into this process (from /proc/self/maps).
int mappingCount();

// Each test in a fresh process's state: statistics under the fixture root
// (HAL_ROOT), a registry of fakes (initFakes), Velk's state put back to
// load time, the test switches of the statistics library off, and the
// logging library's lines of the core captured, every level let through.
class VelkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // As a process started afresh on an empty statistics directory: Velk's
    // state, the registry of fakes and the files. For tables of cases.
    void startOver();
    // The file of segment `name` once published, and while it is being built.
    std::string bladeFile(std::string const& name) const;
    std::string privateFile(std::string const& name) const;
    static bool exists(std::string const& path);

    FixtureRoot root;
    ScopedLogLevel logLevel{"talvo_libhal", 7};
    LogCapture log{"talvo_libhal"};
};

}  // namespace HalTest

#endif
