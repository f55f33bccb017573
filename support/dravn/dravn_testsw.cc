// The test switch: fails the Nth call of a named function, so that tests of
// the library's users can reach their failure paths (a failed third item, a
// refused stop, a receive that fails) against a working daemon.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "dravn/dravn_internal.h"

using namespace Dravn;

namespace {

// Every function that looks at the switch.
const char* const kSwitched[] = {
    "dravn_local_connection_init",
    "Subscribe",
    "Unsubscribe",
    "StartPublication",
    "StopPublication",
    "dravnmsg_wake",
    "dravnmsg_clear",
    "dravnmsg_send",
    "dravnmsg_receive",
    "dravnmsg_load_frame",
    "dravnmsg_set_structure_item",
    "dravnmsg_close_structure_item",
    "dravnmsg_set_byte_item",
    "dravnmsg_set_uword_item",
    "dravnmsg_set_ulong_item",
    "dravnmsg_set_long_item",
    "dravnmsg_set_uquad_item",
    "dravnmsg_set_string_item",
    "dravnmsg_set_tag_item",
    "dravnmsg_set_mac_item",
    "dravnmsg_set_ip_address_item",
    "dravnmsg_set_array_item",
    "dravnmsg_add_ulong_data",
    "dravnmsg_set_structure_data",
    "dravnmsg_count_element",
    "dravnmsg_close_array_item",
    "dravnmsg_rewind",
    "dravnmsg_rewind_structure",
    "dravnmsg_next_tag",
    "dravnmsg_get_structure_data_item",
    "dravnmsg_skip_data_item",
    "dravnmsg_get_byte_data_item_default",
    "dravnmsg_get_uword_data_item_default",
    "dravnmsg_get_ulong_data_item_default",
    "dravnmsg_get_long_data_item_default",
    "dravnmsg_get_uquad_data_item_default",
    "dravnmsg_get_tag_data_item_default",
    "dravnmsg_get_string_data_item_default",
    "dravnmsg_get_ip_address_data_item_default",
    "dravnmsg_get_ip_address_data_item",
    "dravnmsg_get_mac_data_item",
    "dravnmsg_find_uword_item_default",
    "dravnmsg_find_ulong_item_default",
    "dravnmsg_find_string_item_default",
    "dravnmsg_find_tag_item_default",
};

// One armed switch: `left` counts the calls of that function still to come, the failing one
// included, and `status` is what failHere hands back when it reaches 0.
struct Armed {
    unsigned int left;
    dravn_error_t status;
};

// Allocated once and never deleted, so the mutex and the map stay usable even from destructors of
// other statics at exit.
std::mutex& armedMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<std::string, Armed>& armed() {
    static std::map<std::string, Armed>* a = new std::map<std::string, Armed>;
    return *a;
}
// Number of names in the map, kept equal to its size under the mutex; a zero lets failHere return
// without taking the lock.
std::atomic<unsigned int> g_armedCount{0};
// Set only through InsideLibrary, per thread, so the library's own inner calls neither count down
// nor fail.
thread_local bool t_inside = false;

}  // namespace

namespace Dravn {

bool failHere(const char* fn, dravn_error_t& st) {
    if (g_armedCount.load(std::memory_order_acquire) == 0 || t_inside) {
        return false;
    }
    std::lock_guard<std::mutex> g(armedMutex());
    auto it = armed().find(fn);
    // Every call of an armed name counts down. With nth 3, the first two calls lower `left` to 2
    // and 1 and pass, and the third reaches 0 and fails.
    if (it == armed().end() || --it->second.left != 0) {
        return false;
    }
    st = it->second.status;
    // A switch fires once: it is removed, and the count is lowered with it so the fast path sees
    // when nothing is left.
    armed().erase(it);
    g_armedCount.fetch_sub(1, std::memory_order_release);
    return true;
}

// Keeps the previous value so that nested guards restore it on exit instead of clearing it while
// an outer guard still lives.
InsideLibrary::InsideLibrary() : m_was(t_inside) {
    t_inside = true;
}

InsideLibrary::~InsideLibrary() {
    t_inside = m_was;
}

}  // namespace Dravn

extern "C" {

dravn_error_t dravn_test_fail_call(const char* function, unsigned int nth, dravn_error_t status) {
    if (function == nullptr || nth == 0 || status == DRAVN_OK) {
        return DRAVN_E_ARGUMENT;
    }
    bool known = false;
    // Only names in kSwitched can be armed, so a misspelt name is refused rather than armed for a
    // call that never comes.
    for (const char* name : kSwitched) {
        known = known || std::strcmp(name, function) == 0;
    }
    if (!known) {
        return DRAVN_E_ARGUMENT;
    }
    try {
        std::lock_guard<std::mutex> g(armedMutex());
        // Arming a name that is already armed replaces its count and status; the count of armed
        // names rises only for a new one.
        bool added = armed().find(function) == armed().end();
        armed()[function] = Armed{nth, status};
        if (added) {
            g_armedCount.fetch_add(1, std::memory_order_release);
        }
    } catch (const std::bad_alloc&) {
        return DRAVN_E_NO_MEMORY;
    }
    return DRAVN_OK;
}

void dravn_test_reset(void) {
    std::lock_guard<std::mutex> g(armedMutex());
    armed().clear();
    g_armedCount.store(0, std::memory_order_release);
}

}  // extern "C"
