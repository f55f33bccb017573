#ifndef HAL_TESTS_TESTFILES_H
#define HAL_TESTS_TESTFILES_H

#include <string>

namespace HalTest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& path() const { return m_path; }
    // `rel` below this directory ("a/b" or "/a/b" alike).
    std::string file(std::string const& rel) const;
    // Writes `contents` to `rel`, creating the directories on the way.
    void write(std::string const& rel, std::string const& contents) const;

private:
    std::string m_path;
};

// A fixture tree that HAL_ROOT points at for the life of the object.
class FixtureRoot : public TempDir {
public:
    FixtureRoot();
    ~FixtureRoot();

private:
    std::string m_saved;
    bool m_hadSaved;
};

std::string readFile(std::string const& path);

// The folder of a test's source file (pass __FILE__), for the data files kept
// beside it. The compiler cache shared between checkouts has the compiler see
// sources by paths relative to the build folder; those are completed here.
std::string sourceDir(char const* file);

}  // namespace HalTest

#endif
