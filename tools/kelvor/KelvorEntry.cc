#include "tools/kelvor/KelvorEntry.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/HalRoot.h"
#include "tools/kelvor/BladeActions.h"
#include "tools/kelvor/CanCommands.h"
#include "tools/kelvor/Firmware.h"
#include "tools/kelvor/LocalSlot.h"
#include "tools/kelvor/LopItems.h"

namespace Kelvor {

const char kCanOptions[] = "b:cdg:hIlp:ru:vX:N:";
const char kLopOptions[] = "b:df:g:hu:vp:rs:";

namespace {

bool exists(const char* path) {
    struct stat st;
    return ::stat(Hal::rootedPath(path).c_str(), &st) == 0;
}

// The words of -g and -s, compared exactly and in this order.
struct ItemWord {
    const char* word;
    bool Options::*flag;
};
const ItemWord kGetItems[] = {{"slot", &Options::getSlot},
                              {"dsskey", &Options::getDssKey},
                              {"pwd-md5", &Options::getPwdMd5},
                              {"pwd-sha512", &Options::getPwdSha512},
                              {"resetcounters", &Options::getResetCounters}};
const ItemWord kSetItems[] = {{"dsskey", &Options::setDssKey},
                              {"pwd-md5", &Options::setPwdMd5},
                              {"pwd-sha512", &Options::setPwdSha512},
                              {"defaultpwd", &Options::setDefaultPwd}};

template <std::size_t N>
bool setItem(const ItemWord (&items)[N], const char* word, Options& o) {
    for (const ItemWord& item : items) {
        if (std::strcmp(word, item.word) == 0) {
            o.*item.flag = true;
            return true;
        }
    }
    return false;
}

// Leading digits count; a text without digits is 0.
int number(const char* text) {
    return static_cast<int>(std::strtol(text, nullptr, 10));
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
            status = (*item.key)(o.text, o.debug);
            return true;
        }
        if (item.hash != nullptr && *item.hash) {
            status = (*item.hash)(o.text, item.type, o.debug);
            return true;
        }
    }
    return false;
}

// The blade commands of a blade in range, in this order.
bool runBladeCommand(const Options& o, const Commands& c, int blade, int& status) {
    if (o.power == 0 && c.power_blade) {
        status = c.power_blade(blade, 0);
        return true;
    }
    if (o.power == 1 && c.power_blade) {
        status = c.power_blade(blade, 1);
        return true;
    }
    if (o.reset && c.reset_blade) {
        status = c.reset_blade(blade);
        return true;
    }
    if (o.getResetCounters && c.get_reset_counts) {
        status = c.get_reset_counts(blade);
        return true;
    }
    if (o.leds && c.blink_leds) {
        status = c.blink_leds(blade, o.debug);
        return true;
    }
    if (o.capture && c.capture_console) {
        if (c.tty_raw) {
            c.tty_raw(STDIN_FILENO);
        }
        c.capture_console(blade);
        if (c.tty_restore_exit) {
            c.tty_restore_exit();
        }
        status = 1;
        return true;
    }
    return false;
}

int dispatch(const char* name, const Options& o, const Commands& c) {
    int slot = get_local_slot();
    if (slot == -1) {
        if (!o.update) {
            return -1;
        }
        std::printf("unable to obtain slot (skipping to attempt update)\n");
        slot = 0;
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
    int blade = slot == 0 ? 1 : o.blade;
    if (o.versions && c.print_versions) {
        return c.print_versions(blade, o.debug);
    }
    if (o.update && c.update_firmware) {
        return c.update_firmware(o.text, blade, o.debug);
    }
    int maxSlot = get_max_slot();
    int status = 0;
    if (blade >= 1 && blade <= maxSlot) {
        if (runBladeCommand(o, c, blade, status)) {
            return status;
        }
    } else if (o.getResetCounters && c.get_reset_counts) {
        return c.get_reset_counts(blade);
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
    return exists("/usr/bin/morid");
}

bool trelld_present() {
    return exists("/usr/bin/trelld");
}

bool parseOptions(int argc, char** argv, bool canFlavour, Options& o) {
    // A fresh scan, also when an earlier one ran in this process.
    optind = 0;
    const char* optionString = canFlavour ? kCanOptions : kLopOptions;
    int opt;
    while ((opt = getopt(argc, argv, optionString)) != -1) {
        switch (opt) {
            case 'b':
                o.blade = number(optarg);
                break;
            case 'p':
                o.power = number(optarg);
                break;
            case 'X':
                o.text = optarg;
                o.execCan = true;
                break;
            case 'N':
                o.text = optarg;
                o.injectUns = true;
                break;
            case 'f':
                o.text = optarg;
                o.file = true;
                break;
            case 'u':
                o.text = optarg;
                o.update = true;
                break;
            case 'c':
                o.capture = true;
                break;
            case 'd':
                o.debug = true;
                break;
            case 'I':
                o.interactive = true;
                break;
            case 'l':
                o.leds = true;
                break;
            case 'r':
                o.reset = true;
                break;
            case 'v':
                o.versions = true;
                break;
            case 'g':
                if (!setItem(kGetItems, optarg, o)) {
                    return false;
                }
                break;
            case 's':
                if (!setItem(kSetItems, optarg, o)) {
                    return false;
                }
                break;
            default:
                // -h, and whatever getopt has already complained about.
                return false;
        }
    }
    return true;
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
    if (get_local_slot() != 0) {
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
        if (!parseOptions(argc, argv, morid_present(), o)) {
            return usage(name);
        }
        return dispatch(name, o, commands);
    } catch (const ProgramExit& e) {
        return e.status;
    }
}

int run(int argc, char** argv, const HalTools::FwmCalls& fwm) {
    return run(argc, argv, defaultCommands(fwm));
}

}  // namespace Kelvor
