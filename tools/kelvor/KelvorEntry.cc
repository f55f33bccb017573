#include "tools/kelvor/KelvorEntry.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/HalRoot.h"
#include "base/StrictNumber.h"
#include "tools/common/Complain.h"
#include "tools/kelvor/BladeActions.h"
#include "tools/kelvor/CanCommands.h"
#include "tools/kelvor/DaemonTalk.h"
#include "tools/kelvor/Firmware.h"
#include "tools/kelvor/LocalSlot.h"
#include "tools/kelvor/LopItems.h"

namespace Kelvor {

const char kCanOptions[] = "b:cdg:hIlp:ru:vX:N:";
const char kLopOptions[] = "b:df:g:hu:vp:rs:";

namespace {

const char kMoridPath[] = "/usr/bin/morid";
const char kTrelldPath[] = "/usr/bin/trelld";

bool exists(const char* path) {
    struct stat st;
    return ::stat(Hal::rootedPath(path).c_str(), &st) == 0;
}

// The words of -g and -s, compared exactly and in this order. The LOP
// usage line has always shown "resetcounts"; it is taken as well.
struct ItemWord {
    const char* word;
    bool Options::*flag;
    // Whether the item is read from or written to the file of -f.
    bool takesFile;
};
const ItemWord kGetItems[] = {{"slot", &Options::getSlot, false},
                              {"dsskey", &Options::getDssKey, true},
                              {"pwd-md5", &Options::getPwdMd5, true},
                              {"pwd-sha512", &Options::getPwdSha512, true},
                              {"resetcounters", &Options::getResetCounters, false},
                              {"resetcounts", &Options::getResetCounters, false}};
const ItemWord kSetItems[] = {{"dsskey", &Options::setDssKey, true},
                              {"pwd-md5", &Options::setPwdMd5, true},
                              {"pwd-sha512", &Options::setPwdSha512, true},
                              {"defaultpwd", &Options::setDefaultPwd, false}};

// An item word of -g or -s; false after the line that names the word and
// the words the option takes. `takesFile` tells whether the item goes with
// -f.
template <std::size_t N>
bool setItem(const ItemWord (&items)[N], char option, const char* word, Options& o, bool& takesFile) {
    std::string known;
    for (const ItemWord& item : items) {
        if (std::strcmp(word, item.word) == 0) {
            o.*item.flag = true;
            takesFile = item.takesFile;
            return true;
        }
        known += (known.empty() ? "" : "|") + std::string(item.word);
    }
    HalTools::complain("kelvor", "-%c: '%s' is not an item (%s)", option, word, known.c_str());
    return false;
}

// A run does one thing. `action` is an action as the command line gave it
// ("-p 0", "-g slot"); the same one again changes nothing, another is
// refused, both named.
bool twoActions(const std::string& first, const std::string& second) {
    HalTools::complain("kelvor", "%s and %s are two actions; give one", first.c_str(), second.c_str());
    return false;
}

bool takeAction(const std::string& action, std::string& taken) {
    if (taken.empty() || taken == action) {
        taken = action;
        return true;
    }
    return twoActions(taken, action);
}

// -b and -p as whole numbers: a blade from 1 (the chassis's slot count is
// checked once a daemon has told it), a power value 0 or 1. False after the
// one line that names the option and the word.
bool readBlade(const char* word, Options& o) {
    long long value = 0;
    if (!Hal::strictNumber(word, 1, INT_MAX, value)) {
        HalTools::complain("kelvor", "-b: '%s' is not a blade number", word);
        return false;
    }
    o.blade = static_cast<int>(value);
    o.bladeWord = word;
    return true;
}

bool readPower(const char* word, Options& o) {
    long long value = 0;
    if (!Hal::strictNumber(word, 0, 1, value)) {
        HalTools::complain("kelvor", "-p: '%s' is not 0 or 1", word);
        return false;
    }
    o.power = static_cast<int>(value);
    return true;
}

void sayNeitherDaemon() {
    HalTools::complain(
        "kelvor", "neither the CAN-bus daemon (%s) nor the lights-out-processor daemon (%s) is installed",
        Hal::rootedPath(kMoridPath).c_str(), Hal::rootedPath(kTrelldPath).c_str());
}

// Whether the update is the command that runs: the steps before it do not
// apply.
bool updateRuns(const Options& o, const Commands& c) {
    return o.update && c.update_firmware && !o.getSlot && !(o.execCan && c.exec_can_cmd) &&
           !(o.injectUns && c.inject_uns_data) && !(o.versions && c.print_versions);
}

// The blade of -b against the chassis's slot count, or against the
// usage's 1 to 8 when the chassis does not tell it. False after the line
// that names the blade.
bool bladeInChassis(const Options& o) {
    int slots = get_max_slot();
    int highest = slots > 0 ? slots : kMostBlades;
    if (o.blade > highest) {
        HalTools::complain("kelvor", "-b: '%s' is not a blade number from 1 to %d", o.bladeWord.c_str(),
                           highest);
        return false;
    }
    return true;
}

// -f with the LOP daemon: the item commands, in this order; the first whose
// flags are set gives the status.
bool runFileItem(const Options& o, const Commands& c, int& status) {
    struct FileItem {
        bool Options::*flag;
        const std::function<int(const std::string&, bool)>* key;
        const std::function<int(const std::string&, int, bool)>* hash;
        int type;
    };
    const FileItem items[] = {{&Options::getDssKey, &c.get_dss_key, nullptr, 0},
                              {&Options::setDssKey, &c.set_dss_key, nullptr, 0},
                              {&Options::getPwdMd5, nullptr, &c.get_pwd_hash, 2},
                              {&Options::setPwdMd5, nullptr, &c.set_pwd_hash, 2},
                              {&Options::getPwdSha512, nullptr, &c.get_pwd_hash, 4},
                              {&Options::setPwdSha512, nullptr, &c.set_pwd_hash, 4}};
    for (const FileItem& item : items) {
        if (!(o.*item.flag)) {
            continue;
        }
        if (item.key != nullptr && *item.key) {
            status = (*item.key)(o.fileName, o.debug);
            return true;
        }
        if (item.hash != nullptr && *item.hash) {
            status = (*item.hash)(o.fileName, item.type, o.debug);
            return true;
        }
    }
    return false;
}

// The blade command asked for, the first in this order; empty when none is.
std::function<int(int blade)> bladeCommand(const Options& o, const Commands& c) {
    if (o.power >= 0 && c.power_blade) {
        int on = o.power;
        return [&c, on](int blade) { return c.power_blade(blade, on); };
    }
    if (o.reset && c.reset_blade) {
        return c.reset_blade;
    }
    if (o.getResetCounters && c.get_reset_counts) {
        return c.get_reset_counts;
    }
    if (o.leds && c.blink_leds) {
        bool debug = o.debug;
        return [&c, debug](int blade) { return c.blink_leds(blade, debug); };
    }
    if (o.capture && c.capture_console) {
        return [&c](int blade) {
            if (c.tty_raw) {
                c.tty_raw(STDIN_FILENO);
            }
            c.capture_console(blade);
            if (c.tty_restore_exit) {
                c.tty_restore_exit();
            }
            return 1;
        };
    }
    return nullptr;
}

int dispatch(const char* name, const Options& o, const Commands& c) {
    // An unknown unit is refused before any daemon is asked.
    if (updateRuns(o, c) && !known_unit(o.text)) {
        say_unknown_unit(o.text);
        return 1;
    }
    int slot = get_local_slot();
    if (slot == -1) {
        if (!morid_present() && !trelld_present()) {
            sayNeitherDaemon();
        }
        // A slot that is not known is not printed as one.
        if (!o.update || o.getSlot) {
            return -1;
        }
        std::printf("unable to obtain slot (skipping to attempt update)\n");
    }
    if (o.getSlot) {
        std::printf("%d\n", slot);
        return 0;
    }
    if (o.execCan && c.exec_can_cmd) {
        return c.exec_can_cmd(o.text);
    }
    if (o.injectUns && c.inject_uns_data) {
        return c.inject_uns_data(o.text);
    }
    // A system without slots acts on blade 1 whatever -b said. Elsewhere a
    // blade named with -b is the blade acted on, and must be one of the
    // chassis; an update whose slot could not be had and that names none is
    // for blade 1.
    bool bladeNamed = slot != 0 && o.blade != -1;
    int blade = bladeNamed ? o.blade : slot == 0 || slot == -1 ? 1 : -1;
    if (bladeNamed && (o.versions || o.update || bladeCommand(o, c)) && !bladeInChassis(o)) {
        return 1;
    }
    int status = 0;
    if (o.versions && c.print_versions) {
        return c.print_versions(blade, o.debug);
    }
    if (o.update && c.update_firmware) {
        return c.update_firmware(o.text, blade, o.debug);
    }
    if (std::function<int(int)> command = bladeCommand(o, c)) {
        if (slot == 0 || bladeNamed) {
            return command(blade);
        }
        // No blade named: the reset counters are the local LOP's.
        if (o.getResetCounters && c.get_reset_counts) {
            return c.get_reset_counts(blade);
        }
    }
    if (o.setDefaultPwd && c.set_default_pwd) {
        return c.set_default_pwd(o.debug);
    }
    if (o.file) {
        if (!trelld_present()) {
            std::fprintf(stderr, "-f is supported only for GZN.\n");
        } else if (runFileItem(o, c, status)) {
            return status;
        }
    }
    if (o.interactive && c.menu) {
        return c.menu();
    }
    return usage(name);
}

}  // namespace

bool morid_present() {
    return exists(kMoridPath);
}

bool trelld_present() {
    return exists(kTrelldPath);
}

ParseResult parseOptions(int argc, char** argv, bool canFlavour, Options& o) {
    // A fresh scan, also when an earlier one ran in this process.
    optind = 0;
    const char* optionString = canFlavour ? kCanOptions : kLopOptions;
    // The whole command line is read before anything is asked or sent.
    // -f goes only with the items that read or write a file; beside any
    // other action it would be dropped unseen, so it is refused as a second
    // action, both named in the order given.
    std::string action;
    bool actionTakesFile = false;
    std::string fileOption;
    auto take = [&](const std::string& a, bool takesFile = false) {
        if (!takeAction(a, action)) {
            return false;
        }
        actionTakesFile = takesFile;
        return fileOption.empty() || takesFile || twoActions(fileOption, a);
    };
    int opt;
    while ((opt = getopt(argc, argv, optionString)) != -1) {
        std::string option = std::string("-") + static_cast<char>(opt);
        bool ok = true;
        switch (opt) {
            case 'b':
                ok = readBlade(optarg, o);
                break;
            case 'p':
                ok = readPower(optarg, o) && take(option + " " + optarg);
                break;
            case 'X': {
                CanCmdText checked;
                ok = read_can_cmd(optarg, checked) && take(option + " '" + optarg + "'");
                o.text = optarg;
                o.execCan = true;
                break;
            }
            case 'N': {
                UnsDataText checked;
                ok = read_uns_data(optarg, checked) && take(option + " '" + optarg + "'");
                o.text = optarg;
                o.injectUns = true;
                break;
            }
            case 'f':
                fileOption = option + " " + optarg;
                ok = action.empty() || actionTakesFile || twoActions(action, fileOption);
                o.fileName = optarg;
                o.file = true;
                break;
            case 'u':
                ok = take(option + " " + optarg);
                o.text = optarg;
                o.update = true;
                break;
            case 'c':
                ok = take(option);
                o.capture = true;
                break;
            case 'd':
                o.debug = true;
                break;
            case 'I':
                ok = take(option);
                o.interactive = true;
                break;
            case 'l':
                ok = take(option);
                o.leds = true;
                break;
            case 'r':
                ok = take(option);
                o.reset = true;
                break;
            case 'v':
                ok = take(option);
                o.versions = true;
                break;
            case 'g':
            case 's': {
                bool takesFile = false;
                ok = (opt == 'g' ? setItem(kGetItems, 'g', optarg, o, takesFile)
                                 : setItem(kSetItems, 's', optarg, o, takesFile)) &&
                     take(option + " " + optarg, takesFile);
                break;
            }
            default:
                // -h, and whatever getopt has already complained about.
                return ParseResult::Usage;
        }
        if (!ok) {
            return ParseResult::Refused;
        }
    }
    if (optind < argc) {
        HalTools::complain("kelvor", "'%s' is not an option", argv[optind]);
        return ParseResult::Refused;
    }
    return ParseResult::Run;
}

void print_can_options() {
    std::fputs(
        "          -v      :  (v)ersion info for blade/chassis CAN firmware\n"
        "          -p #    :  (p)ower [0=off, 1=on]\n"
        "          -c      :  (c)apture blade console\n"
        "          -r      :  (r)eset blade\n"
        "          -l      :  (l)ed blink mode (useful to identify a blade)\n"
        "          -I      :  (I)nteractive mode with menu\n"
        "          -g item :  (g)et an item from the blade or chassis.\n"
        "                       where <item> := slot\n"
        "       <none>     :  interactive mode with menu\n",
        stderr);
}

void print_lop_options() {
    std::fputs(
        "          -v      :  (v)ersion info for blade/chassis LOP firmware\n"
        "          -p #    :  (p)ower [0=off, 1=on]\n"
        "          -r      :  (r)eset blade\n"
        "          -g item :  (g)et an item from the blade or chassis.\n"
        "                       where <item> := slot|dsskey|pwd-md5|resetcounts\n"
        "          -s item :  (s)et an item from the blade or chassis, \n"
        "                       where <item> := dsskey|pwd-md5\n"
        "          -f file :  (f)ilename used with (g)et/(s)et commands\n",
        stderr);
}

int usage(const char* name) {
    std::fprintf(stderr, "Usage: %s [-b BLADE] [ACTION]\n", name);
    std::fputs(
        "          -h      :  print this message\n"
        "          -u unit :  (u)pdate firmware for blade or chassis\n"
        "                      where <unit> := hostpic|serial|fanpic|annun|lop|zrq|cpld\n",
        stderr);
    if (get_local_slot_quietly() != 0) {
        std::fputs("          -b #    :  (b)lade [1-8]\n", stderr);
    }
    if (morid_present()) {
        print_can_options();
    }
    if (trelld_present()) {
        print_lop_options();
    }
    std::fputs("\n", stderr);
    return 1;
}

Commands defaultCommands(const HalTools::FwmCalls& fwm) {
    Commands c;
    addBladeActions(c);
    c.print_versions = [fwm](int blade, bool debug) { return print_versions(blade, debug, fwm); };
    c.update_firmware = [fwm](const std::string& unit, int blade, bool debug) {
        return update_firmware(unit, blade, debug, fwm);
    };
    c.exec_can_cmd = exec_can_cmd;
    c.inject_uns_data = inject_uns_data;
    c.set_default_pwd = set_default_pwd;
    c.get_dss_key = get_dss_key;
    c.set_dss_key = set_dss_key;
    c.get_pwd_hash = get_pwd_hash;
    c.set_pwd_hash = set_pwd_hash;
    return c;
}

int run(int argc, char** argv, const Commands& commands) {
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "kelvor";
    try {
        Options o;
        switch (parseOptions(argc, argv, morid_present(), o)) {
            case ParseResult::Usage:
                return usage(name);
            case ParseResult::Refused:
                return 1;
            case ParseResult::Run:
                break;
        }
        set_debug_output(o.debug);
        return dispatch(name, o, commands);
    } catch (const ProgramExit& e) {
        return e.status;
    }
}

int run(int argc, char** argv, const HalTools::FwmCalls& fwm) {
    return run(argc, argv, defaultCommands(fwm));
}

}  // namespace Kelvor
