// The entry of kelvor: the two option sets, the dispatch of exactly one
// command, the usage text, and the table of commands the dispatch calls.
#ifndef HAL_TOOLS_KELVOR_KELVORENTRY_H
#define HAL_TOOLS_KELVOR_KELVORENTRY_H

#include <functional>
#include <string>

#include "tools/common/FwmCalls.h"

namespace Kelvor {

// The option strings of the CAN flavour ("/usr/bin/morid" installed) and of
// the LOP flavour (otherwise).
extern const char kCanOptions[];
extern const char kLopOptions[];

// What the command line asked for.
struct Options {
    int blade = -1;
    // The word -b was given as, for the messages.
    std::string bladeWord;
    int power = -1;
    // The argument of -X, -N and -u: one text, the last of them wins.
    std::string text;
    // The file of -f, for the -g and -s items that take one.
    std::string fileName;
    bool debug = false;
    bool interactive = false;
    bool execCan = false;    // -X
    bool injectUns = false;  // -N
    bool file = false;       // -f
    bool update = false;     // -u
    bool versions = false;   // -v
    bool reset = false;      // -r
    bool capture = false;    // -c
    bool leds = false;       // -l
    // -g items.
    bool getSlot = false;
    bool getDssKey = false;
    bool getPwdMd5 = false;
    bool getPwdSha512 = false;
    bool getResetCounters = false;
    // -s items.
    bool setDssKey = false;
    bool setPwdMd5 = false;
    bool setPwdSha512 = false;
    bool setDefaultPwd = false;
};

// Reads the whole command line with getopt and the flavour's option string,
// up to the first word that stops it: Usage when the usage is due (-h, an
// option outside the set, a missing argument); Refused after the line that
// names what is wrong: a number that is not one the option takes (-b a
// blade number from 1, -p 0 or 1), an item word outside the lists, a -X or
// -N text that does not read (with their usage lines), a second action (-f
// beside an action that takes no file counts as one), a word that is no
// option's.
enum class ParseResult { Run, Usage, Refused };
ParseResult parseOptions(int argc, char** argv, bool canFlavour, Options& out);

// The commands the dispatch runs, by the names and arguments it calls them
// with; each gives the exit status. A command this build does not carry is
// left empty, and its dispatch step does not apply.
struct Commands {
    std::function<int(const std::string& text)> exec_can_cmd;
    std::function<int(const std::string& text)> inject_uns_data;
    std::function<int(int blade, bool debug)> print_versions;
    std::function<int(const std::string& unit, int blade, bool debug)> update_firmware;
    std::function<int(int blade, int on)> power_blade;
    std::function<int(int blade)> reset_blade;
    std::function<int(int blade)> get_reset_counts;
    std::function<int(int blade, bool debug)> blink_leds;
    // Console capture: standard input raw around it; the run then ends with 1
    // whatever the capture gave.
    std::function<void(int fd)> tty_raw;
    std::function<int(int blade)> capture_console;
    std::function<void()> tty_restore_exit;
    std::function<int(bool debug)> set_default_pwd;
    std::function<int(const std::string& file, bool debug)> get_dss_key;
    std::function<int(const std::string& file, bool debug)> set_dss_key;
    // Hash type 2 MD5, 4 SHA-512.
    std::function<int(const std::string& file, int type, bool debug)> get_pwd_hash;
    std::function<int(const std::string& file, int type, bool debug)> set_pwd_hash;
    // The interactive menu.
    std::function<int()> menu;
};

// Every command this build carries, the firmware commands calling `fwm`.
Commands defaultCommands(const HalTools::FwmCalls& fwm);

// The program: parses, dispatches and gives the exit status (its low eight
// bits reach the shell). Process-wide state (the cached local slot, getopt's
// position, ignored signals) stays behind: one run per process.
int run(int argc, char** argv, const Commands& commands);
int run(int argc, char** argv, const HalTools::FwmCalls& fwm);

// Prints the usage text on standard error and gives 1. It asks for the local
// slot, without a message when that fails.
int usage(const char* name);
void print_can_options();
void print_lop_options();

// Whether "/usr/bin/morid" and "/usr/bin/trelld" exist; asked afresh each
// time.
bool morid_present();
bool trelld_present();

// Thrown to end the run at once with `status`: run() catches it and gives the
// status, so that open sockets are still closed on the way. Not a standard
// exception, so no failure handler takes it.
struct ProgramExit {
    int status;
};

}  // namespace Kelvor

#endif
