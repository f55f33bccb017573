// The counters of the management-side interfaces for the configuration
// daemon: the periodic publisher, the daemon's query and its resets. All
// three walk the same interfaces (statisticsInterfaces) and send what the
// management-interface service reports, unchanged.
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "client/hal.h"
#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/hal_pfm.h"
#include "publish/dravn_hlprs.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/sw/SwSvc.h"

using namespace HalDravn;

namespace {

typedef std::map<Hal::SwitchName, Hal::Switch> SwMap;

// The interfaces of the management switch (switch 1), in key order.
void managementInterfaces(const SwMap& switches, const std::function<void(const Hal::Intfc&)>& fn) {
    for (const auto& sw : switches) {
        if (sw.second.name != Hal::SW_MGMT) {
            continue;
        }
        for (const auto& intfc : sw.second.intfcs) {
            fn(intfc.second);
        }
    }
}

// Those of them whose counters are published: statistics interfaces on a
// NIC of the host.
void statisticsInterfaces(const SwMap& switches, const std::function<void(const Hal::Intfc&)>& fn) {
    managementInterfaces(switches, [&fn](const Hal::Intfc& intfc) {
        if (dravn_is_stats_interface(intfc) && intfc.device.compare(0, 3, "nic") == 0) {
            fn(intfc);
        }
    });
}

// The record the message helper writes from. Item 3810 has no value of its
// own here: it goes as 0.
dravn_interface_stat_t statRecord(const char* published, const Hal::_mgmt_if_counter_stat& c, uint32_t pause,
                                  uint32_t hidden) {
    dravn_interface_stat_t rec;
    std::memset(&rec, 0, sizeof rec);
    rec.name = published;
    rec.item_3810 = 0;
    rec.counters = {c.pkts_in,   c.bytes_in,   c.pkts_out, c.bytes_out, c.mcast_in,  c.mcast_out,
                    c.errors_in, c.errors_out, c.drops_in, c.drops_out, c.collisions};
    rec.pause = pause;
    rec.hidden = hidden;
    return rec;
}

// Opens, writes and closes one interface_stat object.
dravn_error_t writeStatObject(dravnmsg_t* m, const dravn_interface_stat_t& rec) {
    dravn_error_t st = dravnmsg_set_structure_item(m, kObjIntfStat);
    if (st == DRAVN_OK) {
        st = dravnmsg_from_struct_interface_stat(m, &rec);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_close_structure_item(m, kObjIntfStat);
    }
    return st;
}

// One pass of the publisher: a create (2906) of the interfaces not yet
// announced, or a modify (2908) with the counters of the announced ones.
// Sent only when it holds an object. An interface whose service or switch
// model calls throw is left out of this run.
void publishPass(dravn_tag_t op) {
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = rec.woken();
    if (st == DRAVN_OK) {
        st = dravnmsg_set_structure_item(m, op);
    }
    const uint32_t empty = m->length;
    std::set<std::string>& announced = publishedStatsInterfaces();
    try {
        const SwMap& switches = HalSvcs::swsvc().swmap();
        managementInterfaces(switches, [&](const Hal::Intfc& intfc) {
            if (st != DRAVN_OK) {
                return;
            }
            try {
                std::string published = HalSvcsUtil::addslot(intfc.name);
                if (op == kOpCreate) {
                    if (!dravn_is_stats_interface(intfc) || intfc.device.compare(0, 3, "nic") != 0 ||
                        announced.count(published) != 0) {
                        return;
                    }
                    st = dravnmsg_set_structure_item(m, kObjIntfStat);
                    if (st == DRAVN_OK) {
                        st = dravnmsg_set_string_item(m, kTagIntfStatName, published.c_str());
                    }
                    if (st == DRAVN_OK) {
                        st = dravnmsg_close_structure_item(m, kObjIntfStat);
                    }
                    if (st == DRAVN_OK) {
                        announced.insert(published);
                    }
                    return;
                }
                if (announced.count(published) == 0) {
                    return;
                }
                Hal::MgmtIfSvc& mgmt = HalSvcs::mgmtifsvc();
                std::string own = intfc.name;
                Hal::_mgmt_if_counter_stat counters;
                mgmt.getstats(own, counters);
                uint32_t pause = mgmt.getPause(own);
                st = writeStatObject(m, statRecord(published.c_str(), counters, pause, intfc.hidden));
            } catch (const std::exception& e) {
                DRAVN_LOG(kErr, "dravn_publish_interface_stats: %s left out: %s", intfc.name.c_str(),
                          e.what());
            }
        });
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "dravn_publish_interface_stats: %s", e.what());
        return;
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_close_structure_item(m, op);
    }
    if (st == DRAVN_OK && m->length > empty) {
        dravnmsg_send(m, sockFd());
    }
}

