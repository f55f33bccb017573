// The management-interface table: the packet counters of the management
// interfaces, one row per interface. The rows are fixed by the first
// successful build; updates rewrite their counters in place. The host
// serialises the calls: the table takes no lock.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/SvcErr.h"
#include "stats/HalVelk.h"
#include "stats/HalVelk_internal.h"
#include "stats/MgmtIntRow.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sw/SwSvc.h"

using VelkImpl::kLogErr;
using VelkImpl::kLogNotice;
using VelkImpl::RowStep;

namespace {

// Directory passed to velk_publish by initMgmtIf.
const char kSegmentDir[] = "blade";

// Read from the platform attributes on every call, not cached.
bool isBladedChassis() {
    Hal::PlatformAttrSvc& attrs = HalSvcs::platformattrsvc();
    return attrs.isAttrSet(attrs.attrList(), "isBladedChassis");
}

bool onMgmtSwitch(const Hal::Switch& sw) {
    return sw.name == Hal::SW_MGMT;
}

// A front management interface: owned by the management switch or by the
// host's alternative owner, through a host NIC ("nicmgmt").
bool isFrontMgmt(const Hal::Intfc& intfc) {
    // device.compare(0, 3, "nic") == 0 holds when the device starts with "nic": "nicmgmt" passes,
    // "mgmt_bp1" does not.
    return (intfc.owner == Hal::Intfc::OWNER_MGMT_SWITCH || intfc.owner == Hal::Intfc::OWNER_HOST_ALT) &&
           intfc.device.compare(0, 3, "nic") == 0;
}

// Every front management interface of the switch model, in map order.
void eachFrontMgmt(const std::function<void(const Hal::Intfc&)>& fn) {
    // Only switches named SW_MGMT are walked; fn sees their front interfaces in the order of swmap
    // and of each switch's intfcs map.
    for (const auto& sw : HalSvcs::swsvc().swmap()) {
        if (!onMgmtSwitch(sw.second)) {
            continue;
        }
        for (const auto& intfc : sw.second.intfcs) {
            if (isFrontMgmt(intfc.second)) {
                fn(intfc.second);
            }
        }
    }
}

// The owner NIC of backplane port `k` of `total`: the last port's NIC has no
// number.
std::string backplaneNic(int k, int total) {
    // Ports count from 0 but NIC names from 1: with total 4, k = 0, 1, 2 give mgmt_bp1, mgmt_bp2,
    // mgmt_bp3, and k = 3 gives mgmt_bp.
    return k == total - 1 ? std::string("mgmt_bp") : "mgmt_bp" + std::to_string(k + 1);
}

// Zeroed first; the eleven counters are set positionally and must follow the member order of
// counters, and pause_active is always published as 0.
norv_interface_stat counterRecord(const Hal::_mgmt_if_counter_stat& c) {
    norv_interface_stat rec = {};
    rec.counters = {c.pkts_in,   c.bytes_in,   c.pkts_out,  c.bytes_out, c.mcast_in,  c.mcast_out,
                    c.errors_in, c.errors_out, c.drops_in,  c.drops_out, c.collisions};
    rec.pause_active = 0;
    return rec;
}

// The rows of a build that does not commit point into its segment, which
// the build destroys: they leave the row map with it.
class RowMapBuild {
public:
    RowMapBuild() = default;
    // Clears the whole mgmtimap, not just this build's rows, when finish was never called or was
    // given a non-zero code.
    ~RowMapBuild() {
        if (!m_committed) {
            mgmtimap.clear();
        }
    }
    RowMapBuild(const RowMapBuild&) = delete;
    RowMapBuild& operator=(const RowMapBuild&) = delete;
    // Returns rc unchanged so it can wrap build.finish(rc).
    int finish(int rc) {
        m_committed = rc == 0;
        return rc;
    }

private:
    bool m_committed = false;
};

}  // namespace

