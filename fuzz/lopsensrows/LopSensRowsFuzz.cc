// Fuzz target of the lights-out sensor service's row builders: arbitrary
// bytes taken as each full record layout (cut or padded with zeros). Every
// builder must give one info, one measurement and one status row, at most
// seven limit rows, and NUL-terminated texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ScratchRoot.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"

namespace {

// The devices want a root for their socket; nothing is sent.
struct Service {
    std::string root;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::SaskelSeepromDev> seeprom;
    std::unique_ptr<Hal::GalmuthSensSvc> svc;
    Service() {
        // The scratch root and its var/run directory must exist, and HAL_ROOT must point at them,
        // before the command device below is built.
        root = HalFuzz::makeScratchRoot("lopsensrows");
        std::filesystem::create_directories(root + "/var/run");
        ::setenv("HAL_ROOT", root.c_str(), 1);
        lop.reset(new Hal::MkLopCmdDev<1040>());
        seeprom.reset(new Hal::SaskelSeepromDev(*lop));
        svc.reset(new Hal::GalmuthSensSvc(*lop, *seeprom));
    }
};

// A function-local static is built once on its first call; LLVMFuzzerInitialize calls this, so the
// setup runs before any input.
Service& service() {
    static Service s;
    return s;
}

template <std::size_t N>
void terminated(const char (&text)[N]) {
    // This aborts unless a NUL appears somewhere in all N bytes of the array, with N taken from
    // the array's type.
    if (std::memchr(text, 0, N) == nullptr) {
        std::abort();
    }
}

template <class T>
void build(void (Hal::LopSensSvc::*add)(Hal::LopSensObj&, Hal::SensorSvc::SensorDataCollection&, const T&),
           Hal::SensorSvc::SENSOR_TYPE type, const uint8_t* data, size_t size, uint32_t alertState) {
    T rec;
    // The record is zeroed and then filled with at most sizeof(T) input bytes, so a 3-byte input
    // leaves every later byte zero and a longer input is cut.
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(&rec, data, size < sizeof(rec) ? size : sizeof(rec));
    // The object's name is the first 40 input bytes at most, so the builders also see unprintable
    // text or text holding NULs.
    Hal::LopSensObj obj(35, type, Hal::SensorSvc::SUBSYS_BLADE_STATUS,
                        std::string(data, data + (size < 40 ? size : 40)), "fuzzed object", 0xFF);
    obj.alertState = alertState;
    Hal::SensorSvc::SensorDataCollection rows;
    (service().svc.get()->*add)(obj, rows, rec);
    if (rows.infos.size() != 1 || rows.measurements.size() != 1 || rows.statuses.size() != 1 ||
        rows.limits.size() > 7) {
        std::abort();
    }
    terminated(rows.infos[0].key);
    terminated(rows.measurements[0].cur_action);
    for (const auto& l : rows.limits) {
        terminated(l.actions);
        // A limit row must name a range other than nominal and an action index from 0 to 6.
        if (l.limit_range == Hal::SensorSvc::LIMIT_NOMINAL || l.action_idx > 6) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t alertState = Hal::kLopNoState;
    // The alert state stays kLopNoState unless there are at least four bytes and the first is odd.
    // Then those four bytes, in host order, become the state, so they also begin every record.
    if (size >= 4 && (data[0] & 1) != 0) {
        std::memcpy(&alertState, data, 4);
    }
    build(&Hal::LopSensSvc::addTempSensorData, Hal::SensorSvc::SENSOR_TEMP, data, size, alertState);
    build(&Hal::LopSensSvc::addFanSensorData, Hal::SensorSvc::SENSOR_FAN, data, size, alertState);
    build(&Hal::LopSensSvc::addVoltSensorData, Hal::SensorSvc::SENSOR_VOLTAGE, data, size, alertState);
    build(&Hal::LopSensSvc::addmVoltSensorData, Hal::SensorSvc::SENSOR_MILLIVOLT, data, size, alertState);
    build(&Hal::LopSensSvc::addCurSensorData, Hal::SensorSvc::SENSOR_CURRENT, data, size, alertState);
    build(&Hal::LopSensSvc::addPowerSensorData, Hal::SensorSvc::SENSOR_POWER, data, size, alertState);
    return 0;
}
