// The daemon's queries of the chassis sensors: one query reply with an
// object per sensor (or the one its index selects), or a not-found result.
// The four queries differ only in their rows below.
#include <exception>
#include <string>
#include <vector>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/sensor/SensorSvc.h"

using namespace HalDravn;
using Hal::SensorSvc;

namespace {

// A fan whose state the sensor service cannot tell.
const uint32_t kFanStateUnknown = 2;

// Every difference between the sensor queries sits in these fields; answerSensorQuery and
// writeReply read nothing else of a query.
template <class Rec>
struct SensorQuery {
    const char* fn;      // the handler's name in its lines
    const char* sendFn;  // ... in the line of a failed send
    dravn_tag_t object;
    dravn_tag_t indexTag;
    // The sensor service member that fills the list for this query; whatever it throws is caught
    // in answerSensorQuery.
    void (SensorSvc::*list)(std::vector<Rec>&);
    const char* calling;      // debug, first
    const char* unsupported;  // notice, once per process
    const char* failed;       // error, before the exception's text
    const char* notFound;     // the not-found result's text
    // The debug line of one sensor and its object's items (the first
    // failure).
    void (*line)(unsigned number, const Rec& rec);
    // Writes one object's items after its structure is opened, returning the first failing status.
    dravn_error_t (*items)(dravnmsg_t* msg, unsigned number, const Rec& rec);
    // Points at this query's flag below, so the not-supported notice is logged once per process
    // per query, until resetSensorQueriesForTest clears all four.
    bool* once;
};

bool cpuOnce = false;
bool tempOnce = false;
bool fanOnce = false;
bool pwrOnce = false;

// clang-format off
const SensorQuery<SensorSvc::CpuStatus> kCpuQuery = {
    "dravn_get_cpu_status_stats", "dravn_get_cpu_status_stat", 2849, 2850, &SensorSvc::getCpuInfo,
    "Calling new sens service for cpu stat.",
    "HAL sensor service not supported on this platform --  unable to retrieve cpu info",
    "HAL get cpu info error - continue: ",
    "1020032 - chassis_cpu_status_not found",
    [](unsigned i, const SensorSvc::CpuStatus& r) {
        DRAVN_LOG(kDebug, "idx:%u  fan:%u temp:%d", i, r.fan_speed, r.temperature);
    },
    [](dravnmsg_t* m, unsigned i, const SensorSvc::CpuStatus& r) {
        // The index written is the sensor number from writeReply (offset plus position plus 1),
        // the same number a request's index is matched against.
        dravn_error_t st = dravnmsg_set_uword_item(m, 2850, static_cast<uint16_t>(i));
        if (st == DRAVN_OK) st = dravnmsg_set_long_item(m, 2851, r.temperature);
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 2852, r.fan_speed);
        return st;
    },
    &cpuOnce,
};

const SensorQuery<SensorSvc::TempStatus> kTempQuery = {
    "dravn_get_chassis_temperature_status_stats", "dravn_get_chassis_temperature_status_stat", 2853, 2854,
    &SensorSvc::getChassisTemp,
    "Calling new sens service for chassis temperature.",
    "HAL sensor service not supported on this platform --  unable to report temperatures",
    "HAL get chassis temperature error: ",
    "1020032 - chassis_temperature_status_not found",
    [](unsigned i, const SensorSvc::TempStatus& r) {
        DRAVN_LOG(kDebug, "idx:%u  temperature: %d.", i, r.temperature);
    },
    [](dravnmsg_t* m, unsigned i, const SensorSvc::TempStatus& r) {
        dravn_error_t st = dravnmsg_set_uword_item(m, 2854, static_cast<uint16_t>(i));
        if (st == DRAVN_OK) st = dravnmsg_set_long_item(m, 2855, r.temperature);
        // "board" is sent in place of an empty location.
        if (st == DRAVN_OK) st = dravnmsg_set_string_item(m, 5105, r.location.empty() ? "board" : r.location.c_str());
        return st;
    },
    &tempOnce,
};

