// Publication transactions and the daemon's results.
#include "publish/dravn_probe.h"

#include <exception>
#include <string>

#include "client/HalSync.h"
#include "publish/dravn_devices.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"

using namespace HalDravn;

extern "C" {
unsigned char hyp_admin_net_update_ok = 0;
}

namespace {

// The tags of the two bracket messages and of the end of platform identification; each goes out as
// one empty structure with no items.
const dravn_tag_t kTagStartTransaction = 2924;
const dravn_tag_t kTagEndTransaction = 2926;
const dravn_tag_t kTagEndPlatformId = 2928;
const dravn_tag_t kObjPhase = 3095;
const dravn_tag_t kObjSystemInformation = 2929;
const dravn_tag_t kObjHypAdminNetwork = 9947;
// Set by hal_dravn_process_error whenever a result names the system information object, whatever
// its code; nothing in this file clears it.
const uint32_t kStateSysInfoAnswered = 0x200000u;

// A message of one empty structure `tag`, built in `rec`; the first failure.
dravn_error_t emptyStructure(Record& rec, dravn_tag_t tag) {
    // The record's own status is checked first; the first step that fails skips the rest and its
    // status is returned, so a caller sends nothing on failure.
    dravn_error_t st = rec.woken();
    if (st == DRAVN_OK) {
        st = dravnmsg_clear(rec.get());
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_set_structure_item(rec.get(), tag);
    }
    if (st == DRAVN_OK) {
        // Closing the structure straight after opening it leaves it empty, so the tag alone is the
        // message.
        st = dravnmsg_close_structure_item(rec.get(), tag);
    }
    return st;
}

// The start or end of a transaction, on the live connection.
int bracket(dravn_tag_t tag, const char* what) {
    Record rec;
    dravn_error_t st = emptyStructure(rec, tag);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "error indicating %s transaction - status = %x", what, st);
        return static_cast<int>(st);
    }
    // Sent on sockFd(), the live connection, not on a descriptor from the caller; a build failure
    // has already returned above.
    st = dravnmsg_send(rec.get(), sockFd());
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "error sending %s transaction - status = %x", what, st);
    }
    return static_cast<int>(st);
}

}  // namespace

extern "C" int dravn_indicate_start_transaction(void) {
    return bracket(kTagStartTransaction, "start");
}

extern "C" int dravn_indicate_end_transaction(void) {
    return bracket(kTagEndTransaction, "end");
}

extern "C" dravn_error_t dravn_indicate_end_platform_id(int fd) {
    Record rec;
    dravn_error_t st = emptyStructure(rec, kTagEndPlatformId);
    // Unlike bracket, a build failure here is returned without a log line; only a failed send is
    // logged.
    if (st != DRAVN_OK) {
        return st;
    }
    DRAVN_LOG(kNotice, "Indicating end_platform_id");
    st = dravnmsg_send(rec.get(), fd);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending end_platform_id = %x", st);
    }
    return st;
}

extern "C" void dravn_query_dravn_phase(int fd) {
    DRAVN_LOG(kDebug, "Querying DRAVN phase");
    Record rec;
    dravnmsg_t* m = rec.get();
    // Only the opening of the query and the send are checked: a failure
    // between them leaves levels open, which the send then refuses.
    dravn_error_t st = rec.woken();
    if (st == DRAVN_OK) {
        st = dravnmsg_set_structure_item(m, kOpQuery);
    }
    if (st == DRAVN_OK) {
        dravnmsg_set_structure_item(m, kObjPhase);
        dravnmsg_close_structure_item(m, kObjPhase);
        dravnmsg_close_structure_item(m, kOpQuery);
        st = dravnmsg_send(m, fd);
    }
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Unable to determine DRAVN phase");
    }
}

dravn_error_t hal_dravn_process_error(dravnmsg_t* msg) {
    // Each field absent from the result reads as 0: a missing code counts as success and logs
    // nothing, and a missing object type matches neither object below.
    uint32_t code = dravnmsg_find_ulong_item_default(msg, kTagResultCode, 0);
    dravn_tag_t op = dravnmsg_find_tag_item_default(msg, kTagResultOp, 0);
    dravn_tag_t type = dravnmsg_find_tag_item_default(msg, kTagResultObject, 0);
    // The bit is set for any code, success or not.
    if (type == kObjSystemInformation) {
        HalState::stateflags_ |= kStateSysInfoAnswered;
    }
    if (type == kObjHypAdminNetwork) {
        if (code == 0) {
            DRAVN_LOG_THROTTLED(kInfo, 0, "hypervisor admin network update succeeded");
        }
        // Written again on every result for this object, so it reflects only the latest one; the
        // throttling affects only the success line.
        hyp_admin_net_update_ok = code == 0 ? 1 : 0;
    }
    if (code != 0) {
        // The library names unknown tags in one buffer per thread.
        std::string opText = dravn_tag_text(op);
        DRAVN_LOG(kErr, "hal_dravn_process_error: result_code=0x%x for result_operation=%s result_type=%s",
                  code, opText.c_str(), dravn_tag_text(type));
    }
    // The structure is rewound and every item skipped, so it is consumed whatever the finds above
    // read; the loop stops at the first failing skip and returns its status.
    dravn_error_t st = dravnmsg_rewind_structure(msg);
    while (st == DRAVN_OK && dravnmsg_next_tag(msg) != 0) {
        st = dravnmsg_skip_data_item(msg);
    }
    return st;
}

namespace {

// One publisher of the probe. Whatever it throws is logged here, so that
// the transaction it runs in is always ended.
template <class F>
void guarded(const char* what, F publish) {
    // Exceptions not derived from std::exception are logged with a fixed text in place of what().
    try {
        publish();
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "hal_probe_devices: %s failed: %s", what, e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "hal_probe_devices: %s failed: %s", what, "unknown exception");
    }
}

}  // namespace

void hal_probe_devices(int fd, int n) {
    // `n` is used only by this check.
    if (fd <= 0 || n <= 0) {
        return;
    }
    // The brackets go out on sockFd() while the publishers write to `fd`; their return values are
    // ignored here, bracket having logged any failure.
    dravn_indicate_start_transaction();
    // Each publisher is guarded on its own, so a throw in one still lets the later ones run, in
    // this order.
    guarded("switch model", [fd] { dravn_push_sw_config(fd, 1); });
    guarded("bridge FPGAs", [fd] { dravn_publish_qbrx_information(fd); });
    guarded("PCI devices", [fd] { dravn_push_pci(fd, 1); });
    dravn_indicate_end_transaction();
    // Skipped only when kStateNoResultPoll is set in the shared flags; otherwise one poll follows
    // each probe.
    if ((HalState::stateflags_ & kStateNoResultPoll) == 0) {
        dravn_interface_poll();
    }
}
