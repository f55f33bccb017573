#ifndef HAL_TESTS_REGISTRY_REGISTRYFAKES_H
#define HAL_TESTS_REGISTRY_REGISTRYFAKES_H

#include <string>
#include <vector>

#include "SvcFakes.h"
#include "core/LogCallback.h"

namespace RegTest {

// The test factory and its fakes (tests/common/SvcFakes.h).
using HalTest::config;
using HalTest::FakeConfig;
using HalTest::FakeFtry;
using HalTest::FakeMgmtIfSvc;
using HalTest::FakePlatformSvc;
using HalTest::kTestKey;
using HalTest::resetAll;

// Collects the class-side log lines while it lives.
class LogRecorder : public Hal::LogCallback {
public:
    struct Line {
        Hal::LogLevel level;
        std::string text;
    };
    LogRecorder();
    ~LogRecorder() override;
    void log(Hal::LogLevel level, std::string const& text, char const* file, unsigned int line,
             bool flag) override;
    bool has(Hal::LogLevel level, std::string const& text) const;
    std::vector<Line> lines;
};

}  // namespace RegTest

#endif
