/*
 * Test scaffolding for the LOP platform sensor service. Fixture builds a simulated LOP command
 * device and a SEEPROM device over it for each test. It also installs a service factory whose only
 * product is platform attributes, and hands out an OpenSvc trimmed to the objects a test names.
 * OpenSvc exposes the service's object table, supply-slot map, slot and collected flag so tests
 * can edit and inspect them directly. Tests then read back the LOP get commands the simulated
 * daemon received and the captured log lines.
 */
#ifndef HAL_TESTS_LOPSENS_LOPSENSFIXTURE_H
#define HAL_TESTS_LOPSENS_LOPSENSFIXTURE_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "SimLopSensors.h"
#include "core/HalSvcs.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"
#include "svc/sensor/lop/LopSensorHlprs.h"

namespace LopSensTest {

using HalSim::LopBytes;
using HalSim::lopBytes;

// kOwn is the node byte the tests give objects answered by the blade's own LOP. kZrq is the other
// node byte, which the object-table test expects on the chassis objects of the Ulvareth rules.
const uint8_t kOwn = 0xFF;
const uint8_t kZrq = 0x10;

// A platform service whose table a test may trim and look into.
class OpenSvc : public Hal::LopPfmSensSvc {
public:
    OpenSvc(const Hal::LopPfmSensRules& rules, Hal::LopCmdDev& lop, Hal::SaskelSeepromDev& seeprom)
        : LopPfmSensSvc(rules, lop, seeprom) {}
    // Keeps only the objects `ids`.
    void keepOnly(std::initializer_list<uint16_t> ids) {
        std::set<uint16_t> keep(ids);
        // map::erase returns the iterator after the erased entry, so each step either moves past a
        // kept id or erases in place without a dangling iterator. For example, ids {35} over a
        // table of 34, 35 and 36 leaves only 35, and an empty list empties the table.
        for (auto it = objs.begin(); it != objs.end();) {
            it = keep.count(it->first) ? std::next(it) : objs.erase(it);
        }
    }
    void drop(uint16_t id) { objs.erase(id); }
    std::map<uint16_t, Hal::LopSensObj>& table() { return objs; }
    const std::map<uint16_t, uint16_t>& psuTable() const { return psuSlots; }
    bool isCollected() const { return collected; }
    uint16_t slot() const { return slotId; }
    // Rebuilds the whole table through the service's initSensorObjs, so earlier keepOnly or drop
    // calls no longer apply.
    void redoTable() { initSensorObjs(); }
};

// The platform attributes a test chooses, through a factory of its own.
class AttrSvc : public Hal::PlatformAttrSvc {
public:
    explicit AttrSvc(std::map<std::string, std::string> a) : attrs(std::move(a)) {}
    // Returns the stored map by reference, so edits through it last as long as this service.
    std::map<std::string, std::string>& attrList() override { return attrs; }

private:
    std::map<std::string, std::string> attrs;
};

// The only non-null product is an AttrSvc holding a copy of the attributes given at construction;
// every other service request gets null.
class AttrFtry : public Hal::SvcFtry {
public:
    explicit AttrFtry(std::map<std::string, std::string> a) : attrs(std::move(a)) {}
    Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override { return nullptr; }
    Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override { return nullptr; }
    Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override { return nullptr; }
    Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override { return nullptr; }
    Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override { return nullptr; }
    Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override { return nullptr; }
    Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override { return nullptr; }
    Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override { return nullptr; }
    Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override { return nullptr; }
    Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override { return nullptr; }
    Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override { return nullptr; }
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override { return nullptr; }
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override {
        return new AttrSvc(attrs);
    }
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override { return nullptr; }

private:
    std::map<std::string, std::string> attrs;
};

// A running simulated LOP with the devices over it, the log collected, and
// the platform attributes set (no "zrqCount" unless a test sets it).
class Fixture : public LopTest::Fixture {
protected:
    // Starts with no attributes. seeprom is built after lop because it is constructed over *lop.
    void SetUp() override {
        LopTest::Fixture::SetUp();
        setAttrs({});
        lop.reset(new Hal::MkLopCmdDev<1040>());
        seeprom.reset(new Hal::SaskelSeepromDev(*lop));
    }
    // Teardown runs in reverse order of construction. svc was built over both devices and seeprom
    // over lop, so neither may outlive what it refers to.
    void TearDown() override {
        svc.reset();
        seeprom.reset();
        lop.reset();
        HalSvcs::resetForTest();
    }

    // Resets HalSvcs before swapping in a factory for `attrs`, so a test calls this before makeSvc
    // when it needs attributes of its own.
    void setAttrs(std::map<std::string, std::string> attrs) {
        HalSvcs::resetForTest();
        ftry.reset(new AttrFtry(std::move(attrs)));
    }

    // A service of `rules` over the fixture's devices, holding only `ids`.
    OpenSvc& makeSvc(const Hal::LopPfmSensRules& rules, std::initializer_list<uint16_t> ids) {
        // Construction may itself talk to the daemon. Clearing the received datagrams afterwards
        // means gets() lists only the commands sent by the passes a test runs.
        svc.reset(new OpenSvc(rules, *lop, *seeprom));
        svc->keepOnly(ids);
        daemon.clearReceived();
        return *svc;
    }

    // LOP get commands recorded so far: (object, node, sub-object).
    std::vector<std::tuple<uint16_t, uint8_t, uint8_t>> gets() {
        std::vector<std::tuple<uint16_t, uint8_t, uint8_t>> out;
        for (const HalSim::SimLopDatagram& d : daemon.received()) {
            const LopBytes& b = d.bytes;
            // Only datagrams of at least 18 bytes with byte 2 equal to 1 count. The object id is
            // little-endian in bytes 9 and 10, the sub-object is byte 11 and the node is byte 12.
            // So bytes 0x23, 0x00, 1, 0xFF there give (35, 0xFF, 1).
            if (b.size() >= 18 && b[2] == 1) {
                out.emplace_back(static_cast<uint16_t>(b[9] | (b[10] << 8)), b[12], b[11]);
            }
        }
        return out;
    }

    std::size_t count(Hal::LogLevel level, const std::string& part) const {
        std::size_t n = 0;
        for (const auto& l : log.all()) {
            // Each matching line adds 1 through the bool. An empty `part` matches every line at
            // that level.
            n += l.level == level && l.text.find(part) != std::string::npos;
        }
        return n;
    }

    HalTest::LogLines log;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::SaskelSeepromDev> seeprom;
    // Owned service made by makeSvc; reset first in TearDown because it refers to both devices.
    std::unique_ptr<OpenSvc> svc;
};

}  // namespace LopSensTest

#endif