const SensorQuery<SensorSvc::FanStatus> kFanQuery = {
    "dravn_get_chassis_fan_status_stats", "dravn_get_chassis_fan_status_stat", 2856, 2857,
    &SensorSvc::getChassisFan,
    "Calling new sens service for chassis fan stat.",
    "HAL sensor service not supported on this platform --  unable to report chassis fan speeds",
    "HAL get chassis fans  error: ",
    "1020032 - chassis_fan_status_not found",
    [](unsigned i, const SensorSvc::FanStatus& r) {
        DRAVN_LOG(kDebug, "idx:%u  status: %u, fan:%u", i, r.status, r.fan_speed);
    },
    [](dravnmsg_t* m, unsigned i, const SensorSvc::FanStatus& r) {
        dravn_error_t st = dravnmsg_set_uword_item(m, 2857, static_cast<uint16_t>(i));
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 2858, r.status);
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 3814, r.fan_speed);
        return st;
    },
    &fanOnce,
};

const SensorQuery<SensorSvc::PwrStatus> kPwrQuery = {
    "dravn_get_chassis_power_supply_status_stats", "dravn_get_chassis_power_supply_status_stat", 2859, 2860,
    &SensorSvc::getChassisPwr,
    "Calling new sens service for chassis power supply status.",
    "HAL sensor service not supported on this platform --  unable to monitor power supply status",
    "HAL get chassis power supply error: ",
    "1020032 - chassis_chassis_power_supply_status_not found",
    [](unsigned i, const SensorSvc::PwrStatus& r) {
        DRAVN_LOG(kDebug, "idx:%u  power supply status:%u.", i, r.status);
    },
    [](dravnmsg_t* m, unsigned i, const SensorSvc::PwrStatus& r) {
        dravn_error_t st = dravnmsg_set_uword_item(m, 2860, static_cast<uint16_t>(i));
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 2861, r.status);
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 9263, r.input_status);
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 9264, r.output_status);
        if (st == DRAVN_OK) st = dravnmsg_set_ulong_item(m, 9265, r.fan_status);
        return st;
    },
    &pwrOnce,
};
// clang-format on

bool unknownFan(const SensorSvc::FanStatus& r) {
    // Only a fan whose status equals kFanStateUnknown counts; this non-template overload is the
    // one chosen for FanStatus.
    return r.status == kFanStateUnknown;
}
// For every other record type this template is chosen, and no record is ever unknown.
template <class Rec>
bool unknownFan(const Rec&) {
    return false;
}

// The query reply of the selected sensors into `m`; false when the answer
// is to be the not-found result instead. `st` gets the first failure.
template <class Rec>
bool writeReply(const SensorQuery<Rec>& q, dravnmsg_t* m, const std::vector<Rec>& list, long offset,
                unsigned index, dravn_error_t& st) {
    // The query reply is opened before anything else, so a not-found answer depends on the caller
    // clearing the message.
    st = dravnmsg_set_structure_item(m, kOpQueryReply);
    // Sensor numbers run from offset+1 to offset+size: with offset 4 and three sensors they are 5,
    // 6 and 7, so index 8 means not-found, while index 0 selects all of them.
    if (index != 0 && static_cast<long>(index) > offset + static_cast<long>(list.size())) {
        if (st == DRAVN_OK) {
            DRAVN_LOG(kDebug, "%s: no sensors mapped", q.fn);
        } else {
            DRAVN_LOG(kErr, "%s: error communicating with DRAVN = %x", q.fn, st);
        }
        return false;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
        const unsigned number = static_cast<unsigned>(offset + 1 + static_cast<long>(k));
        if (index != 0 && index != number) {
            continue;
        }
        // One selected fan in the unknown state turns the whole answer into not-found, even after
        // objects for earlier fans were written.
        if (unknownFan(list[k])) {
            return false;
        }
        // After a failure, debug lines still appear for later sensors, but no more objects are
        // written.
        q.line(number, list[k]);
        if (st != DRAVN_OK) {
            continue;
        }
        st = dravnmsg_set_structure_item(m, q.object);
        if (st == DRAVN_OK) {
            st = q.items(m, number, list[k]);
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_close_structure_item(m, q.object);
        }
    }
    // True comes back even when `st` failed, so the caller sends nothing and logs a warning
    // instead of answering not-found.
    if (st == DRAVN_OK) {
        st = dravnmsg_close_structure_item(m, kOpQueryReply);
    }
    return true;
}

