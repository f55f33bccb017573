// The CPLD statistics table: one segment of three layouts, chosen by how
// the platform reaches its CPLD (the CAN PICs of a chassis blade, the TKV
// board's I2C CPLD, or the lights-out processor).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/SvcErr.h"
#include "stats/HalVelk.h"
#include "stats/HalVelk_internal.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"

using VelkImpl::kLogErr;
using VelkImpl::kLogNotice;
using VelkImpl::RowStep;

// Picks one layout from the platform attributes, testing hasCanPic, then hasLumo, then hasLop, and
// runs only the first that is set; with none set nothing is built and 0 is returned. A return code
// from the chosen update is passed back, but anything it or the attribute service throws is logged
// at notice level and becomes 0, so the caller sees no error for a thrown failure.
int Velk::updateCpld() {
    Hal::PlatformAttrSvc& attrSvc = HalSvcs::platformattrsvc();
    std::map<std::string, std::string>& attrs = attrSvc.attrList();
    try {
        if (attrSvc.isAttrSet(attrs, "hasCanPic")) {
            return updateChassisCpld();
        }
        if (attrSvc.isAttrSet(attrs, "hasLumo")) {
            return updateTKVCpld();
        }
        if (attrSvc.isAttrSet(attrs, "hasLop")) {
            return updateLopCpld();
        }
    } catch (Hal::NoSuchSvcErr const&) {
        VELK_LOG(kLogNotice, "Velk::updateCpld: HAL Svc not supported");
    } catch (std::exception const& e) {
        VELK_LOG(kLogNotice, "Velk::updateCpld: HAL Svc error: %s", e.what());
    } catch (...) {
        VELK_LOG(kLogNotice, "Velk::updateCpld: HAL Unknown Exception");
    }
    return 0;
}

// --- Chassis layout -------------------------------------------------------

int Velk::updateChassisCpld() {
    // Held across the check of velk_cpld_initialized, the first build and the row write, so for
    // callers sharing this lock they happen as one step.
    std::lock_guard<Hal::DevMutex> hold(updateCpldLock_);
    // Zeroed, so the name bytes, which updCpldRows never copies, and any field not set below hold
    // zeros.
    _chassis_cpld_stats_t rec = {};
    // The flag is set only after initChassisCpld succeeds, so a failed build returns its code and
    // is tried again from the start on the next call.
    if (velk_cpld_initialized == 0) {
        int rc = initChassisCpld();
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::updateChassisCpld: Error calling Velk::initChassisCpld = 0x%x", rc);
            return rc;
        }
        velk_cpld_initialized = 1;
    }
    Hal::ChassisCpldInfo info;
    // Anything this throws leaves the row untouched and is caught in updateCpld.
    HalSvcs::platformsvc().getChassisCpldInfo(info);
    rec.board_id = info.board_id;
    rec.board_rev = info.board_rev;
    rec.cpld_rev = info.cpld_rev;
    rec.chas_rev = info.chas_rev;
    rec.chas_id = info.chas_id;
    rec.slot_id = info.slot_id;
    rec.card_pres_a = info.card_pres_a;
    rec.card_pres_b = info.card_pres_b;
    rec.pwr_pres = info.pwr_pres;
    rec.pwr_good = info.pwr_good;
    rec.pwr_stat = info.pwr_stat;
    rec.bd_rst_count = info.bd_rst_count;
    rec.sr_count = info.sr_count;
    rec.pic1_count = info.pic1_count;
    rec.pic2_count = info.pic2_count;
    rec.wdt_count = info.wdt_count;
    rec.kbrc_count = info.kbrc_count;
    rec.qbrx_done_count = info.qbrx_done_count;
    rec.thermtrip_count = info.thermtrip_count;
    rec.pwr_mode = info.pwr_mode;
    rec.qbrx_timeout = info.qbrx_timeout;
    // The empty ChassisCpldRow argument only selects the chassis overload of updCpldRows.
    updCpldRows(rec, ChassisCpldRow());
    return 0;
}

