/*
 * Builds the byte images and daemon answers for a simulated LOP's sensor objects. Typed full
 * records come from one template over the service's record structs. Alert and power-supply records
 * are packed byte by byte, little-endian. Helpers register these with SimLopDaemon::setAnswer per
 * object, node and sub-object. addAllSensorObjects walks the sensor service's table and registers
 * one in-range answer per row. cpldSets reads the daemon's received datagrams back as CPLD set
 * commands.
 */
#include "SimLopSensors.h"

#include <cstring>

#include "svc/sensor/lop/LopSensObjTbl.h"

namespace HalSim {

namespace {

const uint8_t kOwnLop = 0xFF;
const uint8_t kChassisNode = 0x10;
const uint8_t kStatusFailed = 1;

// Zeroing the whole struct first makes every byte lopBytes copies defined. Thresholds beyond the
// given ones become 0, and extra given ones are dropped. Example: {5, 60} sets Threshold[0] = 5
// and Threshold[1] = 60.
template <class Full, class Th>
Full fullRecord(std::vector<Th> const& thresholds, std::vector<uint32_t> const& states) {
    Full r;
    std::memset(&r, 0, sizeof(r));
    for (std::size_t i = 0; i < Hal::kLopThresholds; ++i) {
        r.Threshold[i] = i < thresholds.size() ? thresholds[i] : 0;
    }
    for (std::size_t i = 0; i < Hal::kLopStates; ++i) {
        r.State[i] = i < states.size() ? states[i] : Hal::kLopNoState;
    }
    return r;
}

}  // namespace

// fullRecord fills only the arrays, so the reading, hysteresis and action are set afterwards; the
// other record builders work the same way.
Hal::xTEMP_SENSOR_OBJECT tempRecord(int8_t reading, std::vector<int8_t> thresholds,
                                    std::vector<uint32_t> states, int8_t hysteresis, uint8_t curAction) {
    auto r = fullRecord<Hal::xTEMP_SENSOR_OBJECT>(thresholds, states);
    r.Temperature = reading;
    r.Hysteresis = hysteresis;
    r.CurAction = curAction;
    return r;
}

Hal::xFAN_SENSOR_OBJECT fanRecord(uint16_t rpm, std::vector<uint16_t> thresholds,
                                  std::vector<uint32_t> states, uint16_t hysteresis, uint8_t curAction) {
    auto r = fullRecord<Hal::xFAN_SENSOR_OBJECT>(thresholds, states);
    r.RPM = rpm;
    r.Hysteresis = hysteresis;
    r.CurAction = curAction;
    return r;
}

Hal::xVOLT_SENSOR_OBJECT voltRecord(uint16_t mv, std::vector<uint16_t> thresholds,
                                    std::vector<uint32_t> states, uint16_t hysteresis, uint8_t curAction) {
    auto r = fullRecord<Hal::xVOLT_SENSOR_OBJECT>(thresholds, states);
    r.Volt = mv;
    r.Hysteresis = hysteresis;
    r.CurAction = curAction;
    return r;
}

Hal::s32_mVOLT_SENSOR_OBJECT mVoltRecord(int32_t reading, std::vector<int32_t> thresholds,
                                         std::vector<uint32_t> states, int32_t hysteresis,
                                         uint8_t curAction) {
    auto r = fullRecord<Hal::s32_mVOLT_SENSOR_OBJECT>(thresholds, states);
    r.mVolt = reading;
    r.Hysteresis = hysteresis;
    r.CurAction = curAction;
    return r;
}

// The first size - 4 bytes hold the reading, little-endian and truncated; the last four hold
// actions. Example: size 6 with reading 3100 (0x0C1C) and actions 2 gives 1C 0C 02 00 00 00, while
// size 5 keeps only the reading's low byte.
LopBytes alertRecord(int32_t reading, uint32_t actions, std::size_t size) {
    LopBytes b(size, 0);
    std::size_t at = size - 4;
    for (std::size_t i = 0; i < at; ++i) {
        b[i] = static_cast<uint8_t>(static_cast<uint32_t>(reading) >> (8 * i));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(actions >> (8 * i));
    }
    return b;
}

// Status is little-endian in bytes 0 and 1. Each 12-byte block from offset 3 that fits gets bit k
// of status in its first byte. Example: size 51 gives blocks at 3, 15, 27 and 39, and status 7
// sets them to 1, 1, 1, 0; size 39 gives three blocks.
LopBytes psuStatusRecord(uint16_t status, std::size_t size) {
    LopBytes b(size, 0);
    b[0] = static_cast<uint8_t>(status);
    b[1] = static_cast<uint8_t>(status >> 8);
    for (std::size_t k = 0; 3 + 12 * k + 12 <= size; ++k) {
        b[3 + 12 * k] = static_cast<uint8_t>((status >> k) & 1);
    }
    return b;
}

// Both answers carry daemon status 0 and the same LOP result.
void addSensorObject(SimLopDaemon& daemon, uint16_t obj, uint8_t node, const LopBytes& full,
                     const LopBytes& alert, uint8_t result) {
    daemon.setAnswer(obj, node, 0, {0, result, full});
    daemon.setAnswer(obj, node, 1, {0, result, alert});
}

SimLopAnswer codedFailure(uint8_t code) {
    return {kStatusFailed, code, {}};
}

SimLopAnswer emptyReply() {
    return {0, 0, {}};
}

// An empty id list gives an empty payload.
void setSupportedObjects(SimLopDaemon& daemon, uint8_t node, const std::vector<uint16_t>& ids) {
    LopBytes b;
    for (uint16_t id : ids) {
        b.push_back(static_cast<uint8_t>(id));
        b.push_back(static_cast<uint8_t>(id >> 8));
    }
    daemon.setAnswer(256, node, 0, {0, 0, b});
}

void setPsuModel(SimLopDaemon& daemon, unsigned int unit, const std::string& model) {
    // Unit 1 maps to 244, and any other unit to 252.
    uint16_t obj = unit == 1 ? 244 : 252;
    if (model.empty()) {
        daemon.setAnswer(obj, kOwnLop, 0, codedFailure(46));
        return;
    }
    // The length byte wraps for models longer than 255 characters.
    LopBytes b = {1, static_cast<uint8_t>(model.size())};
    b.insert(b.end(), model.begin(), model.end());
    daemon.setAnswer(obj, kOwnLop, 0, {0, 0, b});
}

// slot is only compared with 0.
void addAllSensorObjects(SimLopDaemon& daemon, uint16_t slot) {
    setPsuModel(daemon, 1, "PWS-1K1");
    setPsuModel(daemon, 2, "PWS-1K2");
    for (std::size_t i = 0; i < Hal::kLopSensRowCount; ++i) {
        const Hal::LopSensRow& row = Hal::kLopSensRows[i];
        // Chassis rows go to node 0x10 only when a slot is given; otherwise every row answers on
        // the own LOP.
        uint8_t node = (row.place == Hal::kChassisObj && slot != 0) ? kChassisNode : kOwnLop;
        switch (row.type) {
            case 0:
                // Alert sizes follow the reading width, so temperature keeps one reading byte,
                // fans and volts two, and the types 3 to 5 four. Each reading lies inside its two
                // thresholds, e.g. 30 between 5 and 60.
                addSensorObject(daemon, row.id, node,
                                lopBytes(tempRecord(30, {5, 60}, {0x8, 0x2, 0x4}, 2, 1)),
                                alertRecord(31, 0x2, 5));
                break;
            case 1:
                addSensorObject(daemon, row.id, node,
                                lopBytes(fanRecord(3000, {800, 6000}, {0x4, 0x2, 0x8}, 50, 1)),
                                alertRecord(3100, 0x2, 6));
                break;
            case 2:
                addSensorObject(daemon, row.id, node,
                                lopBytes(voltRecord(3300, {3100, 3500}, {0x8, 0x2, 0x8}, 20, 1)),
                                alertRecord(3310, 0x2, 6));
                break;
            case 3:
            case 4:
            case 5:
                addSensorObject(daemon, row.id, node,
                                lopBytes(mVoltRecord(12000, {11000, 13000}, {0x8, 0x2, 0x8}, 100, 1)),
                                alertRecord(12050, 0x2, 8));
                break;
            default:
                // Any other row type gets a 51-byte status record with status 7.
                addSensorObject(daemon, row.id, node, psuStatusRecord(7, 51), alertRecord(7, 0x2, 8));
                break;
        }
    }
}

void setCpldRegister(SimLopDaemon& daemon, uint8_t reg, uint8_t value, uint8_t result) {
    // The register is the sub-object, so one answer serves both gets and sets of it.
    daemon.setAnswer(14, kOwnLop, reg, {0, result, {value}});
}

std::vector<LopBytes> cpldSets(SimLopDaemon& daemon) {
    std::vector<LopBytes> sets;
    for (const SimLopDatagram& d : daemon.received()) {
        const LopBytes& b = d.bytes;
        // Needs 14 at byte 9 and 0 at byte 10, among the fixed bytes checked. Copying from offset
        // 8 drops the daemon's header.
        if (b.size() >= 18 && b[2] == 1 && b[8] == 2 && b[9] == 14 && b[10] == 0) {
            sets.emplace_back(b.begin() + 8, b.end());
        }
    }
    return sets;
}

LopBytes alertPacket(uint16_t obj, uint8_t origin, const LopBytes& record) {
    // Unsolicited data from the daemon, then the LOP head as the LOP pushed it.
    return SimLopDaemon::lopDatagram(0, 0, 3, obj, 1, origin, 0, static_cast<uint16_t>(record.size()),
                                     record);
}

}  // namespace HalSim
