// The frame of the core's statistics tables: the column descriptors of
// every table, the class-wide state, and the decision which system keeps the
// chassis-wide tables.
#include "stats/HalVelk.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/HalSvcs.h"
#include "stats/HalVelk_internal.h"
#include "stats/MgmtIntRow.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"

namespace {

// Yields the element count of a descriptor array from its type at compile time, so each ncols in
// tables follows the array's declared length. For example, count(mgmt_if_stat_cols) is 45. Passing
// a pointer instead of an array does not compile.
template <std::size_t N>
constexpr uint32_t count(__VELKCOL const (&)[N]) {
    return N;
}

}  // namespace

// Readers in other processes know these columns by name, size, offset, type
// and merge rule; they are fixed.
// clang-format off
__VELKCOL const Velk::sensorobj_info_cols[4] = {
    {"key", 32, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"subsys", 1, 32, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"field", 32, 33, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"field_desc", 256, 65, VELK_TYPE_TEXT, VELK_RULE_KEY},
};

// Offsets need not follow one another. sensor_type and limit_range take bytes 36 and 37, then
// limit_value starts at 40, so bytes 38 and 39 belong to no column. actions runs from 49 to 304.
__VELKCOL const Velk::sensorobj_limit_cols[8] = {
    {"key", 32, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"action_idx", 4, 32, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"sensor_type", 1, 36, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"limit_range", 1, 37, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"limit_value", 4, 40, VELK_TYPE_INT, VELK_RULE_KEY},
    {"hysteresis", 4, 44, VELK_TYPE_INT, VELK_RULE_KEY},
    {"unit", 1, 48, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"actions", 256, 49, VELK_TYPE_TEXT, VELK_RULE_KEY},
};

