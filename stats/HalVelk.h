#ifndef HAL_STATS_HALVELK_H
#define HAL_STATS_HALVELK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "dev/lop/LopCpldStat.h"
#include "stats/velk.h"
#include "svc/sensor/SensorSvc.h"

class MgmtIntRow;

// The core's statistics tables: the hardware state of the appliance in
// shared-memory segments that other processes read. The host refreshes them
// by calling the update operations, as a rule periodically; the first
// successful update of a table builds and publishes its segment in the
// directory "blade", later ones rewrite its rows in place.
//
// Everything is class-wide: the operations never touch an instance, so the
// host may call them on any object of its own or through the class. Each
// update returns 0, or the status of the statistics-library call that
// failed (-1, with errno set); a failed build leaves nothing behind and is
// tried again in full by the next update.
class Velk {
public:
    // Row records, laid out as readers of the tables see them.
    struct _tkv_cpld_stats_t {
        uint8_t version;
        uint8_t common_stat;
        uint8_t lumo_rst;
        uint8_t host_rst;
        uint8_t sys_err;
        uint8_t host_lcd_stat;
        uint8_t lumo_wd;
        uint8_t magic;
    };
    struct _chassis_cpld_stats_t {
        char name[64];
        uint32_t board_id, board_rev, cpld_rev, chas_rev, chas_id, slot_id;
        uint32_t card_pres_a, card_pres_b, pwr_pres, pwr_good, pwr_stat;
        uint32_t bd_rst_count, sr_count, pic1_count, pic2_count, wdt_count, kbrc_count;
        uint32_t qbrx_done_count, thermtrip_count, pwr_mode, qbrx_timeout;
    };
    struct _slot_stats_t {
        uint32_t slot;  // from 1
        uint32_t status;
    };
    using _mega_udp_stats_t = Hal::ChassisStatsRow;
    using _lop_cpld_stats_t = Hal::LopCpldStat;

    // Row kinds: which row operations a call means.
    struct LopCpldRow {};
    struct TKVCpldRow {};
    struct ChassisCpldRow {};
    struct SlotRow {};
    struct MegaUdpRow {};

    // Row-pointer capacities.
    static constexpr int kLopCpldRows = 256;
    static constexpr int kSlotRows = 8;

    // One table as it is registered: its segment, name, columns and row size.
    struct TableDef {
        char const* segment;
        char const* table;
        __VELKCOL const* cols;
        uint32_t ncols;
        uint32_t rowsize;
    };

    // The column descriptors of every table, for the host to read.
    static __VELKCOL const sensorobj_info_cols[4];
    static __VELKCOL const sensorobj_limit_cols[8];
    static __VELKCOL const sensorobj_status_cols[4];
    static __VELKCOL const sensorobj_measure_cols[7];
    static __VELKCOL const sensor_cpu_stat_cols[5];
    static __VELKCOL const sensor_blade_temp_stat_cols[7];
    static __VELKCOL const sensor_chassis_temp_stat_cols[6];
    static __VELKCOL const sensor_fan_stat_cols[4];
    static __VELKCOL const sensor_pwrsup_stat_cols[6];
    static __VELKCOL const lop_cpld_stat_cols[3];
    static __VELKCOL const tkv_cpld_stat_cols[8];
    static __VELKCOL const chassis_cpld_stat_cols[22];
    static __VELKCOL const slot_stat_cols[2];
    static __VELKCOL const mgmt_if_stat_cols[45];
    static __VELKCOL const mega_udp_stat_cols[55];

    // Every table with its descriptor array, in the order above.
    enum TableId {
        kSensorInfo,
        kSensorLimit,
        kSensorStatus,
        kSensorMeasure,
        kCpuStatus,
        kBladeTemp,
        kChassisTemp,
        kChassisFan,
        kPowerSupply,
        kLopCpld,
        kTkvCpld,
        kChassisCpld,
        kSlotStatus,
        kMgmtIf,
        kMegaUdp,
        kTableCount
    };
    static TableDef const tables[kTableCount];

    // --- Sensor tables ------------------------------------------------------
    // The sensor objects in "hal_sens_tbls"; the CPUs, temperatures, chassis
    // fans and power supplies in "hal", whose chassis-wide tables only the
    // system that keeps the chassis statistics registers. Both follow the
    // service's counts: a changed count rebuilds the segment. The statistics
    // override file replaces published values of both after every update.

