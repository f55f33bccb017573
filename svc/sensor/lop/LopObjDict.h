#ifndef HAL_SVC_SENSOR_LOPOBJDICT_H
#define HAL_SVC_SENSOR_LOPOBJDICT_H

#include <cstdint>

// The dictionary of the objects a lights-out processor offers: every object's
// id, name and kind, exported as data so that other programs can look objects
// up too. Rows are scanned in order; there is no index.

extern "C" {

struct ObjNameIdPair {
    uint32_t id;  // only the low 16 bits are an object id
    char name[64];
    uint32_t kind;
};

extern const ObjNameIdPair xObjNameIdPair[];
extern const uint32_t xObjNameIdPairLength;

}  // extern "C"

static_assert(sizeof(ObjNameIdPair) == 72, "dictionary row");

namespace Hal {

// Object kinds the sensor code selects on.
enum LopObjKind : uint32_t {
    LOP_KIND_FAN = 6,
    LOP_KIND_VOLT = 8,
    LOP_KIND_TEMP = 10,
    LOP_KIND_PSU_STATUS = 15,
    LOP_KIND_MVOLT = 35,
    LOP_KIND_MWATT = 36,
    LOP_KIND_MAMP = 37
};

}  // namespace Hal

#endif
