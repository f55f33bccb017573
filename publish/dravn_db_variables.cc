// The daemon's database variables that concern the hardware, the
// power-supply monitoring settings, and the chassis overheat state that the
// blades exchange through the daemon.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>

#include "client/hal.h"
#include "core/DevErr.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/annun/AnnunSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/sys/SysSvc.h"

using namespace HalDravn;

namespace {

// Object and item tags of the daemon's database-variable and chassis-slot messages. A variable's
// value may arrive under 2125 or 2126; 2125 is preferred.
const dravn_tag_t kObjDbVariable = 2122;
const dravn_tag_t kTagDbName = 2123;
const dravn_tag_t kTagDbValue = 2125;
const dravn_tag_t kTagDbValue2 = 2126;
const dravn_tag_t kObjChassisSlot = 4524;
const dravn_tag_t kTagSlotNumber = 4526;
const dravn_tag_t kTagSlotOverheat = 5025;

const int kPowerSupplies = 4;
// Indexed by power-supply number 1 to 4; element 0 is never written, hence the extra slot.
unsigned char db_power_supply_monitor[kPowerSupplies + 1];
unsigned char db_power_supply_auto_monitor;
// Set to 1 when any slot in a reply reports overheat; cleared only by a new request or the test
// reset.
int chassis_overheat_state;
// Non-zero once any reply object arrives after the last request; it separates "no answer yet" from
// "not overheated".
int chassis_overheat_answered;

// A positive override wins over the value. Each name is compared case-insensitively over its own
// length only, so "Warning" and "warnings" both give 4, and "error" gives 3. A value matching no
// name gives -1.
int parse_log_level(const char* value) {
    if (log_level_override > 0) {
        return log_level_override;
    }
    static const struct {
        const char* name;
        size_t chars;
        int level;
    } kLevels[] = {{"emerg", 5, 0},   {"alert", 5, 1},  {"crit", 4, 2}, {"err", 3, 3},
                   {"warning", 7, 4}, {"notice", 6, 5}, {"info", 4, 6}, {"debug", 5, 7}};
    for (const auto& l : kLevels) {
        if (strncasecmp(value, l.name, l.chars) == 0) {
            return l.level;
        }
    }
    return -1;
}

// The first call binds the named variable and keeps the pointer through the reference, so later
// calls skip the lookup. An unknown level leaves the variable untouched, and a failed bind stays
// null and is tried again on the next call.
void setLevel(const char* variable, uint32_t*& cached, const char* value) {
    int level = parse_log_level(value);
    if (level < 0) {
        return;
    }
    if (cached == nullptr) {
        cached = log_bindVar(variable);
    }
    if (cached != nullptr) {
        *cached = static_cast<uint32_t>(level);
    }
}

// A warning margin: a decimal 0 to 255 and nothing else, since the low
// byte of a larger number or of text would set a margin nobody asked for.
bool margin(const std::string& name, const std::string& value, uint8_t& out) {
    // errno is cleared so that only a range error from this strtol call is seen.
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(value.c_str(), &end, 10);
    // The empty test is needed because strtol leaves end at the start of an empty string, which
    // would pass the end check as 0. "300" and "12a" are both rejected.
    if (value.empty() || *end != '\0' || errno != 0 || n < 0 || n > 255) {
        DRAVN_LOG(kWarning, "DB variable %s: margin \"%s\" is not a number from 0 to 255, ignored", name.c_str(),
                  value.c_str());
        return false;
    }
    out = static_cast<uint8_t>(n);
    return true;
}

// Names must match exactly, in this case; unknown names are ignored. The statics keep the bound
// log-level pointers across calls.
void applyVariable(const std::string& name, const std::string& value) {
    static uint32_t* libhalLevel = nullptr;
    static uint32_t* tesslLevel = nullptr;
    static const std::string kPsu = "platform.powersupplymonitor.";
    uint8_t m = 0;
    if (name == "boot.netreboot") {
        // Only the exact value "enable" turns the setting on; any other value turns it off.
        HalSvcs::syssvc().setNetBoot(value == "enable");
    } else if (name == "boot.quiet") {
        HalSvcs::syssvc().setQuietBoot(value == "enable");
    } else if (name == "log.libhal.level") {
        setLevel("talvo_libhal_log_level", libhalLevel, value.c_str());
    } else if (name == "log.tessl.level") {
        setLevel("talvo_tessl_log_level", tesslLevel, value.c_str());
    } else if (name == "platform.fantray.speedcontrol") {
        // Only "auto" selects automatic fan speed; any other value turns it off.
        HalSvcs::senssvc().setFanSpeedCtrl(value == "auto");
    } else if (name == "platform.chassis.lcd") {
        DRAVN_LOG(kDebug, "process db_platform_chassis_lcd = %s", value.c_str());
        HalSvcs::annunsvc().lcdSetUserDisabled(value != "enable");
    } else if (name.size() == kPsu.size() + 1 && name.compare(0, kPsu.size(), kPsu) == 0 &&
               name.back() >= '1' && name.back() <= '4') {
        // Reached only for the prefix plus one digit from 1 to 4: ".3" sets element 3, while ".5"
        // and ".10" match nothing, and ".auto" goes to the next branch.
        db_power_supply_monitor[name.back() - '0'] = value == "enable";
    } else if (name == kPsu + "auto") {
        db_power_supply_auto_monitor = value == "enable";
    } else if (name == "ssd.mediawearoutindicator.warningmargin") {
        DRAVN_LOG(kDebug, "DB variable Ssd.MediaWearoutIndicator.WarningMargin set to %s", value.c_str());
        // margin logs and drops invalid values, so the store service only ever receives 0 to 255.
        if (margin(name, value, m)) {
            HalSvcs::storesvc().setSsdMwiMargin(m);
        }
    } else if (name == "ssd.availablespace.warningmargin") {
        DRAVN_LOG(kDebug, "DB variable Ssd.AvailableSpace.WarningMargin set to %s", value.c_str());
        if (margin(name, value, m)) {
            HalSvcs::storesvc().setSsdSpaceMargin(m);
        }
    }
}

}  // namespace