    // Row records of the sensor status tables, laid out as readers see them.
    struct _cpu_stats_t {
        char name[8];
        uint32_t index;
        int32_t temperature;
        uint32_t fan_speed;
        uint32_t slot;
    };
    struct _blade_temp_stats_t {
        char name[8];
        uint32_t index;
        int32_t lo_limit;
        int32_t temperature;
        int32_t hi_limit;
        uint32_t slot;
        char loc[32];
    };
    struct _chassis_temp_stats_t {
        char name[8];
        uint32_t index;
        int32_t lo_limit;
        int32_t temperature;
        int32_t hi_limit;
        char loc[32];
    };
    struct _fan_stats_t {
        char name[8];
        uint32_t index;
        uint32_t status;
        uint32_t fan_speed;
    };
    struct _pwrsup_stats_t {
        char name[8];
        uint32_t index;
        uint32_t status;
        uint32_t input_status;
        uint32_t output_status;
        uint32_t fan_status;
    };

    // The record counts the sensor object tables were built with.
    struct SensTblSizes {
        int32_t infos;
        int32_t limits;
        int32_t measurements;
        int32_t statuses;
    };

    // Row classes of the sensor tables: each carries the address of its
    // table's row pointers.
    struct SensorInfoRow;
    struct SensorLimitRow;
    struct SensorStatusRow;
    struct SensorMeasureRow;
    struct CpuRow;
    struct BladeTempRow;
    struct ChassisTempRow;
    struct FanRow;
    struct PwrSupsRow;

    // Row-pointer capacities: the info, status and measurement tables, the
    // limit table, and each sensor status table.
    static constexpr int kSensObjRows = 200;
    static constexpr int kSensLimitRows = 400;
    static constexpr int kSensStatusRows = 400;

    static int updateSensorTbls();
    // Note the order: statuses before measurements. `idxOffset` is unused.
    static int initSensorTbls(int idxOffset, int infos, int limits, int statuses, int measurements);
    static int updateSens();
    // Whether "hal" must be built now: not yet built, another sensor total,
    // or the chassis primary moved to or away from this blade. Destroys the
    // old segment when it answers true for a rebuild.
    static bool is_initialization_required(int total);
    // Note the order: chassis temperatures before blade temperatures.
    static int initSens(int idxOffset, int cpus, int chassisTemps, int bladeTemps, int fans,
                        int powerSupplies);

    // Re-reads the statistics override file at `path`; a file that cannot be
    // read removes every override. Takes no lock: not while an update runs.
    static void refreshOverrides(std::string const& path);

    // The CPLD table of the platform's kind (chassis, TKV or lights-out
    // processor, chosen by the platform's attributes); 0 when the platform
    // has none or when a service failure was caught and logged.
    static int updateCpld();
    static int updateLopCpld();
    static int updateTKVCpld();
    static int updateChassisCpld();
    // `ignored` is passed on to the row builder, which ignores it.
    static int initLopCpld(int ignored, int count);
    static int initTKVCpld();
    static int initChassisCpld();

    // The slot table, on the chassis-statistics owner only; a failure of
    // the platform service passes to the caller. At most kSlotRows slots
    // are published.
    static int updateSlot();
    static int initSlot(int count);

    // The chassis-data row of this blade.
    static int updateMegaUdp();
    static int initMegaUdp();

    // The management-interface table: its rows are fixed by the first
    // successful build, which the first update makes; the host serialises
    // the calls (no lock). initrows makes one row in the table's segment.
    static int updateMgmtIf();
    static int initMgmtIf();
    static int initrows(MgmtIntRow row, __VELKTABLE* table);

    // Test-only: releases every segment handle (the files stay, as at the
    // end of a process) and puts the class-wide state back to load time.
    // No update may be running.
    static void resetForTest();

private:
    friend class VelkTestAccess;

    // Whether this system keeps the chassis-wide statistics: every system
    // but a blade of a bladed chassis that is not its primary.
    static bool ownsChassisStats();

    static int initCpldRows(_lop_cpld_stats_t** rows, int count, int ignored, LopCpldRow);
    static int initCpldRows(_tkv_cpld_stats_t** row, TKVCpldRow);
    static int initCpldRows(_chassis_cpld_stats_t** row, char const* name, ChassisCpldRow);
    static void updtLopStatRows(std::vector<Hal::LopCpldStat> const& regs);
    static void updCpldRows(_tkv_cpld_stats_t const& rec, TKVCpldRow);
    static void updCpldRows(_chassis_cpld_stats_t const& rec, ChassisCpldRow);
    static int initSlotRows(int count, SlotRow);
    static void updSlotRows(int i, _slot_stats_t const& rec, SlotRow);
    static int initMegaUdpRows(char const* name, MegaUdpRow);
    static void updtMegaUdpRows(_mega_udp_stats_t const& rec, MegaUdpRow);