// Builds in order: create the segment, register the table, make its one row, publish. Every exit
// passes its code through build.finish, which hands it back unchanged and tells the guard over
// velk_cpld, cpld_stat_table and the single chassis_cpld pointer whether the build took. A publish
// failure counts as a failed build like the others.
int Velk::initChassisCpld() {
    TableDef const& def = tables[kChassisCpld];
    VelkImpl::SegmentBuild build(velk_cpld, cpld_stat_table, chassis_cpld, 1);
    int rc = velk_create(&velk_cpld, def.segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initChassisCpld: velk_create error");
        return build.finish(rc);
    }
    rc = velk_table_register(velk_cpld, &cpld_stat_table, def.table, def.cols, def.ncols, def.rowsize);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initChassisCpld: cpld_stat_table register failure");
        return build.finish(rc);
    }
    // The row name is "cpld" run through HalSvcsUtil::addslot; it is written only here, never by
    // an update.
    std::string name = HalSvcsUtil::addslot("cpld");
    rc = initCpldRows(chassis_cpld, name.c_str(), ChassisCpldRow());
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initChassisCpld: cpld_stat_table row create failure");
        return build.finish(rc);
    }
    rc = velk_publish(velk_cpld, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initChassisCpld: velk_publish error");
    }
    return build.finish(rc);
}

// createRow reports through failed whether the create or the field-locate step broke; failed is
// read only when rc is non-zero.
int Velk::initCpldRows(_chassis_cpld_stats_t** row, char const* name, ChassisCpldRow) {
    RowStep failed;
    int rc = VelkImpl::createRow(velk_cpld, cpld_stat_table, row, &failed);
    if (rc != 0) {
        VELK_LOG(kLogErr, "%s",
                 failed == RowStep::create ? "Velk::initCpldRows: row create failure"
                                           : "Velk::initCpldRows: row field locate failure");
        return rc;
    }
    // sizeof(*row)->name parses as sizeof((*row)->name), the size of the name array, so putName
    // bounds its write to that field.
    VelkImpl::putName((*row)->name, sizeof(*row)->name, name);
    return 0;
}

// Copies every byte after the name, starting at offset sizeof rec.name and running sizeof rec
// minus that, so the name set by initCpldRows survives. This relies on name being the first member
// of _chassis_cpld_stats_t; with a 16-byte name in an 80-byte record it copies bytes 16 to 79.
void Velk::updCpldRows(_chassis_cpld_stats_t const& rec, ChassisCpldRow) {
    // The name was written when the row was made.
    std::memcpy(reinterpret_cast<char*>(chassis_cpld[0]) + sizeof rec.name,
                reinterpret_cast<char const*>(&rec) + sizeof rec.name, sizeof rec - sizeof rec.name);
}

// --- TKV layout -----------------------------------------------------------

int Velk::updateTKVCpld() {
    // Shares velk_cpld_initialized with the other two layouts; as on the chassis path, the flag is
    // set only after a successful build.
    if (velk_cpld_initialized == 0) {
        int rc = initTKVCpld();
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::updateTKVCpld: Error calling Velk::initTKVCpld = 0x%x", rc);
            return rc;
        }
        velk_cpld_initialized = 1;
    }
    Hal::TKVCpldInfo info;
    HalSvcs::platformsvc().getTKVCpldInfo(info);
    // Positional initialisation: the eight values must follow the member order of
    // _tkv_cpld_stats_t, or they land in the wrong columns.
    _tkv_cpld_stats_t rec = {info.version, info.common_stat,   info.lumo_rst, info.host_rst,
                             info.sys_err, info.host_lcd_stat, info.lumo_wd,  info.magic};
    // The TKV row has no name written at build time, so the whole record is overwritten.
    updCpldRows(rec, TKVCpldRow());
    return 0;
}

// Same create, register, row, publish sequence as initChassisCpld, with the single tkv_cpld row
// pointer in the guard and no row name.
int Velk::initTKVCpld() {
    TableDef const& def = tables[kTkvCpld];
    VelkImpl::SegmentBuild build(velk_cpld, cpld_stat_table, tkv_cpld, 1);
    int rc = velk_create(&velk_cpld, def.segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initTKVCpld: velk_create error");
        return build.finish(rc);
    }
    rc = velk_table_register(velk_cpld, &cpld_stat_table, def.table, def.cols, def.ncols, def.rowsize);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initTKVCpld: cpld_stat_table register failure");
        return build.finish(rc);
    }
    rc = initCpldRows(tkv_cpld, TKVCpldRow());
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initTKVCpld: cpld_stat_table row create failure");
        return build.finish(rc);
    }
    rc = velk_publish(velk_cpld, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initTKVCpld: velk_publish error");
    }
    return build.finish(rc);
}

// Only creates the row and returns createRow's code; nothing else is written until the first
// update.
int Velk::initCpldRows(_tkv_cpld_stats_t** row, TKVCpldRow) {
    RowStep failed;
    int rc = VelkImpl::createRow(velk_cpld, cpld_stat_table, row, &failed);
    if (rc != 0) {
        VELK_LOG(kLogErr, "%s",
                 failed == RowStep::create ? "Velk::initCpldRows: row create failure"
                                           : "Velk::initCpldRows: row field locate failure");
    }
    return rc;
}

