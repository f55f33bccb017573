/*
 * Runs the one-key blade menu. menu_loop fills a map of keys to Items, puts standard input into
 * raw mode, and then shows the menu and dispatches one key per pass, forever. Every key comes
 * through read_key, which upper-cases letters and ends the whole run through tty_restore_exit on
 * Ctrl-C or the end of input, so the loop has no other way out. The blade actions ask for a slot
 * with prompt_choice. An Item's action takes no arguments, so the power sub-menu hands its chosen
 * blade to the on and off actions through power_menu_blade.
 */
#include "tools/kelvor/Menu.h"

#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/CommandRunner.h"
#include "base/HwBackend.h"
#include "base/SysLog.h"
#include "tools/kelvor/BladePower.h"
#include "tools/kelvor/ConsoleCapture.h"
#include "tools/kelvor/Firmware.h"
#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

// Set by menu_power before its sub-menu runs; when it is 0, no blade was chosen and the sub-menu
// is never shown.
int power_menu_blade = 0;

namespace {

const char kPrompt[] = "\r\n[kelvor] ";
const char kNoChoice[] = "\r\n? ";
const char kIndent[] = "              ";
// Raw mode turns off the terminal's interrupt key, so Ctrl-C arrives as this byte and read_key
// ends the run on it.
const char kCtrlC = 3;

void show(const Menu& menu) {
    for (const auto& entry : menu) {
        std::printf("%s%c --- %s\r\n", kIndent, static_cast<char>(entry.first), entry.second.label.c_str());
    }
}

// Reads a key, echoes it and runs what it selects.
void choose(const Menu& menu) {
    char key = read_key();
    std::printf("%c", key);
    std::fflush(stdout);
    // Cast to the map's key type; read_key has already upper-cased letters, so a typed 'c' finds
    // 'C'.
    auto it = menu.find(static_cast<signed char>(key));
    if (it == menu.end()) {
        std::printf("%s", kNoChoice);
        std::fflush(stdout);
        return;
    }
    // A copy: the action may leave through the end of the run.
    Item item = it->second;
    item.run();
}

void powerAction(const char* word, unsigned char on) {
    std::printf("\r\n\r\n%sPowering %s blade %d... ", kIndent, word, power_menu_blade);
    std::fflush(stdout);
    // OK is printed only on success; on failure the line is left as it stands.
    if (power_blade(power_menu_blade, on) == 0) {
        std::printf("OK\r\n");
    }
}

}  // namespace

void Item::run() {
    action();
}

Item::~Item() = default;

void add_menu_item(Menu& menu, char key, const Item& item) {
    menu.insert(std::make_pair(static_cast<signed char>(key), item));
}

void tty_raw(int fd) {
    Hal::Hw::Backend::TermAttrs attrs;
    if (Hal::Hw::backend().tcGetAttr(fd, attrs) != 0) {
        Hal::SysLog::write(LOG_ERR, std::string("ERROR: tcgetattr() failed, ") + std::strerror(errno));
        throw ProgramExit{1};
    }
    // Raw mode also stops output processing, which is why every line printed here ends in \r\n
    // itself.
    cfmakeraw(&attrs.tio);
    if (Hal::Hw::backend().tcSetAttr(fd, TCSANOW, attrs) != 0) {
        Hal::SysLog::write(LOG_ERR, std::string("ERROR: tcsetattr() failed, ") + std::strerror(errno));
        throw ProgramExit{1};
    }
}

void tty_restore_exit() {
    Hal::Cmd::runner().system("stty sane");
    std::printf("\r\n exiting...\r\n");
    std::fflush(stdout);
    throw ProgramExit{1};
}

char read_key() {
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    // Without input the menu would ask forever.
    if (n <= 0 || c == kCtrlC) {
        tty_restore_exit();
    }
    if (c >= 'a' && c <= 'z') {
        c = static_cast<unsigned char>(c - 'a' + 'A');
    }
    return static_cast<char>(c);
}

int prompt_choice(const std::string& label) {
    int highest = get_max_slot();
    if (highest < 0) {
        return 0;
    }
    std::printf("%s%s [1-%d] ", kPrompt, label.c_str(), highest);
    std::fflush(stdout);
    char key = read_key();
    std::printf("%c\r\n", key);
    std::fflush(stdout);
    // Only one key is read, so only slots 1 to 9 can be chosen. With a highest slot of 4, '3'
    // gives 3, while '7' or 'A' print '?' and give 0.
    if (key >= '1' && key <= '9' && key - '0' <= highest) {
        return key - '0';
    }
    std::printf("%s", kNoChoice);
    return 0;
}

void menu_console() {
    int blade = prompt_choice("Choose a blade to connect to");
    if (blade != 0) {
        capture_console(blade);
    }
}

void menu_reset() {
    int blade = prompt_choice("Choose a blade to reset");
    if (blade == 0) {
        return;
    }
    std::printf("\r\n\r\n%sResetting blade %d... ", kIndent, blade);
    std::fflush(stdout);
    if (reset_blade(blade) == 0) {
        std::printf("OK\r\n");
    }
}

void menu_power_off() {
    powerAction("OFF", 0);
}

void menu_power_on() {
    powerAction("ON", 1);
}

void menu_power() {
    power_menu_blade = prompt_choice("Choose a blade to power [on/off] ");
    if (power_menu_blade == 0) {
        return;
    }
    Menu power;
    add_menu_item(power, '0', Item(menu_power_off, "Turn blade off"));
    add_menu_item(power, '1', Item(menu_power_on, "Turn blade on"));
    std::printf("%sPower Control\r\n\r\n", kPrompt);
    std::fflush(stdout);
    show(power);
    std::printf("%sSelect power option: ", kPrompt);
    std::fflush(stdout);
    choose(power);
}

int menu_loop() {
    Menu menu;
    add_menu_item(menu, 'C', Item(menu_console, "Capture blade console"));
    add_menu_item(menu, 'P', Item(menu_power, "Power [On/Off] a blade"));
    add_menu_item(menu, 'R', Item(menu_reset, "Reset a blade"));
    add_menu_item(menu, 'Q', Item(tty_restore_exit, "Quit"));
    tty_raw(STDIN_FILENO);
    for (;;) {
        std::printf("%sCommand Menu:\r\n\r\n", kPrompt);
        std::fflush(stdout);
        show(menu);
        std::printf("%sEnter Command: ", kPrompt);
        std::fflush(stdout);
        choose(menu);
    }
}

}  // namespace Kelvor
