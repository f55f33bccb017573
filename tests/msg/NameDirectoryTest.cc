/*
 * Checks NameDirectory_, which reads a text file of lines that hold a transport address and
 * optionally a component name, then answers which addresses belong to a component and which
 * address is the first default. Lines without a name act as default addresses. Comment, blank,
 * overlong and invalid lines are skipped, and the last two kinds are reported through the
 * talvo_tessl log. The table-driven test writes each case to a fresh file and compares the address
 * list, the first default and every log line; further tests cover the default path, failures,
 * reopening and the line-by-line getEntry reader.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestFiles.h"
#include "msg/NameDirectory_.h"

namespace {

using libkarst::SP_StdString_;
using libkarst::SP_Utf8String_;
using libkarst::Utf8String_;

// Collects a component's addresses in the order the directory returns them, which the cases expect
// to be file order; the lookup itself must report success.
std::vector<std::string> addressesOf(NameDirectory_& d, char const* component) {
    std::list<SP_StdString_> list;
    EXPECT_TRUE(d.getTransportAddresses(SP_Utf8String_(new Utf8String_(component)), list));
    std::vector<std::string> out;
    for (SP_StdString_ const& a : list) {
        out.push_back(*a);
    }
    return out;
}

// Returns "(none)" when there is no default, so cases can compare a plain string; the lookup still
// has to succeed.
std::string firstDefault(NameDirectory_ const& d) {
    SP_StdString_ a;
    EXPECT_TRUE(d.getFirstDefaultTransportAddress(a));
    return a.isNull() ? std::string("(none)") : *a;
}

typedef std::vector<std::string> Lines;

// One row of the table: the file text, the component looked up, and what must come out, including
// one substring per expected log line.
struct DirCase {
    char const* what;
    std::string file;
    char const* component;
    Lines addresses;  // of the component, in file order
    std::string firstDefault;
    Lines logParts;  // one per logged line, in order
};

TEST(NameDirectory, ReadsEveryRuleOfTheFile) {
    std::string const addr256 = "local:///" + std::string(256 - 9, 'a');
    std::string const addr257 = "local:///" + std::string(257 - 9, 'a');
    DirCase const cases[] = {
        {"two addresses in file order and one default",
         "local:///run/b1 ServerB\ninettcp://10.0.0.1:500\ninettcp://10.0.0.2:600 ServerB\n# comment line\n",
         "ServerB",
         {"local:///run/b1", "inettcp://10.0.0.2:600"},
         "inettcp://10.0.0.1:500",
         {}},
        {"leading blanks and tabs; comment lines skipped",
         " \t local:///run/b1\tServerB\n\t# local:///run/no ServerB\n   \n\n",
         "ServerB",
         {"local:///run/b1"},
         "(none)",
         {}},
        {"comment right after the address or after blanks makes a default",
         "local:///run/d1#ServerB\nlocal:///run/d2   # ServerB\nlocal:///run/b ServerB#x\n",
         "ServerB",
         {"local:///run/b"},
         "local:///run/d1",
         {}},
        {"only the first two fields count",
         "local:///run/b1 ServerB extra fields here\n",
         "ServerB",
         {"local:///run/b1"},
         "(none)",
         {}},
        {"line of 257 characters skipped, 256 read",
         addr257 + " X\n" + addr256 + "\n" + addr257 + "\n",
         "X",
         {},
         addr256,
         {"HAL Directory file line 1 is too long (259). Ignored",
          "HAL Directory file line 3 is too long (257). Ignored"}},
        {"address of 9 characters skipped, 10 read",
         "local://a ServerB\nlocal://ab ServerB\ninettcp:// ServerB\ninetudp://\n",
         "ServerB",
         {"local://ab", "inettcp://"},
         "inetudp://",
         {"HAL Directory file line 1 is invalid. Ignored local://a ServerB"}},
        {"missing final line end still gives every entry",
         "local:///run/b1 ServerB\nlocal:///run/b2 ServerB",
         "ServerB",
         {"local:///run/b1", "local:///run/b2"},
         "(none)",
         {"NameDirectory_::getEntry(): bad file"}},
        {"carriage return stays in the name",
         "local:///run/b1 ServerB\r\nlocal:///run/b2 ServerB\n",
         "ServerB",
         {"local:///run/b2"},
         "(none)",
         {}},
        {"names compare exactly",
         "local:///run/b1 serverb\nlocal:///run/b2 ServerBB\n",
         "ServerB",
         {},
         "(none)",
         {}},
        {"empty file", "", "ServerB", {}, "(none)", {}},
    };
    // Each case gets its own directory, log capture and directory object, so neither entries nor
    // log lines carry over between cases.
    for (DirCase const& c : cases) {
        SCOPED_TRACE(c.what);
        HalTest::TempDir dir;
        dir.write("names", c.file);
        HalTest::LogCapture log("talvo_tessl");
        NameDirectory_ d;
        ASSERT_TRUE(d.open(dir.file("names").c_str()));
        EXPECT_EQ(c.addresses, addressesOf(d, c.component));
        EXPECT_EQ(c.firstDefault, firstDefault(d));
        Lines lines = log.lines();
        // The number of log lines is checked first, so an unexpected extra warning fails the case
        // even when every expected part is found.
        ASSERT_EQ(c.logParts.size(), lines.size()) << log.text();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(std::string::npos, lines[i].find(c.logParts[i])) << lines[i];
        }
    }
}

TEST(NameDirectory, DefaultPathIsUnderTheRoot) {
    HalTest::FixtureRoot root;
    root.write("etc/hal.names.directory", "local:///run/host Host_GRusk\n");
    NameDirectory_ d;
    // A null path makes open read etc/hal.names.directory under the fixture root.
    ASSERT_TRUE(d.open(nullptr));
    EXPECT_EQ(Lines{"local:///run/host"}, addressesOf(d, "Host_GRusk"));
}

TEST(NameDirectory, FailuresAreReported) {
    HalTest::TempDir dir;
    HalTest::LogCapture log("talvo_tessl");
    NameDirectory_ d;
    std::string missing = dir.file("missing");
    // A missing file makes open fail with a logged message that names the path.
    EXPECT_FALSE(d.open(missing.c_str()));
    std::list<SP_StdString_> list;
    list.push_back(SP_StdString_(new std::string("stale")));
    // A null component name fails the lookup and logs, and the list is still cleared, dropping the
    // entry put there beforehand.
    EXPECT_FALSE(d.getTransportAddresses(SP_Utf8String_(), list));
    EXPECT_TRUE(list.empty());
    Lines lines = log.lines();
    ASSERT_EQ(2u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos,
              lines[0].find("NameDirectory_::open(): can't open directory file " + missing + "."));
    EXPECT_NE(std::string::npos,
              lines[1].find("NameDirectory_::getTransportAddresses(): null sp_componentName"));
}

TEST(NameDirectory, ReopenAndCloseStartAfresh) {
    HalTest::TempDir dir;
    dir.write("one", "inettcp://10.0.0.1:1\nlocal:///run/a A\n");
    dir.write("two", "inettcp://10.0.0.2:2\nlocal:///run/b A\n");
    NameDirectory_ d;
    ASSERT_TRUE(d.open(dir.file("one").c_str()));
    // Opening a second file replaces the first file's entries and default, and close leaves no
    // entries; lookups still succeed with empty results.
    ASSERT_TRUE(d.open(dir.file("two").c_str()));
    EXPECT_EQ(Lines{"local:///run/b"}, addressesOf(d, "A"));
    EXPECT_EQ("inettcp://10.0.0.2:2", firstDefault(d));
    d.close();
    EXPECT_EQ(Lines{}, addressesOf(d, "A"));
    EXPECT_EQ("(none)", firstDefault(d));
}

TEST(NameDirectory, GetEntryReadsOneEntryAtATime) {
    HalTest::TempDir dir;
    dir.write("names", "# head\nlocal:///run/a A\n\ninettcp://10.0.0.9:9\n");
    std::ifstream in(dir.file("names"));
    // getEntry reads from any stream and skips comment and blank lines. line counts every line
    // consumed: 2 after the comment and the first entry, then 4 after the blank line and the
    // nameless entry.
    unsigned int line = 0;
    SP_StdString_ address;
    SP_Utf8String_ name;
    ASSERT_TRUE(NameDirectory_::getEntry(&in, line, address, name));
    EXPECT_EQ("local:///run/a", *address);
    EXPECT_EQ("A", name->str());
    EXPECT_EQ(2u, line);
    ASSERT_TRUE(NameDirectory_::getEntry(&in, line, address, name));
    EXPECT_EQ("inettcp://10.0.0.9:9", *address);
    EXPECT_TRUE(name->empty());
    EXPECT_EQ(4u, line);
    // At end of input getEntry still returns true, but with a null address, which is how a caller
    // detects the end.
    ASSERT_TRUE(NameDirectory_::getEntry(&in, line, address, name));
    EXPECT_TRUE(address.isNull());
}

}  // namespace