// Consumes one database-variable object even when a service throws while its value is applied. The
// catches keep exceptions from leaving, and the skip loop and close that follow always run.
void dravn_db_variable_process(dravnmsg_t* msg, dravn_tag_t) {
    if (dravnmsg_get_structure_data_item(msg, kObjDbVariable) != DRAVN_OK) {
        return;
    }
    try {
        Text name(dravnmsg_find_string_item_default(msg, kTagDbName, nullptr));
        Text value(dravnmsg_find_string_item_default(msg, kTagDbValue, nullptr));
        Text value2(dravnmsg_find_string_item_default(msg, kTagDbValue2, nullptr));
        // The value under 2125 if non-empty, else the one under 2126, else "". An empty result
        // fails the next test, so a variable without a value is never applied.
        const char* used = !value.empty() ? value.get() : !value2.empty() ? value2.get() : "";
        if (!name.empty() && *used != '\0') {
            applyVariable(name.get(), used);
        }
    } catch (const Hal::NoSuchSvcErr& e) {
        DRAVN_LOG(kDebug, "HAL No Service Exception ignored:%s", e.what());
    } catch (const Hal::SvcErr& e) {
        DRAVN_LOG(kErr, "HAL Service Exception ignored: %s", e.what());
    } catch (const Hal::DevErr& e) {
        DRAVN_LOG(kErr, "HAL Device Exception ignored: %s", e.what());
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL General Exception ignored: %s", e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "HAL Unknown Exception ignored");
    }
    // Steps over the items not read above until next_tag gives 0, so the close finds the end of
    // the object.
    while (dravnmsg_next_tag(msg) != 0) {
        dravnmsg_skip_data_item(msg);
    }
    dravnmsg_close_structure_item(msg, kObjDbVariable);
}

// Always reports success, whether or not the variable was applied; the same holds for modify.
dravn_error_t dravn_db_variable_create(dravnmsg_t* msg) {
    dravn_db_variable_process(msg, kOpCreate);
    return DRAVN_OK;
}

dravn_error_t dravn_db_variable_modify(dravnmsg_t* msg) {
    dravn_db_variable_process(msg, kOpModify);
    return DRAVN_OK;
}

// Sends a modify of "platform.powersupplymonitor.N" to the daemon. The local copy changes only
// after a successful send, so it keeps what the daemon was told.
void dravn_power_supply_monitor_db_variable_set(int n, bool enable) {
    if (n < 1 || n > kPowerSupplies) {
        DRAVN_LOG(kErr, "dravn_platform_powersupply_monitor_db_variable_set: no power supply %d", n);
        return;
    }
    try {
        std::string name = "platform.powersupplymonitor." + std::to_string(n);
        Record rec;
        dravnmsg_t* m = rec.get();
        // Each step runs only while the status is DRAVN_OK, so the first failure skips the rest
        // and is the status that gets logged.
        dravn_error_t st = rec.woken();
        if (st == DRAVN_OK) st = dravnmsg_set_structure_item(m, kOpModify);
        if (st == DRAVN_OK) st = dravnmsg_set_structure_item(m, kObjDbVariable);
        if (st == DRAVN_OK) st = dravnmsg_set_string_item(m, kTagDbName, name.c_str());
        if (st == DRAVN_OK) st = dravnmsg_set_string_item(m, kTagDbValue, enable ? "enable" : "disable");
        if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kObjDbVariable);
        if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kOpModify);
        if (st == DRAVN_OK) st = dravnmsg_send(m, sockFd());
        if (st == DRAVN_OK) {
            db_power_supply_monitor[n] = enable;
        } else {
            DRAVN_LOG(kErr, "dravn_platform_powersupply_monitor_db_variable_set: error setting db variable = %x", st);
        }
    } catch (const Hal::NoSuchSvcErr& e) {
        DRAVN_LOG(kDebug, "HAL No such Service Error - continue: %s", e.what());
    } catch (const Hal::SvcErr& e) {
        DRAVN_LOG(kErr, "HAL Service Error - continue: %s", e.what());
    } catch (const Hal::DevErr& e) {
        DRAVN_LOG(kErr, "HAL Device Error - continue: %s", e.what());
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL General Exception - continue: %s", e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "HAL Unknown Exception - continue");
    }
}

