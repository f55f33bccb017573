// Fuzz target of what the lights-out sensor helpers take from the LOP: a
// typed read's answer (status byte and payload) for every record type, a
// pushed blade-status alert, and a supported-objects list. Input: byte 0 the
// status, byte 1 chooses the object, the rest is the payload or packet.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "svc/sensor/lop/LopSensorHlprs.h"

namespace {

template <class T>
void takeAs(unsigned char status, const std::vector<unsigned char>& data, uint16_t obj) {
    // A canary around the record: a read must write the record and nothing
    // else, and only when the size is right.
    struct Guarded {
        unsigned char before[8];
        T rec;
        unsigned char after[8];
    } g;
    std::memset(&g, 0xA5, sizeof(g));
    bool ok = Hal::LopSensorHlprs::instance().takeLopSensorReply(status, data, g.rec, obj);
    for (unsigned char c : g.before) {
        if (c != 0xA5) {
            std::abort();
        }
    }
    for (unsigned char c : g.after) {
        if (c != 0xA5) {
            std::abort();
        }
    }
    if (ok && (status != 0 || data.size() != sizeof(T))) {
        std::abort();
    }
    if (data.size() == sizeof(T) && std::memcmp(&g.rec, data.data(), sizeof(T)) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    unsigned char status = data[0];
    uint16_t obj = static_cast<uint16_t>(130 + data[1] % 40);
    std::vector<unsigned char> payload(data + 2, data + size);
    takeAs<Hal::xTEMP_SENSOR_OBJECT>(status, payload, obj);
    takeAs<Hal::xTEMP_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::xFAN_SENSOR_OBJECT>(status, payload, obj);
    takeAs<Hal::xFAN_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::xVOLT_SENSOR_OBJECT>(status, payload, obj);
    takeAs<Hal::xVOLT_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::s32_mVOLT_SENSOR_OBJECT>(status, payload, obj);
    takeAs<Hal::s32_mVOLT_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::s32_mAMP_SENSOR_OBJECT>(status, payload, obj);
    takeAs<Hal::s32_mAMP_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::s32_mWATT_SENSOR_OBJECT>(status, payload, obj);
    takeAs<Hal::s32_mWATT_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::xPSSTATUS_SENSOR_OBJECT_V2>(status, payload, obj);
    takeAs<Hal::xPSSTATUS_SENSOR_OBJECT_SPAFFIV_03>(status, payload, obj);
    takeAs<Hal::xPSSTATUS_SENSOR_OBJECT_SPAFFIV_04>(status, payload, obj);
    takeAs<Hal::xPSSTATUS_SENSOR_OBJECT_SENSOR_FND_850_DC>(status, payload, obj);
    takeAs<Hal::xPSSTATUS_SENSOR_OBJECT_ALERT>(status, payload, obj);
    takeAs<Hal::xBLADESTATUS_SENSOR_OBJECT_ALERT>(status, payload, obj);

    std::string text;
    bool alarm = false;
    if (Hal::LopSensorHlprs::instance().bladeStatusAlertText(obj, payload, text, alarm) &&
        text.compare(0, 6, "Blade ") != 0) {
        std::abort();
    }

    std::set<uint16_t> ids;
    std::size_t n = Hal::LopSensorHlprs::parseSupportedObjIds(payload, ids);
    if (n != payload.size() / 2 || ids.size() > n) {
        std::abort();
    }
    return 0;
}