    // --- Sensor tables ------------------------------------------------------
    // The five counts "hal" was built with: CPUs, chassis temperatures, blade
    // temperatures, fans, power supplies.
    using SensCounts = std::array<int, 5>;
    static bool is_initialization_required(int total, SensCounts const& counts);
    template <class Row>
    static int initSensRows(__VELK* segment, Row slots, int count, uint32_t idxOffset, __VELKTABLE* table);
    template <class Row, class Iterator>
    static void updtSensRows(Row slots, Iterator begin, Iterator end);
    // Registers table `id` in `segment` and makes its rows, logging the
    // table's own line for a failed step.
    template <class Row>
    static int addSensTable(__VELK* segment, TableId id, __VELKTABLE*& table, Row slots, int count,
                            uint32_t idxOffset, char const* registerFailure, char const* rowFailure);
    // Destroys the segment and forgets its tables and rows.
    static void dropSensTbls();
    static void dropSens();
    static void resetSensForTest();

    static __VELKTABLE* sensorobj_info_table;
    static __VELKTABLE* sensorobj_limit_table;
    static __VELKTABLE* sensorobj_status_table;
    static __VELKTABLE* sensorobj_measurement_table;
    static Hal::SensorSvc::SensorObjInfo* sensor_infos[kSensObjRows];
    static Hal::SensorSvc::SensorObjLimit* sensor_limits[kSensLimitRows];
    static Hal::SensorSvc::SensorObjStatus* sensor_status[kSensObjRows];
    static Hal::SensorSvc::SensorObjMeasurement* sensor_measures[kSensObjRows];
    static SensTblSizes lastSensTblSizes;
    static bool sensTblsUnsupportedLogged;

    static __VELKTABLE* sensor_cpu_stat_table;
    static __VELKTABLE* sensor_blade_temp_stat_table;
    static __VELKTABLE* sensor_chassis_temp_stat_table;
    static __VELKTABLE* sensor_fan_stat_table;
    static __VELKTABLE* sensor_pwrsup_stat_table;
    static _cpu_stats_t* sensor_cpu[kSensStatusRows];
    static _blade_temp_stats_t* sensor_blade_temp[kSensStatusRows];
    static _chassis_temp_stats_t* sensor_chassis_temp[kSensStatusRows];
    static _fan_stats_t* sensor_fan[kSensStatusRows];
    static _pwrsup_stats_t* sensor_pwrsup[kSensStatusRows];
    static int lastSensorCount;
    static SensCounts lastSensCounts;
    static uint16_t old_primary;
    static bool sensUnsupportedLogged;

    // Segments: handle and built flag per kind. The three CPLD segments
    // share theirs; a platform builds one of them at most.
    static __VELK* velk_sens_tbls;
    static int velk_sens_tbls_initialized;
    static __VELK* velk_sens;
    static int velk_sens_initialized;
    static __VELK* velk_cpld;
    static int velk_cpld_initialized;
    static __VELK* velk_slot;
    static int velk_slot_initialized;
    static __VELK* velk_mgmt_if;
    static int velk_mgmt_if_initialized;
    static __VELK* velk_mega_udp;
    static int velk_mega_udp_initialized;

    // Tables and row pointers.
    static __VELKTABLE* cpld_stat_table;
    static _lop_cpld_stats_t* lop_cpld[kLopCpldRows];
    static _tkv_cpld_stats_t* tkv_cpld[1];
    static _chassis_cpld_stats_t* chassis_cpld[1];
    static int lopCpldRowCount;
    static __VELKTABLE* slot_stat_table;
    static _slot_stats_t* slot[kSlotRows];
    static __VELKTABLE* mega_udp_stat_table;
    static _mega_udp_stats_t* mega_udp[1];
    static __VELKTABLE* mgmt_if_stat_table;  // its rows are in mgmtimap

    // Held across the service calls of an update and its build.
    static Hal::DevMutex updateSensLock_;
    static Hal::DevMutex updateCpldLock_;
    static Hal::DevMutex updateSlotLock_;
};

static_assert(sizeof(Velk::_tkv_cpld_stats_t) == 8, "TKV CPLD row");
static_assert(sizeof(Velk::_chassis_cpld_stats_t) == 148, "chassis CPLD row");
static_assert(offsetof(Velk::_chassis_cpld_stats_t, qbrx_timeout) == 144, "last chassis CPLD column");
static_assert(sizeof(Velk::_slot_stats_t) == 8, "slot row");
static_assert(sizeof(Velk::_cpu_stats_t) == 24, "CPU status row");
static_assert(sizeof(Velk::_blade_temp_stats_t) == 60, "blade temperature row");
static_assert(sizeof(Velk::_chassis_temp_stats_t) == 56, "chassis temperature row");
static_assert(sizeof(Velk::_fan_stats_t) == 20, "fan row");
static_assert(sizeof(Velk::_pwrsup_stats_t) == 28, "power-supply row");

bool operator==(Velk::SensTblSizes const& a, Velk::SensTblSizes const& b);

// While non-zero (1 at load), every chassis fan row reports status 3 with
// the reported speed. Nothing in the library changes it; the host may, at
// any time.
extern int chassis_sens_suspended;

#endif