int hal_dravn_get_db_power_supply_monitor(int n) {
    // A number outside 1 to 4 reads as 0 rather than indexing past the array.
    return n >= 1 && n <= kPowerSupplies ? db_power_supply_monitor[n] : 0;
}

int hal_dravn_get_db_power_supply_auto_monitor() {
    return db_power_supply_auto_monitor;
}

void hal_dravn_request_chassis_overheat() {
    // Both flags are cleared before the query. A get between the request and its reply therefore
    // returns 2, and a failed send leaves it at 2.
    chassis_overheat_state = 0;
    chassis_overheat_answered = 0;
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = rec.woken();
    if (st == DRAVN_OK) st = dravnmsg_clear(m);
    if (st == DRAVN_OK) st = dravnmsg_set_structure_item(m, kOpQueryHw2);
    if (st == DRAVN_OK) st = dravnmsg_set_structure_item(m, kObjChassisSlot);
    if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kObjChassisSlot);
    if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kOpQueryHw2);
    if (st == DRAVN_OK) st = dravnmsg_send(m, sockFd());
    if (st != DRAVN_OK) {
        DRAVN_LOG(kWarning, "%s: Hal failed to obtain overheat status = 0x%x", "hal_dravn_request_chassis_overheat",
                  st);
    }
}

int hal_dravn_get_chassis_overheat() {
    // 2 means no reply object since the last request; otherwise the result is 0 or 1.
    return chassis_overheat_answered == 0 ? 2 : chassis_overheat_state;
}

void hal_dravn_set_chassis_slot_overheat(int overheat) {
    uint16_t slot = 0;
    try {
        // The slot is required; if it cannot be read, nothing is published.
        slot = HalSvcs::platformsvc().getChassisSlotId();
    } catch (const std::exception& e) {
        // Nothing may leave an exported function, and a state published
        // under a slot that is not ours would be another blade's.
        DRAVN_LOG(kErr, "hal_dravn_set_chassis_slot_overheat: no chassis slot: %s", e.what());
        return;
    }
    {
        Record rec;
        dravnmsg_t* m = rec.get();
        dravn_error_t st = rec.woken();
        if (st == DRAVN_OK) st = dravnmsg_set_structure_item(m, kOpPublication);
        if (st == DRAVN_OK) st = dravnmsg_set_structure_item(m, kObjChassisSlot);
        if (st == DRAVN_OK) st = dravnmsg_set_uword_item(m, kTagSlotNumber, slot);
        // Any non-zero argument is sent as 1.
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, kTagSlotOverheat, overheat != 0 ? 1 : 0);
        if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kObjChassisSlot);
        if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kOpPublication);
        if (st == DRAVN_OK) st = dravnmsg_send(m, sockFd());
        if (st != DRAVN_OK) {
            DRAVN_LOG(kWarning, "%s: Hal failed to send overheat status = 0x%x", "hal_dravn_set_chassis_slot_overheat",
                      st);
        }
    }
    dravn_interface_result_poll(0);
}

// One slot of the answer; the dispatcher hands over each 4524 object of the
// reply and passes the other items itself.
void dravn_chassis_overheat_process(dravnmsg_t* msg, dravn_tag_t) {
    // Set before parsing, so even an object that fails to open counts as an answer.
    chassis_overheat_answered = 1;
    if (dravnmsg_get_structure_data_item(msg, kObjChassisSlot) != DRAVN_OK) {
        return;
    }
    unsigned slot = dravnmsg_find_uword_item_default(msg, kTagSlotNumber, 0);
    DRAVN_LOG(kDebug, "dravn_chassis_slot: read slot=%d", static_cast<int>(slot));
    // Only a value of exactly 1 counts; a missing item defaults to 0. The state is never set back
    // to 0 here, so one overheated slot marks the whole chassis.
    if (dravnmsg_find_ulong_item_default(msg, kTagSlotOverheat, 0) == 1) {
        DRAVN_LOG(kDebug, "dravn_chassis_overheat: slot %d is overheat", static_cast<int>(slot));
        chassis_overheat_state = 1;
    }
    dravnmsg_close_structure_item(msg, kObjChassisSlot);
}

dravn_error_t dravn_chassis_overheat_reply(dravnmsg_t* msg) {
    dravn_chassis_overheat_process(msg, kObjChassisSlot);
    return DRAVN_OK;
}

namespace HalDravn {
// Zeroes every module-level flag and array; the log-level pointers cached in applyVariable are not
// reset.
void resetDbVariablesForTest() {
    std::fill(std::begin(db_power_supply_monitor), std::end(db_power_supply_monitor), 0);
    db_power_supply_auto_monitor = 0;
    chassis_overheat_state = 0;
    chassis_overheat_answered = 0;
}
}  // namespace HalDravn
