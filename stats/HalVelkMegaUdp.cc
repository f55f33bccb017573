// The chassis-data table: the values of the chassis's mega sensor packet as
// this blade's sensor service decodes them, one row per blade.
#include <cstring>
#include <exception>
#include <string>

#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/SvcErr.h"
#include "stats/HalVelk.h"
#include "stats/HalVelk_internal.h"
#include "svc/sensor/SensorSvc.h"

using VelkImpl::kLogErr;
using VelkImpl::kLogInfo;
using VelkImpl::kLogNotice;
using VelkImpl::RowStep;

// Builds the segment on the first call, setting the flag only after success, then reads the values
// and writes them into the row. No lock is taken here.
int Velk::updateMegaUdp() {
    _mega_udp_stats_t rec = {};
    if (velk_mega_udp_initialized == 0) {
        int rc = initMegaUdp();
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::updateMegaUdp: Error calling Velk::initMegaUdp = 0x%x", rc);
            return rc;
        }
        velk_mega_udp_initialized = 1;
    }
    // Any failure to read returns 0 before the row write, so the published row keeps its last
    // values; the missing-service case goes through the throttled logger at info level.
    try {
        HalSvcs::senssvc().getMegaUdpValues(&rec.values);
    } catch (Hal::NoSuchSvcErr const&) {
        VELK_LOG_THROTTLED(kLogInfo, 0, "Velk::updateMegaUdp: HAL SenSvc not supported");
        return 0;
    } catch (std::exception const& e) {
        VELK_LOG(kLogNotice, "Velk::updateMegaUdp: HAL SenSvc error: %s", e.what());
        return 0;
    } catch (...) {
        VELK_LOG(kLogNotice, "Velk::updateMegaUdp: HAL Unknown Exception");
        return 0;
    }
    updtMegaUdpRows(rec, MegaUdpRow());
    return 0;
}

// Create, register, one row, publish; each exit goes through build.finish, which returns the code
// and tells the guard over velk_mega_udp, mega_udp_stat_table and mega_udp[0] whether the build
// took.
int Velk::initMegaUdp() {
    TableDef const& def = tables[kMegaUdp];
    VelkImpl::SegmentBuild build(velk_mega_udp, mega_udp_stat_table, mega_udp, 1);
    int rc = velk_create(&velk_mega_udp, def.segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMegaUdp: velk_create error");
        return build.finish(rc);
    }
    rc =
        velk_table_register(velk_mega_udp, &mega_udp_stat_table, def.table, def.cols, def.ncols, def.rowsize);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMegaUdp: mega_udp_stat_table register failure");
        return build.finish(rc);
    }
    // Named "mega" through HalSvcsUtil::addslot; the name is written once, in initMegaUdpRows.
    std::string name = HalSvcsUtil::addslot("mega");
    rc = initMegaUdpRows(name.c_str(), MegaUdpRow());
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMegaUdp: mega_udp_stat_table row create failure");
        return build.finish(rc);
    }
    rc = velk_publish(velk_mega_udp, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initMegaUdp: velk_publish error");
    }
    return build.finish(rc);
}

// Creates the single row in mega_udp[0]; failed says which step broke and is read only on error.
int Velk::initMegaUdpRows(char const* name, MegaUdpRow) {
    RowStep failed;
    int rc = VelkImpl::createRow(velk_mega_udp, mega_udp_stat_table, &mega_udp[0], &failed);
    if (rc != 0) {
        VELK_LOG(kLogErr, "%s",
                 failed == RowStep::create ? "Velk::initMegaUdpRows: row create failure"
                                           : "Velk::initMegaUdpRows: row field locate failure");
        return rc;
    }
    VelkImpl::putName(mega_udp[0]->name, sizeof mega_udp[0]->name, name);
    return 0;
}

void Velk::updtMegaUdpRows(_mega_udp_stats_t const& rec, MegaUdpRow) {
    // Copied out of rec so the unused words can be zeroed before the row sees them; only values is
    // written, so the row name stays as built.
    Hal::SensorSvc::MegaUdpValues values = rec.values;
    // Words the chassis packet carries no published value for: a sensor
    // service that fills them must not show through.
    values.unused17 = values.unused18 = values.unused19 = values.unused20 = 0;
    values.unused23 = values.unused24 = values.unused25 = values.unused26 = 0;
    std::memcpy(&mega_udp[0]->values, &values, sizeof values);
}