void Velk::updCpldRows(_tkv_cpld_stats_t const& rec, TKVCpldRow) {
    *tkv_cpld[0] = rec;
}

// --- Lights-out-processor layout ------------------------------------------

int Velk::updateLopCpld() {
    // The lock covers the count check, any teardown and rebuild, and the row writes together.
    std::lock_guard<Hal::DevMutex> hold(updateCpldLock_);
    std::vector<Hal::LopCpldStat> regs;
    HalSvcs::platformsvc().getLopCpldInfo(regs);
    // The register count can change between calls, and it decides how many rows the table needs.
    int n = static_cast<int>(regs.size());
    // With the segment built and the count unchanged, rows are rewritten in place. Otherwise the
    // segment is destroyed and its table handle and every row pointer are nulled, since they point
    // into it, before building again: 4 rows built and 6 registers read leads to a rebuild with 6
    // rows.
    if (velk_cpld_initialized == 1) {
        if (n == lopCpldRowCount) {
            updtLopStatRows(regs);
            return 0;
        }
        velk_destroy(velk_cpld);
        velk_cpld = nullptr;
        cpld_stat_table = nullptr;
        std::fill(std::begin(lop_cpld), std::end(lop_cpld), nullptr);
        VELK_LOG(kLogNotice, "reinitialize LOP CPLD sensors");
    }
    // Cleared before the build, so if it fails the flag stays 0 and the next call goes straight to
    // a build without another destroy.
    velk_cpld_initialized = 0;
    int rc = initLopCpld(0, n);
    if (rc != 0) {
        VELK_LOG(kLogNotice, "Velk::updateLopCpld: initLopCpld failed!");
        return rc;
    }
    velk_cpld_initialized = 1;
    // Recorded only after a successful build, which keeps it equal to the number of rows that
    // exist.
    lopCpldRowCount = n;
    updtLopStatRows(regs);
    return 0;
}

// The first argument is only passed on to initCpldRows, whose third parameter is unnamed. The
// guard is given all kLopCpldRows pointers of lop_cpld.
int Velk::initLopCpld(int ignored, int count) {
    TableDef const& def = tables[kLopCpld];
    VelkImpl::SegmentBuild build(velk_cpld, cpld_stat_table, lop_cpld, kLopCpldRows);
    int rc = velk_create(&velk_cpld, def.segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initLopCpld: velk_create error");
        return build.finish(rc);
    }
    // A platform whose registers could not be read publishes the segment
    // without its table.
    if (count > 0) {
        // With count 0 the table is never registered and cpld_stat_table stays null;
        // updtLopStatRows then writes nothing, since it is handed zero registers.
        rc = velk_table_register(velk_cpld, &cpld_stat_table, def.table, def.cols, def.ncols, def.rowsize);
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::initLopCpld: cpld_stat_table register failure");
            return build.finish(rc);
        }
        rc = initCpldRows(lop_cpld, count, ignored, LopCpldRow());
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::initLopCpld: cpld_stat_table row create failure");
            return build.finish(rc);
        }
    }
    rc = velk_publish(velk_cpld, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initLopCpld: velk_publish error");
    }
    return build.finish(rc);
}

int Velk::initCpldRows(_lop_cpld_stats_t** rows, int count, int, LopCpldRow) {
    // Checked before any row is made: with more registers than kLopCpldRows slots the call fails
    // with -1 and errno EINVAL, and since lopCpldRowCount is not updated, each later updateLopCpld
    // tries the build again.
    if (count > kLopCpldRows) {
        VELK_LOG(kLogErr, "Velk::initCpldRows: row exceeds max");
        errno = EINVAL;
        return -1;
    }
    // Rows are created in register order; a failure at row i returns at once with rows 0 to i-1
    // already made.
    for (int i = 0; i < count; ++i) {
        RowStep failed;
        int rc = VelkImpl::createRow(velk_cpld, cpld_stat_table, &rows[i], &failed);
        if (rc != 0) {
            VELK_LOG(kLogErr, "%s",
                     failed == RowStep::create ? "Velk::initCpldRows: row create failure"
                                               : "Velk::initCpldRows: row field locate failure");
            return rc;
        }
    }
    return 0;
}

// updateLopCpld calls this only when the register count equals lopCpldRowCount or right after
// building that many rows, so each index has a row pointer.
void Velk::updtLopStatRows(std::vector<Hal::LopCpldStat> const& regs) {
    // Called with as many registers as rows were built.
    for (std::size_t i = 0; i < regs.size(); ++i) {
        *lop_cpld[i] = regs[i];
    }
}