// Here sensor_type is 4 bytes wide, unlike the 1-byte sensor_type of the limit and measurement
// tables. status_desc fills bytes 32 to 287, so sensor_type starts at 288 and status at 292.
__VELKCOL const Velk::sensorobj_status_cols[4] = {
    {"key", 32, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"status_desc", 256, 32, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"sensor_type", 4, 288, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"status", 4, 292, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// After the 1-byte sensor_type at 288, value starts at 292. cur_action spans 297 to 552 and
// timestamp sits at 556, so bytes 289 to 291 and 553 to 555 belong to no column.
__VELKCOL const Velk::sensorobj_measure_cols[7] = {
    {"key", 32, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"value_desc", 256, 32, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"sensor_type", 1, 288, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"value", 4, 292, VELK_TYPE_INT, VELK_RULE_KEY},
    {"unit", 1, 296, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"cur_action", 256, 297, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"timestamp", 4, 556, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// The offsets here and in the four tables after it match the field order of the row records in
// HalVelk.h, whose sizes the header checks with static_assert. Here slot at 20 plus 4 bytes gives
// the 24-byte CPU row.
__VELKCOL const Velk::sensor_cpu_stat_cols[5] = {
    {"name", 8, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"index", 4, 8, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"temperature", 4, 12, VELK_TYPE_INT, VELK_RULE_KEY},
    {"fan_speed", 4, 16, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"slot", 4, 20, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// loc is the last column, 32 bytes from 28, ending at the 60 bytes of _blade_temp_stats_t.
__VELKCOL const Velk::sensor_blade_temp_stat_cols[7] = {
    {"name", 8, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"index", 4, 8, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"lo_limit", 4, 12, VELK_TYPE_INT, VELK_RULE_KEY},
    {"temperature", 4, 16, VELK_TYPE_INT, VELK_RULE_KEY},
    {"hi_limit", 4, 20, VELK_TYPE_INT, VELK_RULE_KEY},
    {"slot", 4, 24, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"loc", 32, 28, VELK_TYPE_TEXT, VELK_RULE_KEY},
};

// The same as the blade table without slot, so loc moves up to 24 and the row is 56 bytes.
__VELKCOL const Velk::sensor_chassis_temp_stat_cols[6] = {
    {"name", 8, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"index", 4, 8, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"lo_limit", 4, 12, VELK_TYPE_INT, VELK_RULE_KEY},
    {"temperature", 4, 16, VELK_TYPE_INT, VELK_RULE_KEY},
    {"hi_limit", 4, 20, VELK_TYPE_INT, VELK_RULE_KEY},
    {"loc", 32, 24, VELK_TYPE_TEXT, VELK_RULE_KEY},
};

// status at 12 and fan_speed at 16 end at 20, the size asserted for _fan_stats_t.
__VELKCOL const Velk::sensor_fan_stat_cols[4] = {
    {"name", 8, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"index", 4, 8, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"status", 4, 12, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan_speed", 4, 16, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// Four 4-byte status columns from 12 end at 28, the size asserted for _pwrsup_stats_t.
__VELKCOL const Velk::sensor_pwrsup_stat_cols[6] = {
    {"name", 8, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"index", 4, 8, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"status", 4, 12, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"input_status", 4, 16, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"output_status", 4, 20, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan_status", 4, 24, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// regname fills bytes 1 to 256, so val lands at the unaligned offset 257.
__VELKCOL const Velk::lop_cpld_stat_cols[3] = {
    {"offset", 1, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"regname", 256, 1, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"val", 1, 257, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// Eight 1-byte columns at offsets 0 to 7, each shown as hex, cover the 8-byte _tkv_cpld_stats_t
// field by field.
__VELKCOL const Velk::tkv_cpld_stat_cols[8] = {
    {"version", 1, 0, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"common_stat", 1, 1, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"lumo_rst", 1, 2, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"host_rst", 1, 3, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"sys_err", 1, 4, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"host_lcd_stat", 1, 5, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"lumo_wd", 1, 6, VELK_TYPE_HEX, VELK_RULE_KEY},
    {"magic", 1, 7, VELK_TYPE_HEX, VELK_RULE_KEY},
};

// A 64-byte name is followed by 21 four-byte columns at 64, 68 and so on up to 144. The last,
// qbrx_timeout, ends at 148, the row size and last offset the header asserts.
__VELKCOL const Velk::chassis_cpld_stat_cols[22] = {
    {"name", 64, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"board_id", 4, 64, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"board_rev", 4, 68, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"cpld_rev", 4, 72, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"chas_rev", 4, 76, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"chas_id", 4, 80, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"slot_id", 4, 84, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"card_pres_a", 4, 88, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"card_pres_b", 4, 92, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pwr_pres", 4, 96, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pwr_good", 4, 100, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pwr_stat", 4, 104, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"bd_rst_count", 4, 108, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"sr_count", 4, 112, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pic1_count", 4, 116, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pic2_count", 4, 120, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"wdt_count", 4, 124, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"kbrc_count", 4, 128, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"qbrx_done_count", 4, 132, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"thermtrip_count", 4, 136, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pwr_mode", 4, 140, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"qbrx_timeout", 4, 144, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// slot counts from 1, as the row record notes; status follows at 4 for an 8-byte row.
__VELKCOL const Velk::slot_stat_cols[2] = {
    {"slot", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"status", 4, 4, VELK_TYPE_UINT, VELK_RULE_KEY},
};

__VELKCOL const Velk::mgmt_if_stat_cols[45] = {
    {"name", 64, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"if_index", 4, 64, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"pause_active", 1, 68, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"hidden", 1, 69, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"wire_speed", 8, 72, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"counters.pkts_in", 8, 80, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.bytes_in", 8, 88, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.pkts_out", 8, 96, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.bytes_out", 8, 104, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.mcast_in", 8, 112, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.mcast_out", 8, 120, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.errors_in", 8, 128, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.errors_out", 8, 136, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.drops_in", 8, 144, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.drops_out", 8, 152, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"counters.collisions", 8, 160, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"resets", 8, 168, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_pkts", 8, 176, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_broadcast", 8, 184, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_xoff", 8, 192, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_on", 8, 200, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_64byte", 8, 208, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_127byte", 8, 216, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_255byte", 8, 224, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_511byte", 8, 232, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_1023byte", 8, 240, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_1522byte", 8, 248, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_jumbo", 8, 256, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_bytes", 8, 264, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_no_bds", 8, 272, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rx_hw_drop", 8, 280, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_pkts", 8, 288, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_broadcast", 8, 296, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_xoff", 8, 304, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_on", 8, 312, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_64byte", 8, 320, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_127byte", 8, 328, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_255byte", 8, 336, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_511byte", 8, 344, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_1023byte", 8, 352, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_1522byte", 8, 360, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_jumbo", 8, 368, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_bytes", 8, 376, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_lost_carrier", 8, 384, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"tx_hw_drop", 8, 392, VELK_TYPE_UINT, VELK_RULE_SUM},
};

// Columns sit at 4-byte steps from 64, except that fan5vsb jumps from 132 to 148 and annun5vsb
// from 156 to 172. Two 16-byte spans of the row therefore carry no column. mezzfan, the last, ends
// at 312.
__VELKCOL const Velk::mega_udp_stat_cols[55] = {
    {"name", 64, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"fan1", 4, 64, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan2", 4, 68, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan3", 4, 72, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan4", 4, 76, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan5", 4, 80, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan6", 4, 84, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan7", 4, 88, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan8", 4, 92, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan1", 4, 96, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan2", 4, 100, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan3", 4, 104, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan4", 4, 108, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan5", 4, 112, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan6", 4, 116, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan7", 4, 120, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantray2_fan8", 4, 124, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fantemp2", 4, 128, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"fan5vsb", 4, 148, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"annuntemp1", 4, 152, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"annun5vsb", 4, 172, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"annun48v", 4, 176, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"hosttemp1", 4, 180, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"hosttemp2", 4, 184, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"hosttempint", 4, 188, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"host5v_dual", 4, 192, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"host3_3vsb", 4, 196, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"host12v", 4, 200, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"hostrtc_bat", 4, 204, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztemp1", 4, 208, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztemp2", 4, 212, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztempint", 4, 216, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz2_5vsns", 4, 220, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_8vsns", 4, 224, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz2_5v", 4, 228, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezzvtt_2", 4, 232, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_8v", 4, 236, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_5v", 4, 240, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_25v", 4, 244, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_2v", 4, 248, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz12v", 4, 252, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz3_3v", 4, 256, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz5_0v", 4, 260, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezzinlettemp1", 4, 264, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezzoutlettemp2", 4, 268, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztemp2int", 4, 272, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_25va", 4, 276, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_0v", 4, 280, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezz1_0va", 4, 284, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezzqbrx1_2v", 4, 288, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezzqbrx1_0v", 4, 292, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztrq1_2v", 4, 296, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztrq1_0v", 4, 300, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezztrq3_0v", 4, 304, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"mezzfan", 4, 308, VELK_TYPE_UINT, VELK_RULE_KEY},
};

// clang-format on

Velk::TableDef const Velk::tables[Velk::kTableCount] = {
    {"hal_sens_tbls", "sensor_info_stat", sensorobj_info_cols, count(sensorobj_info_cols),
     sizeof(Hal::SensorSvc::SensorObjInfo)},
    {"hal_sens_tbls", "sensor_limit_table", sensorobj_limit_cols, count(sensorobj_limit_cols),
     sizeof(Hal::SensorSvc::SensorObjLimit)},
    {"hal_sens_tbls", "sensor_status_table", sensorobj_status_cols, count(sensorobj_status_cols),
     sizeof(Hal::SensorSvc::SensorObjStatus)},
    {"hal_sens_tbls", "sensor_measurement_table", sensorobj_measure_cols, count(sensorobj_measure_cols),
     sizeof(Hal::SensorSvc::SensorObjMeasurement)},
    {"hal", "cpu_status_stat", sensor_cpu_stat_cols, count(sensor_cpu_stat_cols), sizeof(_cpu_stats_t)},
    {"hal", "blade_temperature_status_stat", sensor_blade_temp_stat_cols, count(sensor_blade_temp_stat_cols),
     sizeof(_blade_temp_stats_t)},
    {"hal", "chassis_temperature_status_stat", sensor_chassis_temp_stat_cols,
     count(sensor_chassis_temp_stat_cols), sizeof(_chassis_temp_stats_t)},
    {"hal", "chassis_fan_status_stat", sensor_fan_stat_cols, count(sensor_fan_stat_cols),
     sizeof(_fan_stats_t)},
    {"hal", "chassis_power_supply_status_stat", sensor_pwrsup_stat_cols, count(sensor_pwrsup_stat_cols),
     sizeof(_pwrsup_stats_t)},
    {"hal_lop_cpld", "cpld_stat", lop_cpld_stat_cols, count(lop_cpld_stat_cols), sizeof(_lop_cpld_stats_t)},
    {"hal_tkv_cpld", "cpld_stat", tkv_cpld_stat_cols, count(tkv_cpld_stat_cols), sizeof(_tkv_cpld_stats_t)},
    {"hal_chassis_cpld", "cpld_stat", chassis_cpld_stat_cols, count(chassis_cpld_stat_cols),
     sizeof(_chassis_cpld_stats_t)},
    {"hal_slot", "slot_status_stat", slot_stat_cols, count(slot_stat_cols), sizeof(_slot_stats_t)},
    {"hal_mgmt_if", "interface_stat", mgmt_if_stat_cols, count(mgmt_if_stat_cols), 400},
    {"hal_mega_udp", "mega_udp_stat", mega_udp_stat_cols, count(mega_udp_stat_cols),
     sizeof(_mega_udp_stats_t)},
};

// Each segment handle stays null and its flag 0 until the first successful build of that kind.
// resetForTest releases every handle and puts each pair back to these values.
__VELK* Velk::velk_sens_tbls = nullptr;
int Velk::velk_sens_tbls_initialized = 0;
__VELK* Velk::velk_sens = nullptr;
int Velk::velk_sens_initialized = 0;
// This one handle and flag serve whichever of the three CPLD kinds the platform builds.
__VELK* Velk::velk_cpld = nullptr;
int Velk::velk_cpld_initialized = 0;
__VELK* Velk::velk_slot = nullptr;
int Velk::velk_slot_initialized = 0;
__VELK* Velk::velk_mgmt_if = nullptr;
int Velk::velk_mgmt_if_initialized = 0;
__VELK* Velk::velk_mega_udp = nullptr;
int Velk::velk_mega_udp_initialized = 0;

// One table pointer serves all three CPLD kinds, matching the shared CPLD segment. lop_cpld holds
// up to kLopCpldRows (256) row pointers; the TKV and chassis kinds have a single row each.
__VELKTABLE* Velk::cpld_stat_table = nullptr;
Velk::_lop_cpld_stats_t* Velk::lop_cpld[Velk::kLopCpldRows] = {};
Velk::_tkv_cpld_stats_t* Velk::tkv_cpld[1] = {};
Velk::_chassis_cpld_stats_t* Velk::chassis_cpld[1] = {};
int Velk::lopCpldRowCount = 0;
__VELKTABLE* Velk::slot_stat_table = nullptr;
// At most kSlotRows (8) slot rows get a pointer here.
Velk::_slot_stats_t* Velk::slot[Velk::kSlotRows] = {};
__VELKTABLE* Velk::mega_udp_stat_table = nullptr;
Velk::_mega_udp_stats_t* Velk::mega_udp[1] = {};
__VELKTABLE* Velk::mgmt_if_stat_table = nullptr;

// Sensor, CPLD and slot updates each hold their own lock, so an update of one kind does not wait
// on an update of another kind.
Hal::DevMutex Velk::updateSensLock_("updateSens");
Hal::DevMutex Velk::updateCpldLock_("updateCpld");
Hal::DevMutex Velk::updateSlotLock_("updateSlot");

// The chassis primary gets true at once, without reading attributes. Otherwise only a missing
// isBladedChassis or the exact text "false" yields true. A blade in slot 2 with primary 1 and the
// attribute "true" gets false; the same blade with no such attribute gets true. Any other text,
// such as "FALSE" or "0", counts as bladed.
bool Velk::ownsChassisStats() {
    Hal::PlatformSvc& pfm = HalSvcs::platformsvc();
    if (pfm.getChassisSlotId() == pfm.getChassisPrimary()) {
        return true;
    }
    // The map is taken by reference from the attribute service. find leaves it as it is, where
    // operator[] would insert an empty value for a missing key.
    std::map<std::string, std::string>& attrs = HalSvcs::platformattrsvc().attrList();
    auto bladed = attrs.find("isBladedChassis");
    return bladed == attrs.end() || bladed->second == "false";
}

// Sensor state goes first through resetSensForTest. Then each of the six handles is released and
// nulled, and every built flag is cleared, so the next update of any kind builds its segment from
// scratch.
void Velk::resetForTest() {
    resetSensForTest();
    // Iterating over the members' addresses lets the loop null each static handle itself rather
    // than a copy; the flag loop below works the same way.
    for (__VELK** h : {&velk_sens_tbls, &velk_sens, &velk_cpld, &velk_slot, &velk_mgmt_if, &velk_mega_udp}) {
        velk_dealloc(*h);
        *h = nullptr;
    }
    for (int* built : {&velk_sens_tbls_initialized, &velk_sens_initialized, &velk_cpld_initialized,
                       &velk_slot_initialized, &velk_mgmt_if_initialized, &velk_mega_udp_initialized}) {
        *built = 0;
    }
    // Table and row pointers are nulled after the handles are released, leaving no pointer from
    // before the reset for a later update to write through.
    cpld_stat_table = nullptr;
    std::fill(std::begin(lop_cpld), std::end(lop_cpld), nullptr);
    tkv_cpld[0] = nullptr;
    chassis_cpld[0] = nullptr;
    lopCpldRowCount = 0;
    slot_stat_table = nullptr;
    std::fill(std::begin(slot), std::end(slot), nullptr);
    mega_udp_stat_table = nullptr;
    mega_udp[0] = nullptr;
    mgmt_if_stat_table = nullptr;
    // Emptying the management-interface row map lets the next successful build make its rows
    // again, since that table's rows are otherwise fixed by the first build.
    mgmtimap.clear();
}

// Writes name into a fixed-width text column, copying at most width - 1 characters and zeroing the
// rest of the field. The field thus always ends in at least one zero byte, and no bytes of a
// longer earlier name remain. With width 8, "cpu" gives 3 characters and 5 zeros, and "processor0"
// gives "process" and one zero. width must be at least 1.
void VelkImpl::putName(char* field, std::size_t width, char const* name) {
    // strnlen stops at width - 1, so name is never read past that many bytes, even when it has no
    // terminator within them.
    std::size_t n = strnlen(name, width - 1);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, width - n);
}
