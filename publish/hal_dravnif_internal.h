// What the files of the configuration-daemon publication share and do not
// export: the log statement, the daemon's tags and codes, the message record
// of one call, the handlers the dispatcher's table names and the unit's
// state. Not installed.
#ifndef HAL_PUBLISH_HAL_DRAVNIF_INTERNAL_H
#define HAL_PUBLISH_HAL_DRAVNIF_INTERNAL_H

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dev/net/IpAddr.h"
#include "dravn/dravnmsg.h"
#include "logging/norvlog.h"

namespace Hal {
struct Intfc;
}

#define DRAVN_HIDDEN __attribute__((visibility("hidden")))

// One log statement of the publication: the core library's module with the
// level as the message number (errors 0x012A0003 ...). `throttle` 0 lets
// every line of the site through.
// clang-format off
#define DRAVN_LOG_THROTTLED(level, throttle, ...)                                                       \
    do {                                                                                                \
        static struct log_site dravn_log_site_ = {LOG_MOD_TALVO_LIBHAL | (level), "$fmt", "hal_dravnif", \
                                                  __PRETTY_FUNCTION__, __LINE__, 0, 0, 0, 0, 0, 0, 0};  \
        if (log_accept((level), &dravn_log_site_)) {                                                    \
            log_dispatch((level), &dravn_log_site_, (throttle), "fmt", lfmt(__VA_ARGS__),               \
                         (const char*)0, (const char*)0);                                               \
        }                                                                                               \
    } while (0)
// clang-format on
#define DRAVN_LOG(level, ...) DRAVN_LOG_THROTTLED(level, 1, __VA_ARGS__)