// Rows are only made by initMgmtIf; here each interface gets a MgmtIntRow from its slot-qualified
// name with no interface, and its counters are written. Front interfaces with an empty name are
// skipped. An exception stops the walk where it is and is logged, and 0 is returned, so only a
// failed first build reports an error.
int Velk::updateMgmtIf() {
    if (velk_mgmt_if_initialized == 0) {
        int rc = initMgmtIf();
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::updateMgmtIf: Error calling Velk::initMgmtIf(0x%x)", rc);
            return rc;
        }
        velk_mgmt_if_initialized = 1;
    }
    try {
        Hal::MgmtIfSvc& mgmtif = HalSvcs::mgmtifsvc();
        eachFrontMgmt([&mgmtif](const Hal::Intfc& intfc) {
            if (intfc.name.empty()) {
                return;
            }
            Hal::_mgmt_if_counter_stat counters;
            std::string own = intfc.name;
            mgmtif.getstats(own, counters);
            MgmtIntRow(HalSvcsUtil::addslot(intfc.name), nullptr).updateRow(counterRecord(counters));
        });
        // Backplane ports: for each port k the management switches are searched for switch-owned
        // interfaces whose device is backplaneNic(k, total), and their counters are read by port
        // number k.
        if (isBladedChassis()) {
            int total = HalSvcs::platformsvc().getChassisTotalSlots();
            for (int k = 0; k < total; ++k) {
                const std::string nic = backplaneNic(k, total);
                for (const auto& sw : HalSvcs::swsvc().swmap()) {
                    if (!onMgmtSwitch(sw.second)) {
                        continue;
                    }
                    for (const auto& intfc : sw.second.intfcs) {
                        const Hal::Intfc& i = intfc.second;
                        if (i.owner != Hal::Intfc::OWNER_MGMT_SWITCH || i.device != nic) {
                            continue;
                        }
                        Hal::_mgmt_if_counter_stat counters;
                        int port = k;
                        mgmtif.getbpstats(port, counters);
                        MgmtIntRow(HalSvcsUtil::addslot(i.name), nullptr).updateRow(counterRecord(counters));
                    }
                }
            }
        }
    } catch (const Hal::NoSuchSvcErr&) {
        VELK_LOG(kLogNotice, "Velk::updateMgmtIf: HAL Svc not supported");
    } catch (const std::exception& e) {
        VELK_LOG(kLogNotice, "Velk::updateMgmtIf: HAL Svc error: %s", e.what());
    } catch (...) {
        VELK_LOG(kLogNotice, "Velk::updateMgmtIf: HAL Unknown Exception");
    }
    return 0;
}

int Velk::initMgmtIf() {
    const TableDef& def = tables[kMgmtIf];
    // Declared first, so that the rows leave the map before the segment goes.
    VelkImpl::SegmentBuild<norv_interface_stat> build(velk_mgmt_if, mgmt_if_stat_table, nullptr, 0);
    RowMapBuild rowMap;
    int rc = velk_create(&velk_mgmt_if, def.segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMgmtIf: velk_create error");
        return rowMap.finish(build.finish(rc));
    }
    rc = velk_table_register(velk_mgmt_if, &mgmt_if_stat_table, def.table, def.cols, def.ncols, def.rowsize);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMgmtIf: mgmt_if_stat_table register failure");
        return rowMap.finish(build.finish(rc));
    }
    // A row that fails to build is logged and skipped; the rest of the table and the publish go
    // ahead.
    auto rowFor = [](const std::string& name, const Hal::Intfc& intfc) {
        if (initrows(MgmtIntRow(name, &intfc), mgmt_if_stat_table) != 0) {
            VELK_LOG(kLogErr, "Velk::initMgmtIf: mgmt_if_stat_table %s row create failure", name.c_str());
        }
    };
    // An exception here ends row creation early but not the build: the segment is still published
    // with the rows made so far.
    try {
        eachFrontMgmt([&rowFor](const Hal::Intfc& intfc) { rowFor(HalSvcsUtil::addslot(intfc.name), intfc); });
        if (isBladedChassis()) {
            Hal::PlatformSvc& pfm = HalSvcs::platformsvc();
            // Backplane interfaces are looked up as slot/7.n with n from 1 to total: slot 3 with 2
            // slots tries 3/7.1 and 3/7.2, and only those findIntfc finds get rows. These names
            // already carry the slot, so they skip addslot.
            uint16_t slot = pfm.getChassisSlotId();
            uint16_t total = pfm.getChassisTotalSlots();
            for (unsigned n = 1; n <= total; ++n) {
                std::string name = std::to_string(slot) + "/7." + std::to_string(n);
                Hal::Intfc found;
                if (HalSvcsUtil::findIntfc(name, found)) {
                    rowFor(name, found);
                }
            }
        }
    } catch (const Hal::NoSuchSvcErr&) {
        VELK_LOG(kLogNotice, "Velk::initMgmtIf: HAL Svc not supported");
    } catch (const std::exception& e) {
        VELK_LOG(kLogNotice, "Velk::initMgmtIf: HAL Svc error: %s", e.what());
    } catch (...) {
        VELK_LOG(kLogNotice, "Velk::initMgmtIf: HAL Unknown Exception");
    }
    // The publish result alone decides the commit: on failure both guards are told the build
    // failed, the row map is cleared, and velk_mgmt_if_initialized stays 0, so the next
    // updateMgmtIf builds again.
    rc = velk_publish(velk_mgmt_if, kSegmentDir);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMgmtIf: velk_publish error");
    }
    return rowMap.finish(build.finish(rc));
}

// row is a copy; createRow fills its row member, and initRow runs only once the row exists.
int Velk::initrows(MgmtIntRow row, __VELKTABLE* table) {
    RowStep failed;
    int rc = VelkImpl::createRow(velk_mgmt_if, table, &row.row, &failed);
    if (rc != 0) {
        VELK_LOG(kLogErr, "%s",
                 failed == RowStep::create ? "Velk::initrows: row create failure"
                                           : "Velk::initrows: row field locate failure");
        return rc;
    }
    row.initRow();
    return 0;
}
