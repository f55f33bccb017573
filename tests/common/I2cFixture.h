#ifndef HAL_TESTS_I2C_I2CFIXTURE_H
#define HAL_TESTS_I2C_I2CFIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "core/LogSvc.h"

namespace I2cTest {

// The shared collector, read as "<level> <text>" lines without the line
// feed, the form the I2C tests compare against.
struct LogLines : HalTest::LogLines {
    std::vector<std::string> levelled() const {
        std::vector<std::string> out;
        for (auto const& l : all()) {
            std::string t = l.text;
            if (!t.empty() && t.back() == '\n') {
                t.pop_back();
            }
            out.push_back(std::to_string(l.level) + " " + t);
        }
        return out;
    }
    size_t count(std::string const& line) const {
        auto lines = levelled();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    size_t startingWith(std::string const& prefix) const {
        auto lines = levelled();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](std::string const& l) {
            return l.compare(0, prefix.size(), prefix) == 0;
        }));
    }
};

inline int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) {
            ++n;
        }
        closedir(d);
    }
    return n;
}

// Both bus nodes under a fixture root, the simulated backend, a fake clock
// and the log callback, for the life of a test.
class I2cFixture : public ::testing::Test {
protected:
    I2cFixture() : bus0(hw.sim().i2cBus(nodeAt("/dev/i2c-0"))), bus1(hw.sim().i2cBus(nodeAt("/dev/i2c/0"))) {}

    std::string nodeAt(std::string const& rel) {
        root.write(rel, "");
        return root.file(rel);
    }
    std::chrono::nanoseconds slept() { return clock.fake().slept(); }
    // The transfers to `addr`, each as its messages' bytes.
    std::vector<Hal::Hw::SimI2cBus::Transfer> to(Hal::Hw::SimI2cBus& bus, unsigned addr) {
        std::vector<Hal::Hw::SimI2cBus::Transfer> out;
        for (auto const& t : bus.trace()) {
            if (!t.msgs.empty() && t.msgs[0].addr == addr) {
                out.push_back(t);
            }
        }
        return out;
    }

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Time::ScopedFakeSource clock;
    LogLines log;
    Hal::Hw::SimI2cBus& bus0;  // "/dev/i2c-0"
    Hal::Hw::SimI2cBus& bus1;  // "/dev/i2c/0"
};

typedef std::vector<uint8_t> Bytes;

}  // namespace I2cTest

#endif