namespace HalDravn {

enum Level { kCrit = 2, kErr = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

// Operations and the result structure that every answer holds.
enum : dravn_tag_t {
    kTagResult = 2900,
    kTagResultCode = 2901,
    kTagResultText = 2902,
    kTagResultOp = 2903,
    kTagResultObject = 2904,
    kOpCreate = 2906,
    kOpModify = 2908,
    kOpModifyAdd = 2909,
    kOpModifyDelete = 2910,
    kOpPublication = 2911,
    kOpDelete = 2913,
    kOpQueryHw1 = 2916,
    kOpQueryHw2 = 2917,
    kOpQueryHw3 = 2918,
    kOpQuery = 2919,
    kOpQueryReply = 2920,
    kOpResetStats = 2921,
    kTagSkipped4105 = 4105,
};

// Objects of the statistics queries and resets.
enum : dravn_tag_t {
    kObjIntfStat = 643,
    kTagIntfStatName = 644,
};

// The daemon's result codes (module TALVO_DRAVN), and the unit's own.
const dravn_error_t kCodeNotImplemented = 0x01020005u;
const dravn_error_t kCodeNotFound = 0x01020036u;
// An address, netmask or route that the management requests refuse: a
// non-zero route domain, an invalid netmask.
const dravn_error_t kCodeBadRouteDomain = 0x01020001u;
// A statistics reset that the management-interface service refused; the
// answer's text is the service's.
const dravn_error_t kCodeResetFailed = LOG_MOD_TALVO_LIBHAL | 0x0040u;
// A request that lacks its key (the daemon's code), and a service that
// failed while the unit served a publication of its own.
const dravn_error_t kCodeNoKey = 0x01020002u;
const dravn_error_t kCodeServiceFailed = LOG_MOD_TALVO_LIBHAL | 0x0041u;

// Bits of HalState::stateflags_.
const uint32_t kStateNoResultPoll = 0x2u;
const uint32_t kStateNotPhaseZero = 0x20000u;
const uint32_t kStatePublisherPending = 0x40000u;
const uint32_t kStatePublisher = 0x80000u;
const uint32_t kStatePhaseSeen = 0x800000u;

// A message record that lives for one call: woken when made, put to sleep
// when it goes, whatever happened between.
class Record {
public:
    Record() {
        std::memset(&m_msg, 0, sizeof m_msg);
        m_woken = dravnmsg_wake(&m_msg);
    }
    ~Record() { dravnmsg_sleep(&m_msg); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    dravnmsg_t* get() { return &m_msg; }
    // The status of the wake.
    dravn_error_t woken() const { return m_woken; }
    // An answer to `request`: its identity, then emptied (the identity stays);
    // the first failure of the two.
    dravn_error_t answer(const dravnmsg_t* request) {
        m_msg.ident = request->ident;
        return m_woken != DRAVN_OK ? m_woken : dravnmsg_clear(&m_msg);
    }

private:
    dravnmsg_t m_msg;
    dravn_error_t m_woken;
};

// Inside a function or lambda that gives a dravn_error_t: the status of
// `call` when it is not 0, so that a chain of library calls stops at its
// first failure.
#define DRAVN_CHECK(call)                       \
    do {                                        \
        dravn_error_t dravn_check_st_ = (call); \
        if (dravn_check_st_ != DRAVN_OK) {      \
            return dravn_check_st_;             \
        }                                       \
    } while (0)

// A text that libdravnmsg handed out, released when it goes.
class Text {
public:
    Text() = default;
    explicit Text(char* p) : m_p(p) {}
    ~Text() { dravn_free(m_p); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void reset(char* p) {
        dravn_free(m_p);
        m_p = p;
    }
    const char* get() const { return m_p; }
    bool empty() const { return m_p == nullptr || *m_p == '\0'; }

private:
    char* m_p = nullptr;
};

// The library's address record as the management services' address, byte
// for byte (the route domain and the prefix length included).
DRAVN_HIDDEN Hal::IpAddr addrOf(const dravn_ip_address_t& rec);
// The default address, ::, or the IPv4 0.0.0.0, whatever the route domain.
DRAVN_HIDDEN bool unsetOrUnspecified(const Hal::IpAddr& a);

// The descriptor of the live connection, -1 when there is none.
DRAVN_HIDDEN int sockFd();

// The first six bytes of a MAC pool's base address, zeros past its end.
DRAVN_HIDDEN std::array<uint8_t, 6> baseMacOf(const std::vector<uint8_t>& mac);
// Sends the modify 2908{2929{`item` `text`}} of the system information
// object on the live connection; the first failing status.
DRAVN_HIDDEN dravn_error_t modifySystemInformation(dravn_tag_t item, const std::string& text);
// The text of the exception being handled, inside a catch block: what() of a
// standard exception, else "unknown exception".
DRAVN_HIDDEN const char* currentExceptionText();

// Records an event of `code` with `text` as the thread's current error (the
// text that answers carry), without a log line.
DRAVN_HIDDEN void recordEvent(dravn_error_t code, const char* text);
// The not-found event of a named thing: "The requested WHAT (NAME) was not
// found.".
DRAVN_HIDDEN void recordNotFound(const char* what, const char* name);

// Names the interfaces of the statistics publication have been announced
// under (the slot-prefixed names); only the periodic publisher adds, nothing
// removes, a new connection keeps them.
DRAVN_HIDDEN std::set<std::string>& publishedStatsInterfaces();

// Puts the power-supply settings and the overheat state back to 0 (for the
// unit's test reset).
DRAVN_HIDDEN void resetDbVariablesForTest();

// Clears the sensor queries' once-flags (for the unit's test reset).
DRAVN_HIDDEN void resetSensorQueriesForTest();

// Forgets the last published hypervisor network and its confirmation (for
// the unit's test reset).
DRAVN_HIDDEN void resetHypervisorNetworkForTest();

}  // namespace HalDravn

// The statistics publisher that the one-second timer runs.
DRAVN_HIDDEN void dravn_publish_interface_stats();

// Handlers of the dispatcher's table, each called with its object's tag
// read and its structure not yet entered; each consumes its object.
DRAVN_HIDDEN void dravn_stat_process(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_chassis_process(dravnmsg_t* msg);
DRAVN_HIDDEN void dravn_process_disk_bay(dravnmsg_t* msg);
DRAVN_HIDDEN void dravn_process_physical_disk(dravnmsg_t* msg, int create);
// A logical disk (8060); act 1 create, 0 delete.
DRAVN_HIDDEN void dravn_process_logical_disk(dravnmsg_t* msg, int action);
DRAVN_HIDDEN void chassis_power_supply_status_reply(dravnmsg_t* msg);
DRAVN_HIDDEN void chassis_fan_status_reply(dravnmsg_t* msg);
DRAVN_HIDDEN void chassis_temperature_status_reply(dravnmsg_t* msg);
DRAVN_HIDDEN void cpu_status_reply(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_get_cpu_status_stats(dravnmsg_t* request);
DRAVN_HIDDEN dravn_error_t dravn_get_chassis_temperature_status_stats(dravnmsg_t* request);
DRAVN_HIDDEN dravn_error_t dravn_get_chassis_fan_status_stats(dravnmsg_t* request);
DRAVN_HIDDEN dravn_error_t dravn_get_chassis_power_supply_status_stats(dravnmsg_t* request);
DRAVN_HIDDEN dravn_error_t dravn_get_if_stats(dravnmsg_t* request);
DRAVN_HIDDEN dravn_error_t hal_dravn_reset_stats(dravnmsg_t* request);
DRAVN_HIDDEN dravn_error_t hal_dravn_reset_if_stats(dravnmsg_t* request);
// Management address (2091) and route (405) requests; act 1 create, 2
// modify, 0 delete.
DRAVN_HIDDEN dravn_error_t dravn_admin_ip_process(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_admin_ip_remove(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_route_mgmt_entry_process(dravnmsg_t* msg, int act);
// Database variables (2122) of a create or modify, and one slot (4524) of
// the answer to the overheat query.
// Cluster (4510; a delete removes the cluster address), management
// interface (647) and console speed (3892) requests.
DRAVN_HIDDEN dravn_error_t dravn_cluster_process(dravnmsg_t* msg, int act);
DRAVN_HIDDEN dravn_error_t dravn_cluster_remove(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_interface_process(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_hardware_properties_process(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_get_hardware_properties(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_db_variable_create(dravnmsg_t* msg);
DRAVN_HIDDEN dravn_error_t dravn_db_variable_modify(dravnmsg_t* msg);
DRAVN_HIDDEN void dravn_chassis_overheat_process(dravnmsg_t* msg, dravn_tag_t tag);
DRAVN_HIDDEN dravn_error_t dravn_chassis_overheat_reply(dravnmsg_t* msg);

// The result 2900 "not implemented" for object `tag`, under the request's
// identity, on the live connection; the status of building or sending it.
DRAVN_HIDDEN dravn_error_t hal_dravn_send_op_not_implemented(dravn_tag_t tag, dravnmsg_t* request);
// Writes the not-found result into `msg`: 2900 {2901 0x01020036, 2902
// `text`, 2903 `op`, 2904 `object`}; the first failing call's status.
DRAVN_HIDDEN dravn_error_t hal_dravn_send_not_found(dravnmsg_t* msg, dravn_tag_t op, dravn_tag_t object,
                                                    const std::string& text);

// Whether an interface's counters are published: on an "sccp" host the
// owner 4; elsewhere owner 1, and owner 5 where the platform has "hasLumo"
// and it is not "false". May throw what the attribute lookup throws.
DRAVN_HIDDEN bool dravn_is_stats_interface(const Hal::Intfc& intfc);
// The interface whose slot-prefixed name is `name`, when it is one of the
// above (neither the switch nor the NIC rule of the walk applies).
DRAVN_HIDDEN bool dravn_find_stats_interface(const char* name, Hal::Intfc& out);

// Puts the unit back to its state at load: the timer disarmed and its
// callback gone, no connection, the announced names and the sensor queries'
// once-flags cleared, the last hypervisor network published forgotten.
// For tests.
void hal_dravnif_reset_for_test();

#endif