template <class Rec>
dravn_error_t answerSensorQuery(const SensorQuery<Rec>& q, dravnmsg_t* request) {
    DRAVN_LOG(kDebug, "%s", q.calling);
    std::vector<Rec> list;
    long offset = 0;
    // The list is fetched before the request is read; an exception from the service is logged and
    // the offset falls back to 0.
    try {
        SensorSvc& sensors = HalSvcs::senssvc();
        (sensors.*q.list)(list);
        offset = sensors.idxOffset();
    } catch (const Hal::NoSuchSvcErr&) {
        if (!*q.once) {
            DRAVN_LOG(kNotice, "%s", q.unsupported);
            *q.once = true;
        }
        offset = 0;
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "%s%s", q.failed, e.what());
        offset = 0;
    }

    // An index of 0, whether sent, absent or unreadable, selects every sensor.
    const dravn_error_t requestSt = dravnmsg_get_structure_data_item(request, q.object);
    const unsigned index =
        requestSt == DRAVN_OK ? dravnmsg_find_uword_item_default(request, q.indexTag, 0) : 0;

    Record answer;
    dravnmsg_t* m = answer.get();
    // The status of answer() is not kept.
    answer.answer(request);
    dravn_error_t st = DRAVN_OK;
    bool found = false;
    // Three ways lead to the not-found result: the request object could not be entered, the
    // service gave no sensors, or writeReply returned false.
    if (requestSt != DRAVN_OK) {
        DRAVN_LOG(kErr, "%s: error communicating with DRAVN = %x", q.fn, requestSt);
    } else if (list.empty()) {
        DRAVN_LOG(kDebug, "%s: no sensors mapped", q.fn);
    } else {
        found = writeReply(q, m, list, offset, index, st);
    }
    if (!found) {
        // Clearing drops the query reply writeReply opened and any objects it wrote.
        dravnmsg_clear(m);
        st = hal_dravn_send_not_found(m, kOpQuery, q.object, q.notFound);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_send(m, sockFd());
    }
    if (st != DRAVN_OK) {
        DRAVN_LOG(kWarning, "%s: error sending stats response = %x", q.sendFn, st);
    } else {
        // The rest of the request object is skipped only after a successful send; it is closed in
        // every case.
        while (dravnmsg_next_tag(request) != 0) {
            dravnmsg_skip_data_item(request);
        }
    }
    dravnmsg_close_structure_item(request, q.object);
    return st;
}

}  // namespace

namespace HalDravn {

void resetSensorQueriesForTest() {
    // Lets each query's not-supported notice be logged once more.
    cpuOnce = tempOnce = fanOnce = pwrOnce = false;
}

}  // namespace HalDravn

dravn_error_t dravn_get_cpu_status_stats(dravnmsg_t* request) {
    return answerSensorQuery(kCpuQuery, request);
}

dravn_error_t dravn_get_chassis_temperature_status_stats(dravnmsg_t* request) {
    return answerSensorQuery(kTempQuery, request);
}

dravn_error_t dravn_get_chassis_fan_status_stats(dravnmsg_t* request) {
    return answerSensorQuery(kFanQuery, request);
}

dravn_error_t dravn_get_chassis_power_supply_status_stats(dravnmsg_t* request) {
    return answerSensorQuery(kPwrQuery, request);
}

dravn_error_t hal_dravn_send_not_found(dravnmsg_t* msg, dravn_tag_t op, dravn_tag_t object,
                                       const std::string& text) {
    // Only builds the result into `msg`, stopping at the first failure; sending it is left to the
    // caller.
    dravn_error_t st = dravnmsg_set_structure_item(msg, kTagResult);
    if (st == DRAVN_OK) {
        st = dravnmsg_set_ulong_item(msg, kTagResultCode, kCodeNotFound);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_set_string_item(msg, kTagResultText, text.c_str());
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_set_tag_item(msg, kTagResultOp, op);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_set_tag_item(msg, kTagResultObject, object);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_close_structure_item(msg, kTagResult);
    }
    return st;
}
