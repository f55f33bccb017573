#ifndef HAL_TESTS_I2C_I2CFIXTURE_H
#define HAL_TESTS_I2C_I2CFIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "core/LogSvc.h"

namespace I2cTest {

// Log lines the core hands to the host.
struct LogLines : Hal::LogCallback {
    void log(Hal::LogLevel level, std::string const& text, char const*, unsigned int, bool) override {
        std::lock_guard<std::mutex> g(m);
        std::string t = text;
        if (!t.empty() && t.back() == '\n') {
            t.pop_back();
        }
        lines.push_back(std::to_string(level) + " " + t);
    }
    size_t count(std::string const& line) {
        std::lock_guard<std::mutex> g(m);
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    size_t startingWith(std::string const& prefix) {
        std::lock_guard<std::mutex> g(m);
        return size_t(std::count_if(lines.begin(), lines.end(), [&](std::string const& l) {
            return l.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    std::mutex m;
    std::vector<std::string> lines;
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
    I2cFixture() : bus0(hw.sim().i2cBus(nodeAt("/dev/i2c-0"))), bus1(hw.sim().i2cBus(nodeAt("/dev/i2c/0"))) {
        Hal::LogSvc::setCallback(&log);
    }
    ~I2cFixture() override { Hal::LogSvc::setCallback(nullptr); }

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