// The answer's result to a reset: 2901, 2902 (2900 is open).
dravn_error_t writeResetResult(dravnmsg_t* m, dravn_error_t code, const char* text) {
    dravn_error_t st = dravnmsg_set_ulong_item(m, kTagResultCode, code);
    if (st == DRAVN_OK) {
        st = dravnmsg_set_string_item(m, kTagResultText, text);
    }
    return st;
}

// What a reset came to: how many interfaces it reached and, when the
// service refused, why.
struct ResetOutcome {
    int count = 0;
    bool failed = false;
    std::string why;
};

// Resets every statistics interface; the first failure ends the walk. A
// reset the service refused, or a walk that ended after some interfaces were
// reset, is a failure; a walk that reached none finds nothing. `notice`
// prefixes the line of a failure.
ResetOutcome resetAll(const char* notice) {
    ResetOutcome out;
    try {
        Hal::MgmtIfSvc& mgmt = HalSvcs::mgmtifsvc();
        statisticsInterfaces(HalSvcs::swsvc().swmap(), [&](const Hal::Intfc& intfc) {
            if (out.failed) {
                return;
            }
            ++out.count;
            std::string own = intfc.name;
            try {
                mgmt.resetstats(own);
            } catch (const std::exception& e) {
                out.failed = true;
                out.why = e.what();
            }
        });
    } catch (const std::exception& e) {
        out.failed = out.count > 0;
        out.why = e.what();
        DRAVN_LOG(kNotice, "%s: HAL Svc error: %s", notice, e.what());
        return out;
    }
    if (out.failed) {
        DRAVN_LOG(kNotice, "%s: HAL Svc error: %s", notice, out.why.c_str());
    }
    return out;
}

// The result of a reset: the service's refusal, success, or nothing found
// (`name` as the not-found text gives it).
dravn_error_t writeResetOutcome(dravnmsg_t* m, dravn_error_t st, const ResetOutcome& outcome,
                                const char* name) {
    if (outcome.failed) {
        return st != DRAVN_OK ? st : writeResetResult(m, kCodeResetFailed, outcome.why.c_str());
    }
    if (outcome.count == 0) {
        recordNotFound("INTERFACE", name);
        return st != DRAVN_OK ? st : writeResetResult(m, kCodeNotFound, get_norvstrerror());
    }
    return st != DRAVN_OK ? st : writeResetResult(m, DRAVN_OK, "");
}

// Wakes the answer to a reset and opens its result.
dravn_error_t openResetAnswer(Record& answer, const dravnmsg_t* request) {
    dravn_error_t st = answer.answer(request);
    if (st == DRAVN_OK) {
        st = dravnmsg_set_structure_item(answer.get(), kTagResult);
    }
    return st;
}

// Closes the result of a reset and sends it.
dravn_error_t sendResetAnswer(dravnmsg_t* m, dravn_error_t st) {
    if (st == DRAVN_OK) {
        st = dravnmsg_set_tag_item(m, kTagResultOp, kOpResetStats);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_close_structure_item(m, kTagResult);
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_send(m, sockFd());
    }
    return st;
}

}  // namespace

bool dravn_is_stats_interface(const Hal::Intfc& intfc) {
    if (std::strcmp(pfmGetHostId(), "sccp") == 0) {
        return intfc.owner == Hal::Intfc::OWNER_HOST;
    }
    if (intfc.owner == Hal::Intfc::OWNER_MGMT_SWITCH) {
        return true;
    }
    const std::map<std::string, std::string>& attrs = HalSvcs::platformattrsvc().attrList();
    auto lumo = attrs.find("hasLumo");
    if (lumo == attrs.end() || lumo->second == "false") {
        return false;
    }
    return intfc.owner == Hal::Intfc::OWNER_HOST_ALT;
}

bool dravn_find_stats_interface(const char* name, Hal::Intfc& out) {
    return name != nullptr && HalSvcsUtil::findIntfc(name, out) && dravn_is_stats_interface(out);
}

void dravn_publish_interface_stats() {
    if (dravn_sock == nullptr) {
        return;
    }
    // A newly seen interface is announced and gets its first counters in the
    // same run.
    publishPass(kOpCreate);
    publishPass(kOpModify);
}

