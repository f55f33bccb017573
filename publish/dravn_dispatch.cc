// The dispatcher of the daemon's messages: each operation's objects go to
// the handler that the table names for that operation and object.
#include "publish/dravn_probe.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"

using namespace HalDravn;

namespace {

typedef dravn_error_t (*ObjHandler)(dravnmsg_t*);

// What a non-zero result of a handler does: ends the operation (and with it
// the message) or is ignored.
enum class Flow { stop, goOn };

// What an operation does with an object that has no row.
enum class Unlisted { skipLogged, notImplemented };

struct OpRow {
    dravn_tag_t op;
    const char* name;  // as the lines about unlisted objects name it
    Unlisted unlisted;
};

const OpRow kOps[] = {
    {kOpCreate, "dravn_create", Unlisted::skipLogged},
    {kOpModify, "dravn_modify", Unlisted::skipLogged},
    {kOpDelete, "dravn_obj_delete", Unlisted::skipLogged},
    {kOpQueryHw1, "dravn_query", Unlisted::notImplemented},
    {kOpQueryHw2, "dravn_query", Unlisted::notImplemented},
    {kOpQueryHw3, "dravn_query", Unlisted::notImplemented},
    {kOpQuery, "dravn_query", Unlisted::notImplemented},
    {kOpQueryReply, "dravn_query_reply", Unlisted::skipLogged},
};

// One object of one operation: the debug line written before anything is
// done (none when null), the handler (none: the object is skipped) and
// whether its failure ends the operation. A handler of another issue's
// objects joins by a row here.
struct ObjRow {
    dravn_tag_t op;
    dravn_tag_t object;
    const char* line;
    ObjHandler handler;
    Flow flow;
};

template <void (*F)(dravnmsg_t*)>
dravn_error_t noResult(dravnmsg_t* msg) {
    F(msg);
    return DRAVN_OK;
}

dravn_error_t physicalDiskCreate(dravnmsg_t* msg) {
    dravn_process_physical_disk(msg, 1);
    return DRAVN_OK;
}

dravn_error_t physicalDiskDelete(dravnmsg_t* msg) {
    dravn_process_physical_disk(msg, 0);
    return DRAVN_OK;
}

template <int Act>
dravn_error_t logicalDisk(dravnmsg_t* msg) {
    dravn_process_logical_disk(msg, Act);
    return DRAVN_OK;
}

template <int Act>
dravn_error_t routeRequest(dravnmsg_t* msg) {
    return dravn_route_mgmt_entry_process(msg, Act);
}

template <int Act>
dravn_error_t clusterRequest(dravnmsg_t* msg) {
    return dravn_cluster_process(msg, Act);
}

// clang-format off
const ObjRow kObjects[] = {
    // The objects the core library publishes itself: a create of one is the
    // daemon repeating ours.
    {kOpCreate, 679, nullptr, nullptr, Flow::goOn},
    {kOpCreate, 695, nullptr, nullptr, Flow::goOn},
    {kOpCreate, 711, nullptr, nullptr, Flow::goOn},
    {kOpCreate, 721, nullptr, nullptr, Flow::goOn},
    {kOpCreate, 2929, nullptr, nullptr, Flow::goOn},
    // Chassis: the primary slot.
    {kOpCreate, 4597, nullptr, dravn_chassis_process, Flow::stop},
    {kOpModify, 4597, nullptr, dravn_chassis_process, Flow::stop},
    // Disks.
    {kOpCreate, 8155, "dravn_physical_disk dravn_create received", physicalDiskCreate, Flow::goOn},
    {kOpDelete, 8155, "dravn_obj_delete physical_disk", physicalDiskDelete, Flow::goOn},
    {kOpDelete, 8151, "dravn_obj_delete disk_bay", noResult<dravn_process_disk_bay>, Flow::goOn},
    {kOpCreate, 8060, "dravn_logical_disk dravn_create received", logicalDisk<1>, Flow::goOn},
    {kOpDelete, 8060, "dravn_obj_delete logical_disk", logicalDisk<0>, Flow::goOn},
    // Sensor status and interface statistics.
    {kOpQuery, 2853, nullptr, dravn_get_chassis_temperature_status_stats, Flow::stop},
    {kOpQuery, 2856, nullptr, dravn_get_chassis_fan_status_stats, Flow::stop},
    {kOpQuery, 2859, nullptr, dravn_get_chassis_power_supply_status_stats, Flow::stop},
    {kOpQuery, 2849, nullptr, dravn_get_cpu_status_stats, Flow::stop},
    {kOpQuery, kObjIntfStat, nullptr, dravn_get_if_stats, Flow::stop},
    {kOpQueryReply, 2853, nullptr, noResult<chassis_temperature_status_reply>, Flow::goOn},
    {kOpQueryReply, 2856, nullptr, noResult<chassis_fan_status_reply>, Flow::goOn},
    {kOpQueryReply, 2859, nullptr, noResult<chassis_power_supply_status_reply>, Flow::goOn},
    {kOpQueryReply, 2849, nullptr, noResult<cpu_status_reply>, Flow::goOn},
    {kOpQueryReply, kObjIntfStat, "dravn_query_reply dravn_interface_stat", nullptr, Flow::goOn},
    // Management address and routes.
    {kOpCreate, 2091, "admin_ip create received", dravn_admin_ip_process, Flow::stop},
    {kOpModify, 2091, "dravn_admin_ip modify received", dravn_admin_ip_process, Flow::stop},
    {kOpDelete, 2091, "dravn_obj_delete admin_ip", dravn_admin_ip_remove, Flow::stop},
    {kOpCreate, 405, "dravn_route_mgmt_entry dravn_create received", routeRequest<1>, Flow::stop},
    {kOpModify, 405, "dravn_route_mgmt_entry dravn_modify received", routeRequest<2>, Flow::stop},
    {kOpDelete, 405, "dravn_route_mgmt_entry dravn_obj_delete received", routeRequest<0>, Flow::stop},
    // Cluster, management interface and console speed.
    {kOpCreate, 4510, nullptr, clusterRequest<1>, Flow::stop},
    {kOpModify, 4510, nullptr, clusterRequest<2>, Flow::stop},
    {kOpDelete, 4510, nullptr, dravn_cluster_remove, Flow::stop},
    {kOpCreate, 647, nullptr, dravn_interface_process, Flow::stop},
    {kOpModify, 647, nullptr, dravn_interface_process, Flow::stop},
    {kOpModify, 3892, nullptr, dravn_hardware_properties_process, Flow::stop},
    {kOpQueryHw1, 3892, nullptr, dravn_get_hardware_properties, Flow::stop},
    {kOpQueryHw2, 3892, nullptr, dravn_get_hardware_properties, Flow::stop},
    {kOpQueryHw3, 3892, nullptr, dravn_get_hardware_properties, Flow::stop},
    // Database variables and the slots' overheat state.
    {kOpCreate, 2122, nullptr, dravn_db_variable_create, Flow::goOn},
    {kOpModify, 2122, nullptr, dravn_db_variable_modify, Flow::goOn},
    {kOpQueryReply, 4524, nullptr, dravn_chassis_overheat_reply, Flow::goOn},
    // The daemon's phase.
    {kOpQueryReply, 3095, nullptr, noResult<dravn_stat_process>, Flow::goOn},
};
// clang-format on

const OpRow* opRow(dravn_tag_t op) {
    for (const OpRow& r : kOps) {
        if (r.op == op) {
            return &r;
        }
    }
    return nullptr;
}

const ObjRow* objRow(dravn_tag_t op, dravn_tag_t object) {
    for (const ObjRow& r : kObjects) {
        if (r.op == op && r.object == object) {
            return &r;
        }
    }
    return nullptr;
}

// The objects of an operation with a table, the operation entered.
dravn_error_t dispatchObjects(dravnmsg_t* msg, const OpRow& op) {
    for (dravn_tag_t object = dravnmsg_next_tag(msg); object != 0; object = dravnmsg_next_tag(msg)) {
        const ObjRow* row = objRow(op.op, object);
        if (row == nullptr) {
            if (op.unlisted == Unlisted::notImplemented) {
                dravn_error_t answered = hal_dravn_send_op_not_implemented(object, msg);
                dravnmsg_skip_data_item(msg);
                if (answered != DRAVN_OK) {
                    return answered;
                }
            } else {
                DRAVN_LOG(kDebug, "other %s (tag=%d) messages", op.name, static_cast<int>(object));
                dravnmsg_skip_data_item(msg);
            }
            continue;
        }
        if (row->line != nullptr) {
            DRAVN_LOG(kDebug, "%s", row->line);
        }
        if (row->handler == nullptr) {
            dravnmsg_skip_data_item(msg);
            continue;
        }
        dravn_error_t st = row->handler(msg);
        if (st != DRAVN_OK && row->flow == Flow::stop) {
            return st;
        }
    }
    return DRAVN_OK;
}

// A statistics reset: without an object every statistics interface,
// otherwise each interface statistics object. One that cannot be entered
// says nothing of what to reset: nothing is, and it fails as any operation
// does.
dravn_error_t dispatchReset(dravnmsg_t* msg, dravn_error_t entered) {
    if (entered != DRAVN_OK) {
        return entered;
    }
    dravn_tag_t object = dravnmsg_next_tag(msg);
    if (object == 0) {
        return hal_dravn_reset_stats(msg);
    }
    for (; object != 0; object = dravnmsg_next_tag(msg)) {
        dravn_error_t st;
        if (object == kObjIntfStat) {
            st = hal_dravn_reset_if_stats(msg);
        } else {
            st = hal_dravn_send_op_not_implemented(object, msg);
            dravnmsg_skip_data_item(msg);
        }
        if (st != DRAVN_OK) {
            return st;
        }
    }
    return DRAVN_OK;
}

}  // namespace

