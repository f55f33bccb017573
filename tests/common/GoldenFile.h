#ifndef HAL_TESTS_GOLDENFILE_H
#define HAL_TESTS_GOLDENFILE_H

#include <gtest/gtest.h>

#include <string>

namespace HalTest {

// `name` in the folder "golden" beside the test's source file (pass __FILE__,
// absolute or relative to the build folder).
std::string goldenPath(char const* sourceFile, std::string const& name);

// Compares `actual` with the whole file. A difference is reported with the
// file's name and the first line that differs, both versions shown; a missing
// file fails too. Golden files are written by hand, never from the output.
::testing::AssertionResult matchesGolden(std::string const& path, std::string const& actual);

}  // namespace HalTest

#endif
