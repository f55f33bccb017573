/*
 * Fills the blade action entries of the command table with the functions that carry them out, so
 * the entry reaches power, reset, LEDs, console and menu through the table.
 */
#include "tools/kelvor/BladeActions.h"

#include "tools/kelvor/BladeLeds.h"
#include "tools/kelvor/BladePower.h"
#include "tools/kelvor/ConsoleCapture.h"
#include "tools/kelvor/Menu.h"
#include "tools/kelvor/ResetCounts.h"

namespace Kelvor {

void addBladeActions(Commands& c) {
    // The command's int on flag is passed on narrowed to unsigned char.
    c.power_blade = [](int blade, int on) { return power_blade(blade, static_cast<unsigned char>(on)); };
    c.reset_blade = reset_blade;
    c.get_reset_counts = get_reset_counts;
    c.blink_leds = blink_leds;
    c.tty_raw = tty_raw;
    c.capture_console = capture_console;
    c.tty_restore_exit = tty_restore_exit;
    c.menu = menu_loop;
}

}  // namespace Kelvor
