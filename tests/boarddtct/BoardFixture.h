#ifndef HAL_TESTS_BOARDDTCT_BOARDFIXTURE_H
#define HAL_TESTS_BOARDDTCT_BOARDFIXTURE_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"

namespace BoardTest {

// A fixture root for /BOARD and the core's log lines.
class BoardFixture : public ::testing::Test {
protected:
    HalTest::FixtureRoot root;
    HalTest::LogLines log;

    void writeBoard(std::string const& text) { root.write("/BOARD", text); }
    bool boardExists() const { return std::ifstream(root.file("/BOARD")).is_open(); }
    std::string board() const { return HalTest::readFile(root.file("/BOARD")); }

    // The texts logged at `level`, without their line ends.
    std::vector<std::string> lines(Hal::LogLevel level) const {
        std::vector<std::string> out;
        for (auto const& l : log.lines) {
            if (l.level == level) {
                std::string t = l.text;
                if (!t.empty() && t.back() == '\n') {
                    t.pop_back();
                }
                out.push_back(t);
            }
        }
        return out;
    }
    bool logged(Hal::LogLevel level, std::string const& text) const {
        for (auto const& t : lines(level)) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace BoardTest

#endif
