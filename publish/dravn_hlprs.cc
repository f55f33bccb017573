/*
 * Implements the C helpers declared in dravn_hlprs.h, calling the message library through the
 * DravnCalls instance current at each call. Each helper returns the first non-OK status and writes
 * nothing after it. The interface statistics writer opens structure 645, fills it through the
 * counter writer, and closes it again. The two array helpers count an element before opening it.
 * dravnmsg_get_interface is the only reader.
 */
#include "publish/dravn_hlprs.h"

#include "logging/norvlog.h"
#include "publish/DravnCalls.h"

namespace {

// The counters take consecutive tags from here: the writer adds each counter's index, so the
// eleventh counter (collisions) goes out as 38.
const dravn_tag_t kTagFirstCounter = 28;
const dravn_tag_t kTagIntfStatName = 644;
const dravn_tag_t kTagCounterStat = 645;
const dravn_tag_t kTagPause = 646;
const dravn_tag_t kTagInterface = 647;
const dravn_tag_t kTagInterfaceName = 648;
const dravn_tag_t kTagSystemInformation = 2929;
const dravn_tag_t kTagSystemInformationKey = 2930;
const dravn_tag_t kTagIntfStat3810 = 3810;
const dravn_tag_t kTagVersionsElement = 4912;
const dravn_tag_t kTagAllowedVlansElement = 9149;
const dravn_tag_t kTagHidden = 10112;

// 11 × 8 = 88 bytes. Adding a field to the record, or padding appearing in it, fails the build.
// That way a new counter cannot quietly miss the list below.
static_assert(sizeof(dravn_counter_stat_t) == 88, "eleven 64-bit counters, nothing between");

// The instance is looked up again on every call rather than kept.
const Hal::DravnCalls& lib() {
    return Hal::DravnCalls::current();
}

// The library counts the elements of an open array only when told; the
// daemon reads the count, so it is raised before the element is opened.
dravn_error_t addElement(dravnmsg_t* msg, dravn_tag_t tag) {
    dravn_error_t st = lib().countElement(msg);
    if (st != DRAVN_OK) {
        return st;
    }
    // The element's structure is left open; the caller fills it and closes it under the same tag.
    return lib().setStructureData(msg, tag);
}

}  // namespace

extern "C" {

dravn_error_t dravnmsg_add_vlan_allowed_vlans(dravnmsg_t* msg) {
    return addElement(msg, kTagAllowedVlansElement);
}

dravn_error_t dravnmsg_add_hardware_version_info_versions(dravnmsg_t* msg) {
    return addElement(msg, kTagVersionsElement);
}

dravn_error_t dravnmsg_set_system_information(dravnmsg_t* msg, const char* key) {
    // Structure 2929 stays open after its key; the caller writes the body and closes it.
    dravn_error_t st = lib().setStructureItem(msg, kTagSystemInformation);
    if (st != DRAVN_OK) {
        return st;
    }
    return lib().setStringItem(msg, kTagSystemInformationKey, key);
}

dravn_error_t dravnmsg_from_struct_counter_stat(dravnmsg_t* msg, const dravn_counter_stat_t* rec) {
    if (rec == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    // This order fixes the tags: pkts_in 28, bytes_in 29, pkts_out 30, and so on to collisions 38.
    const uint64_t counters[] = {rec->pkts_in,   rec->bytes_in,   rec->pkts_out,   rec->bytes_out,
                                 rec->mcast_in,  rec->mcast_out,  rec->errors_in,  rec->errors_out,
                                 rec->drops_in,  rec->drops_out,  rec->collisions};
    dravn_error_t st = DRAVN_OK;
    for (unsigned i = 0; i < sizeof counters / sizeof counters[0]; ++i) {
        // For example, i = 10 gives 28 + 10 = 38 for collisions.
        st = lib().setUquadItem(msg, kTagFirstCounter + i, counters[i]);
        if (st != DRAVN_OK) {
            return st;
        }
    }
    // Reached only when all eleven items succeeded, so this is DRAVN_OK.
    return st;
}

dravn_error_t dravnmsg_from_struct_interface_stat(dravnmsg_t* msg, const dravn_interface_stat_t* rec) {
    if (rec == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    // Each later step runs only while everything before it succeeded. If the counters fail,
    // structure 645 is left open; what is already written stays for the caller. The spare field is
    // never written.
    dravn_error_t st = lib().setStringItem(msg, kTagIntfStatName, rec->name);
    if (st == DRAVN_OK) {
        st = lib().setUlongItem(msg, kTagIntfStat3810, rec->item_3810);
    }
    if (st == DRAVN_OK) {
        st = lib().setStructureItem(msg, kTagCounterStat);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_from_struct_counter_stat(msg, &rec->counters);
    }
    if (st == DRAVN_OK) {
        st = lib().closeStructureItem(msg, kTagCounterStat);
    }
    if (st == DRAVN_OK) {
        st = lib().setUlongItem(msg, kTagPause, rec->pause);
    }
    if (st == DRAVN_OK) {
        st = lib().setUlongItem(msg, kTagHidden, rec->hidden);
    }
    return st;
}

dravn_error_t dravnmsg_get_interface(dravnmsg_t* msg, char** name) {
    if (name == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    *name = nullptr;
    dravn_error_t st = lib().getStructureDataItem(msg, kTagInterface);
    if (st != DRAVN_OK) {
        return st;
    }
    if (lib().nextTag(msg) == kTagInterfaceName) {
        *name = lib().getStringDataItemDefault(msg, nullptr);
        return DRAVN_OK;
    }
    // The caller passes the status on; the text goes with it as the
    // thread's current error, not into the log.
    static struct log_site site = {DRAVN_E_NO_KEYS, "$fmt", __FILE__, __func__, __LINE__, 0, 0, 0, 0, 0, 0, 0};
    log_event(3, &site, 0, 0, "fmt", "This object message has no keys.", (const char*)0, (const char*)0);
    return DRAVN_E_NO_KEYS;
}

}  // extern "C"
