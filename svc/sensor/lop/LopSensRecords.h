#ifndef HAL_SVC_SENSOR_LOPSENSRECORDS_H
#define HAL_SVC_SENSOR_LOPSENSRECORDS_H

// The records a lights-out processor answers for its sensor objects: the full
// record (sub-object 0), the short alert record (sub-object 1, also the
// payload of pushed alerts) and the power-supply status records. They are the
// LOP's wire format: little-endian, packed, each size fixed. The host is
// little-endian x86, so the fields are read in place.

#include <cstdint>

namespace Hal {

#pragma pack(push, 1)

// A state word of all ones ends the list of states.
const uint32_t kLopNoState = 0xFFFFFFFFu;
const unsigned int kLopThresholds = 6;
const unsigned int kLopStates = 7;

struct xTEMP_SENSOR_OBJECT {
    int8_t Temperature;
    int8_t Threshold[kLopThresholds];
    uint32_t State[kLopStates];
    int8_t Hysteresis;
    uint8_t CurAction;
};

struct xVOLT_SENSOR_OBJECT {
    uint16_t Volt;
    uint16_t Threshold[kLopThresholds];
    uint32_t State[kLopStates];
    uint16_t Hysteresis;
    uint8_t CurAction;
};

struct xFAN_SENSOR_OBJECT {
    uint16_t RPM;
    uint16_t Threshold[kLopThresholds];
    uint32_t State[kLopStates];
    uint16_t Hysteresis;
    uint8_t CurAction;
};

struct s32_mVOLT_SENSOR_OBJECT {
    int32_t mVolt;
    int32_t Threshold[kLopThresholds];
    uint32_t State[kLopStates];
    int32_t Hysteresis;
    uint8_t CurAction;
};

struct s32_mAMP_SENSOR_OBJECT {
    int32_t mAmp;
    int32_t Threshold[kLopThresholds];
    uint32_t State[kLopStates];
    int32_t Hysteresis;
    uint8_t CurAction;
};

struct s32_mWATT_SENSOR_OBJECT {
    int32_t mWatt;
    int32_t Threshold[kLopThresholds];
    uint32_t State[kLopStates];
    int32_t Hysteresis;
    uint8_t CurAction;
};

struct xTEMP_SENSOR_OBJECT_ALERT {
    int8_t reading;
    uint32_t actions;
};

struct xVOLT_SENSOR_OBJECT_ALERT {
    uint16_t reading;
    uint32_t actions;
};

struct xFAN_SENSOR_OBJECT_ALERT {
    uint16_t reading;
    uint32_t actions;
};

struct s32_mVOLT_SENSOR_OBJECT_ALERT {
    int32_t reading;
    uint32_t actions;
};

struct s32_mAMP_SENSOR_OBJECT_ALERT {
    int32_t reading;
    uint32_t actions;
};

struct s32_mWATT_SENSOR_OBJECT_ALERT {
    int32_t reading;
    uint32_t actions;
};

struct xPSSTATUS_SENSOR_OBJECT_ALERT {
    uint16_t status;
    uint16_t pin;
    uint32_t actions;
};

struct xBLADESTATUS_SENSOR_OBJECT_ALERT {
    uint16_t status;
    uint16_t pin;  // not interpreted
    uint32_t actions;
};

// The full blade-status records the chassis controller keeps per slot; only
// the status word is read (bit 2, powered up, is meaningful in V3 only).
struct xBLADESTATUS_SENSOR_OBJECT_V2 {
    uint16_t status;
    uint8_t rest[25];
};

struct xBLADESTATUS_SENSOR_OBJECT_V3 {
    uint16_t status;
    uint8_t rest[37];
};

// One signal of a power-supply status record: its first word mirrors one bit
// of the status word; the rest is carried, not interpreted.
struct xPSSIGNAL_ENTRY {
    uint16_t level;
    uint8_t rest[10];
};

// Status word bits: 0 present, 1 input good, 2 output good, 3 fault.
struct xPSSTATUS_SENSOR_OBJECT_V2 {
    uint16_t status;
    uint8_t unused;
    xPSSIGNAL_ENTRY signal[4];
};

struct xPSSTATUS_SENSOR_OBJECT_SPAFFIV_03 {
    uint16_t status;
    uint8_t unused;
    xPSSIGNAL_ENTRY signal[3];
};

struct xPSSTATUS_SENSOR_OBJECT_SPAFFIV_04 {
    uint16_t status;
    uint8_t unused;
    xPSSIGNAL_ENTRY signal[4];
};

struct xPSSTATUS_SENSOR_OBJECT_SENSOR_FND_850_DC {
    uint16_t status;
    uint8_t unused;
    xPSSIGNAL_ENTRY signal[4];
};

#pragma pack(pop)

static_assert(sizeof(xTEMP_SENSOR_OBJECT) == 37, "temperature record");
static_assert(sizeof(xVOLT_SENSOR_OBJECT) == 45, "voltage record");
static_assert(sizeof(xFAN_SENSOR_OBJECT) == 45, "fan record");
static_assert(sizeof(s32_mVOLT_SENSOR_OBJECT) == 61, "millivolt record");
static_assert(sizeof(s32_mAMP_SENSOR_OBJECT) == 61, "milliamp record");
static_assert(sizeof(s32_mWATT_SENSOR_OBJECT) == 61, "milliwatt record");
static_assert(sizeof(xTEMP_SENSOR_OBJECT_ALERT) == 5, "temperature alert");
static_assert(sizeof(xVOLT_SENSOR_OBJECT_ALERT) == 6, "voltage alert");
static_assert(sizeof(xFAN_SENSOR_OBJECT_ALERT) == 6, "fan alert");
static_assert(sizeof(s32_mVOLT_SENSOR_OBJECT_ALERT) == 8, "millivolt alert");
static_assert(sizeof(s32_mAMP_SENSOR_OBJECT_ALERT) == 8, "milliamp alert");
static_assert(sizeof(s32_mWATT_SENSOR_OBJECT_ALERT) == 8, "milliwatt alert");
static_assert(sizeof(xPSSTATUS_SENSOR_OBJECT_ALERT) == 8, "power-supply alert");
static_assert(sizeof(xBLADESTATUS_SENSOR_OBJECT_ALERT) == 8, "blade-status alert");
static_assert(sizeof(xBLADESTATUS_SENSOR_OBJECT_V2) == 27, "blade-status V2");
static_assert(sizeof(xBLADESTATUS_SENSOR_OBJECT_V3) == 39, "blade-status V3");
static_assert(sizeof(xPSSTATUS_SENSOR_OBJECT_V2) == 51, "power-supply status V2");
static_assert(sizeof(xPSSTATUS_SENSOR_OBJECT_SPAFFIV_03) == 39, "power-supply status SPAFFIV 03");
static_assert(sizeof(xPSSTATUS_SENSOR_OBJECT_SPAFFIV_04) == 51, "power-supply status SPAFFIV 04");
static_assert(sizeof(xPSSTATUS_SENSOR_OBJECT_SENSOR_FND_850_DC) == 51, "power-supply status FND 850 DC");

// The largest full record: the size of a sensor object's cached record.
const unsigned int kLopRecordMax = 61;

}  // namespace Hal

#endif
