// The one-key interactive menu on a raw terminal, and the raw-terminal
// handling that the console capture shares.
#ifndef HAL_TOOLS_KELVOR_MENU_H
#define HAL_TOOLS_KELVOR_MENU_H

#include <map>
#include <string>

namespace Kelvor {

// One menu entry: what choosing it does, and the text shown beside its key.
class Item {
public:
    typedef void (*Action)();

    Item(Action action, std::string label) : action(action), label(std::move(label)) {}
    virtual void run();
    virtual ~Item();

    Action action;
    std::string label;
};

// Entries by key, shown in ascending order of the key as a signed character.
typedef std::map<signed char, Item> Menu;

// Adds `item` under `key` unless the key is taken; the entry there stays.
void add_menu_item(Menu& menu, char key, const Item& item);

// Raw mode for the terminal on `fd`, at once. The settings before are not
// kept: the way back is "stty sane". A terminal whose settings cannot be
// read or set ends the run with status 1 after a line in the system log.
void tty_raw(int fd);
// "stty sane", "exiting...", and the run ends with status 1.
[[noreturn]] void tty_restore_exit();
// One byte of standard input, a to z as A to Z; Ctrl-C and the end of input
// end the run through tty_restore_exit.
char read_key();
// Asks for a blade 1 to the chassis's highest slot; 0 when none was chosen
// or the chassis size is unknown.
int prompt_choice(const std::string& label);

void menu_console();
void menu_power();
void menu_reset();
void menu_power_off();
void menu_power_on();

// The blade chosen in the power sub-menu.
extern int power_menu_blade;

// -I: raw terminal and the main menu; ends only through tty_restore_exit.
int menu_loop();

}  // namespace Kelvor

#endif
