#ifndef HAL_TESTS_BOARDDTCT_BOARDFIXTURE_H
#define HAL_TESTS_BOARDDTCT_BOARDFIXTURE_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

    // Whether a line of `level` ends in `text`.
    bool logged(Hal::LogLevel level, std::string const& text) const { return log.has(level, text + "\n"); }
};

}  // namespace BoardTest

#endif
