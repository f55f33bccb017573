/*
 * Gives tests a fresh temporary directory that is removed when its object goes, and a fixture root
 * that points the HAL root variable at such a directory and then restores the variable. Also reads
 * a whole file and finds a test's source folder.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/HalRoot.h"

namespace fs = std::filesystem;

namespace HalTest {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so the template must sit in a writable string.
    std::string tmpl = (fs::temp_directory_path() / "haltest.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(std::string const& rel) const {
    std::string r = rel;
    // Leading slashes are stripped so that "/a/b" lands below this directory, not at the
    // filesystem root.
    while (!r.empty() && r.front() == '/') {
        r.erase(0, 1);
    }
    return m_path + "/" + r;
}

void TempDir::write(std::string const& rel, std::string const& contents) const {
    fs::path p = file(rel);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

FixtureRoot::FixtureRoot() {
    char const* old = std::getenv(Hal::kHalRootEnv);
    // Whether the variable was set at all is kept apart from its value, so the destructor can
    // unset it instead of setting it to an empty text.
    m_hadSaved = old != nullptr;
    if (m_hadSaved) {
        m_saved = old;
    }
    setenv(Hal::kHalRootEnv, path().c_str(), 1);
}

FixtureRoot::~FixtureRoot() {
    if (m_hadSaved) {
        setenv(Hal::kHalRootEnv, m_saved.c_str(), 1);
    } else {
        unsetenv(Hal::kHalRootEnv);
    }
}

std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

}  // namespace HalTest

std::string HalTest::sourceDir(char const* file) {
    std::string here(file);
    // A relative __FILE__ is taken as relative to HAL_TEST_BUILD_DIR; a path with no slash gives
    // ".".
    if (here.empty() || here[0] != '/') {
        here = std::string(HAL_TEST_BUILD_DIR) + "/" + here;
    }
    std::string::size_type slash = here.rfind('/');
    return slash == std::string::npos ? std::string(".") : here.substr(0, slash);
}
