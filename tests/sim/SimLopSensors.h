#ifndef HAL_TESTS_SIM_SIMLOPSENSORS_H
#define HAL_TESTS_SIM_SIMLOPSENSORS_H

// The sensor side of a simulated LOP: sensor objects answering their full
// record (sub-object 0) and their alert record (sub-object 1) at a node with
// a chosen LOP result, the supported-objects list (object 256) per node, the
// power supplies' model numbers, and pushed alert datagrams. Faults are the
// daemon's own (SimLopFaults, failNext, stop) or answers set here: a coded
// failure, a reply without data.

#include <cstdint>
#include <string>
#include <vector>

#include "SimLopDaemon.h"
#include "svc/sensor/lop/LopSensRecords.h"

namespace HalSim {

typedef std::vector<uint8_t> LopBytes;

// The bytes of any record.
template <class T>
LopBytes lopBytes(const T& rec) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
    return LopBytes(p, p + sizeof(T));
}

// Full records: states beyond the given ones are unused (all ones).
Hal::xTEMP_SENSOR_OBJECT tempRecord(int8_t reading, std::vector<int8_t> thresholds,
                                    std::vector<uint32_t> states, int8_t hysteresis, uint8_t curAction);
Hal::xFAN_SENSOR_OBJECT fanRecord(uint16_t rpm, std::vector<uint16_t> thresholds,
                                  std::vector<uint32_t> states, uint16_t hysteresis, uint8_t curAction);
Hal::xVOLT_SENSOR_OBJECT voltRecord(uint16_t mv, std::vector<uint16_t> thresholds,
                                    std::vector<uint32_t> states, uint16_t hysteresis, uint8_t curAction);
Hal::s32_mVOLT_SENSOR_OBJECT mVoltRecord(int32_t reading, std::vector<int32_t> thresholds,
                                         std::vector<uint32_t> states, int32_t hysteresis, uint8_t curAction);
// An alert record: reading then state word, `size` bytes (5, 6 or 8).
LopBytes alertRecord(int32_t reading, uint32_t actions, std::size_t size);
// A power-supply status record of `size` bytes (51 or 39) with the signal
// levels in step with the status word.
LopBytes psuStatusRecord(uint16_t status, std::size_t size);

// Object `obj` at `node`: its full and alert records with LOP result
// `result` (0, '#', '$' or '%').
void addSensorObject(SimLopDaemon& daemon, uint16_t obj, uint8_t node, const LopBytes& full,
                     const LopBytes& alert, uint8_t result = 0);
// The answer of a failure the daemon marks with the LOP's result `code`.
SimLopAnswer codedFailure(uint8_t code);
// A reply without data.
SimLopAnswer emptyReply();

// Object 256 of `node`: the ids, u16 each.
void setSupportedObjects(SimLopDaemon& daemon, uint8_t node, const std::vector<uint16_t>& ids);

// Supply `unit`'s model number (object 244 or 252); empty: the object is
// absent (result 46).
void setPsuModel(SimLopDaemon& daemon, unsigned int unit, const std::string& model);

// Every object of the sensor service's table answering plain records with
// its reading in range, at the node a blade in `slot` (0: none) asks; both
// supplies plugged.
void addAllSensorObjects(SimLopDaemon& daemon, uint16_t slot);

// Register `reg` of the blade CPLD (object 14, the register as sub-object,
// local node): its value and the LOP's result for gets and sets of it.
void setCpldRegister(SimLopDaemon& daemon, uint8_t reg, uint8_t value, uint8_t result = 0);
// The set commands the daemon received for object 14, each the LOP command
// byte for byte (without the daemon's header).
std::vector<LopBytes> cpldSets(SimLopDaemon& daemon);

// A pushed alert as the host receives it: daemon header, LOP head (object,
// origin byte, payload length) and the record.
LopBytes alertPacket(uint16_t obj, uint8_t origin, const LopBytes& record);

}  // namespace HalSim

#endif
