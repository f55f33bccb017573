#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "dev/udev/Uevent.h"

namespace {

typedef std::map<std::string, std::string> Vars;

// A message with its NULs, without the literal's own.
template <std::size_t N>
std::string msg(char const (&text)[N]) {
    return std::string(text, N - 1);
}

TEST(Uevent, ReadsVariablesWithinTheGivenLength) {
    struct Case {
        std::string message;
        int len;  // -1: the whole message
        Vars vars;
    };
    Case const cases[] = {
        {msg("add@/block/sdb\0ACTION=add\0DEVPATH=/block/sdb\0"),
         -1,
         {{"ACTION", "add"}, {"DEVPATH", "/block/sdb"}}},
        {msg("h\0A=B=C\0"), -1, {{"A", "B=C"}}},
        // The last string has no NUL of its own; what follows is not ours.
        {msg("h\0A=1\0B=2XYZ"), 9, {{"A", "1"}, {"B", "2"}}},
        // A repeat takes the later value; strings without "=" are skipped.
        {msg("h\0A=1\0plain\0\0=empty\0A=2\0"), -1, {{"A", "2"}, {"", "empty"}}},
        // A header without its NUL, or nothing at all: no variables.
        {msg("add@/A=1"), -1, {}},
        {msg("h\0A=1\0"), 0, {}},
        {msg("h\0A=1\0"), 2, {}},
    };
    for (Case const& c : cases) {
        Hal::Uevent ev;
        ev.initializeWithMessage("h\0STALE=1\0", 10);
        int len = c.len < 0 ? static_cast<int>(c.message.size()) : c.len;
        EXPECT_TRUE(ev.initializeWithMessage(c.message.data(), len));
        Vars vars;
        ev.getEventVarTable(vars);
        EXPECT_EQ(c.vars, vars) << "case " << (&c - cases);
    }
}

TEST(Uevent, AbsentVariableIsEnteredEmpty) {
    Hal::Uevent ev;
    ev.initializeWithMessage("h\0ACTION=add\0", 13);
    EXPECT_EQ("add", ev.getEventVar("ACTION"));
    EXPECT_EQ("", ev.getEventVar("DEVPATH"));
    Vars vars;
    ev.getEventVarTable(vars);
    EXPECT_EQ((Vars{{"ACTION", "add"}, {"DEVPATH", ""}}), vars);
}

}  // namespace
