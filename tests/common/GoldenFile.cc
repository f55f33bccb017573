#include "GoldenFile.h"

#include "TestFiles.h"

#include <fstream>
#include <sstream>

namespace HalTest {

namespace {

// Line `n` (from 1) and whether the text has it; the text after the last
// newline counts as a line only when it is not empty.
bool lineAt(std::string const& text, std::size_t n, std::string& line) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t const nl = text.find('\n', start);
        if (nl == std::string::npos) {
            return false;
        }
        start = nl + 1;
    }
    if (start >= text.size()) {
        return false;
    }
    std::size_t const nl = text.find('\n', start);
    line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    return true;
}

}  // namespace

std::string goldenPath(char const* sourceFile, std::string const& name) {
    return sourceDir(sourceFile) + "/golden/" + name;
}

::testing::AssertionResult matchesGolden(std::string const& path, std::string const& actual) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ::testing::AssertionFailure() << "golden file " << path << " cannot be read";
    }
    std::ostringstream os;
    os << in.rdbuf();
    std::string const expected = os.str();
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    for (std::size_t n = 1;; ++n) {
        std::string want;
        std::string got;
        bool const hasWant = lineAt(expected, n, want);
        bool const hasGot = lineAt(actual, n, got);
        if (hasWant != hasGot || want != got) {
            return ::testing::AssertionFailure()
                   << path << ": first difference at line " << n << "\n  expected: "
                   << (hasWant ? want : "(end of file)") << "\n  actual:   " << (hasGot ? got : "(end of text)");
        }
        if (!hasWant) {
            // Same lines, different ending (a final newline or a carriage return).
            return ::testing::AssertionFailure()
                   << path << ": the lines agree but the endings differ (" << expected.size() << " bytes expected, "
                   << actual.size() << " given)";
        }
    }
}

}  // namespace HalTest