dravn_error_t dravn_process_structure_data_item(dravnmsg_t* msg, dravn_tag_t op) {
    while (op == kTagSkipped4105) {
        dravnmsg_skip_data_item(msg);
        op = dravnmsg_next_tag(msg);
    }
    if (op == 0) {
        return DRAVN_OK;
    }
    dravn_error_t st = dravnmsg_get_structure_data_item(msg, op);
    if (op == kOpResetStats) {
        return dispatchReset(msg, st);
    }
    const OpRow* row = opRow(op);
    if (row != nullptr) {
        return st != DRAVN_OK ? st : dispatchObjects(msg, *row);
    }
    switch (op) {
        case kOpModifyAdd:
            if (st != DRAVN_OK) {
                return st;
            }
            for (dravn_tag_t object = dravnmsg_next_tag(msg); object != 0; object = dravnmsg_next_tag(msg)) {
                DRAVN_LOG(kDebug, "dravn_modify_add tag = 0x%x", object);
                DRAVN_LOG(kDebug, "other dravn_modify_add (tag=%d) messages", static_cast<int>(object));
                dravnmsg_skip_data_item(msg);
            }
            return DRAVN_OK;
        case kOpModifyDelete:
            if (st != DRAVN_OK) {
                return st;
            }
            for (dravn_tag_t object = dravnmsg_next_tag(msg); object != 0; object = dravnmsg_next_tag(msg)) {
                DRAVN_LOG(kDebug, "other dravn_modify_delete (tag=%d) messages", static_cast<int>(object));
                dravnmsg_skip_data_item(msg);
            }
            return DRAVN_OK;
        case kTagResult:
            return hal_dravn_process_error(msg);
        case 2145:
        case 2147:
            dravnmsg_skip_data_item(msg);
            return st;
        default:
            DRAVN_LOG(kDebug, "unsupported dravn operation(%d) received", static_cast<int>(op));
            dravnmsg_skip_data_item(msg);
            return st;
    }
}
