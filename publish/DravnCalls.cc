/*
 * Keeps the process-wide pointer to the libdravnmsg function table; it starts at the library's own
 * table. replace swaps it and returns the previous table, so a test can put that table back
 * afterwards.
 */
#include "publish/DravnCalls.h"

namespace Hal {

namespace {

const DravnCalls kLibrary = {
    dravnmsg_set_structure_item,      dravnmsg_close_structure_item, dravnmsg_set_ulong_item,
    dravnmsg_set_uquad_item,          dravnmsg_set_string_item,      dravnmsg_set_structure_data,
    dravnmsg_count_element,           dravnmsg_get_structure_data_item, dravnmsg_next_tag,
    dravnmsg_get_string_data_item_default,
};

const DravnCalls* g_current = &kLibrary;

}  // namespace

const DravnCalls& DravnCalls::library() {
    return kLibrary;
}

const DravnCalls& DravnCalls::current() {
    return *g_current;
}

const DravnCalls* DravnCalls::replace(const DravnCalls* calls) {
    const DravnCalls* before = g_current;
    // Null restores the library table, so current() never dereferences null.
    g_current = calls != nullptr ? calls : &kLibrary;
    return before;
}

}  // namespace Hal