dravn_error_t dravn_get_if_stats(dravnmsg_t* request) {
    Hal::MgmtIfSvc& mgmt = HalSvcs::mgmtifsvc();
    const SwMap& switches = HalSvcs::swsvc().swmap();
    DRAVN_LOG(kDebug, "entering dravn_get_if_stats");
    dravn_error_t st = dravnmsg_get_structure_data_item(request, kObjIntfStat);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "error reading stats query message");
        return st;
    }
    Text requested(dravnmsg_find_string_item_default(request, kTagIntfStatName, nullptr));
    Record answer;
    dravnmsg_t* m = answer.get();
    st = answer.woken();
    answer.answer(request);

    if (requested.empty()) {
        if (st == DRAVN_OK) {
            st = dravnmsg_set_structure_item(m, kOpQueryReply);
        }
        statisticsInterfaces(switches, [&](const Hal::Intfc& intfc) {
            if (st != DRAVN_OK) {
                return;
            }
            std::string own = intfc.name;
            Hal::_mgmt_if_counter_stat counters;
            uint32_t pause;
            try {
                mgmt.getstats(own, counters);
                pause = mgmt.getPause(own);
            } catch (const std::exception&) {
                DRAVN_LOG(kErr, "HAL stats not found for %s", own.c_str());
                return;
            }
            std::string published = HalSvcsUtil::addslot(own);
            st = writeStatObject(m, statRecord(published.c_str(), counters, pause, intfc.hidden));
        });
        if (st == DRAVN_OK) {
            st = dravnmsg_close_structure_item(m, kOpQueryReply);
        }
    } else {
        const char* name = requested.get();
        DRAVN_LOG(kDebug, "checking interface stats for %s", name);
        Hal::Intfc found;
        if (!dravn_find_stats_interface(name, found)) {
            recordNotFound("INTERFACE", name);
            if (st == DRAVN_OK) {
                st = hal_dravn_send_not_found(m, kOpQuery, kObjIntfStat, get_norvstrerror());
            }
        } else {
            DRAVN_LOG(kDebug, "query local interface stats %s", name);
            if (st == DRAVN_OK) {
                st = dravnmsg_set_structure_item(m, kOpQueryReply);
            }
            if (st == DRAVN_OK) {
                st = dravnmsg_set_structure_item(m, kObjIntfStat);
            }
            Hal::_mgmt_if_counter_stat counters;
            uint32_t pause = 0;
            bool read = true;
            try {
                mgmt.getstats(found.name, counters);
                pause = mgmt.getPause(found.name);
            } catch (const std::exception&) {
                DRAVN_LOG(kErr, "HAL get stats failed for %s", name);
                read = false;
            }
            if (st == DRAVN_OK && read) {
                dravn_interface_stat_t rec = statRecord(name, counters, pause, found.hidden);
                st = dravnmsg_from_struct_interface_stat(m, &rec);
            }
            if (st == DRAVN_OK) {
                st = dravnmsg_close_structure_item(m, kObjIntfStat);
            }
            if (st == DRAVN_OK) {
                st = dravnmsg_close_structure_item(m, kOpQueryReply);
            }
        }
    }
    if (st == DRAVN_OK) {
        st = dravnmsg_send(m, sockFd());
    }
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "error sending interface stats response = %x", st);
    }
    dravnmsg_close_structure_item(request, kObjIntfStat);
    return st;
}

dravn_error_t hal_dravn_reset_stats(dravnmsg_t* request) {
    DRAVN_LOG(kDebug, "hal_dravn_reset_stats: called");
    Record answer;
    dravnmsg_t* m = answer.get();
    dravn_error_t st = openResetAnswer(answer, request);
    st = writeResetOutcome(m, st, resetAll("hal_dravn_reset_stats"), " ");
    st = sendResetAnswer(m, st);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kWarning, "hal_dravn_reset_stats: error sending response = %x", st);
    }
    return st;
}

dravn_error_t hal_dravn_reset_if_stats(dravnmsg_t* request) {
    Hal::MgmtIfSvc& mgmt = HalSvcs::mgmtifsvc();
    HalSvcs::swsvc().swmap();
    dravn_error_t st = dravnmsg_get_structure_data_item(request, kObjIntfStat);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kWarning, "hal_dravn_reset_if_stats: error reading stats reset message (0x%x)", st);
        return st;
    }
    Text requested(dravnmsg_find_string_item_default(request, kTagIntfStatName, nullptr));
    Record answer;
    dravnmsg_t* m = answer.get();
    st = openResetAnswer(answer, request);
    if (requested.empty()) {
        st = writeResetOutcome(m, st, resetAll("hal_dravn_reset_if_stats"), " ");
    } else {
        ResetOutcome outcome;
        Hal::Intfc found;
        if (dravn_find_stats_interface(requested.get(), found)) {
            outcome.count = 1;
            // The name as the daemon sent it: a service that keeps counters
            // per blade takes the slot prefix off itself.
            std::string name = requested.get();
            try {
                mgmt.resetstats(name);
            } catch (const std::exception& e) {
                DRAVN_LOG(kErr, "HAL reset stats failed for %s", requested.get());
                outcome.failed = true;
                outcome.why = e.what();
            }
        }
        st = writeResetOutcome(m, st, outcome, requested.get());
    }
    st = sendResetAnswer(m, st);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kWarning, "hal_dravn_reset_if_stats: error sending response = %x", st);
    }
    dravnmsg_close_structure_item(request, kObjIntfStat);
    return st;
}
