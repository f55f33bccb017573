#ifndef HAL_TESTS_SVCFAKES_H
#define HAL_TESTS_SVCFAKES_H

// The test factory and the fake services it hands out (library hal_svcfakes).
//
// The factory is registered under kTestKey ("RegTestHost") and "TESTHost"
// (the "TEST" platform). It creates null services except where the
// configuration says otherwise; with `fakes` set it hands out the fakes of
// this file for the platform, attribute, sensor, switch, PCI, store,
// management-interface, console, system, annunciator, packet-ASIC, module and
// loader services (the last three absent, as their null services, until a
// test says otherwise). Each fake answers from its public members
// and has fault switches (SvcFaults.h); a test reaches the live fakes
// through the registry:
//
//   HalTest::initFakes();                      // registry of fakes, all created
//   HalTest::fakePlatform().slot = 3;
//   HalTest::fakeAttrs().attrs["hasLop"] = "true";
//   HalTest::fakePlatform().faults.set("getLopCpldInfo", HalTest::Fault::stdError, "bus");

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FakeMgmtIfSvc.h"
#include "SvcFaults.h"
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullZivoSvc.h"
#include "core/SvcFtry.h"
#include "dev/i2c/TKVCpldInfo.h"
#include "dev/lop/LopCpldStat.h"
#include "dev/pci/CpuDie.h"
#include "svc/pci/PciSvc.h"
#include "svc/platform/ChassisCpldInfo.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/sw/SwSvc.h"

namespace HalTest {

// What the factory hands out. Reset by resetAll.
struct FakeConfig {
    // Kinds in the order the factories were asked for them.
    std::vector<std::string> created;
    int factoriesMade = 0;
    int factoriesLive = 0;
    // A kind whose creation throws std::runtime_error("cannot create <kind>").
    std::string failKind;
    // The fakes of this file for the sensor, switch, attribute and store
    // services (the platform and management-interface services are fakes
    // always).
    bool fakes = false;
    // The null platform service instead of the fake.
    bool platformIsNull = false;
    // The null console service instead of the fake (with `fakes`).
    bool consoleIsNull = false;
    // Services of the test's own; they win over the choices above.
    std::function<Hal::WatchdogSvc*()> watchdog;
    std::function<Hal::SwSvc*()> sw;
    std::function<Hal::PlatformAttrSvc*()> attrs;
    std::function<Hal::SensorSvc*()> sensor;
    std::function<Hal::MgmtIfSvc*()> mgmtif;
    std::function<Hal::StoreSvc*()> store;

    void reset() { *this = FakeConfig(); }
};
FakeConfig& config();

extern char const kTestKey[];

// The platform's identity in the chassis and its CPLDs. Fault switches by
// operation name.
class FakePlatformSvc : public Hal::PlatformSvc {
public:
    uint16_t slot = 0;     // getChassisSlotId
    uint16_t primary = 0;  // getChassisPrimary
    uint16_t totalSlots = 0;
    bool controller = false;  // isChassisController, setChassisController
    std::vector<SlotStatus> slotStatus;
    Hal::ChassisCpldInfo chassisCpld;
    Hal::TKVCpldInfo tkvCpld;
    std::vector<Hal::LopCpldStat> lopCpld;
    std::map<int, Hal::CpuDie> dies;
    FaultSwitches faults;

    uint16_t getChassisSlotId() override;
    uint16_t getChassisPrimary() override;
    uint16_t getChassisTotalSlots() override;
    bool isChassisController() override;
    void setChassisController(bool isController) override;
    // Records "setChassisPrimary N" and "setChassisController B" in
    // settingCalls() besides holding the values.
    void setChassisPrimary(uint16_t slot) override;
    void getSlotStatus(std::vector<SlotStatus>& out) override;
    void getChassisCpldInfo(Hal::ChassisCpldInfo& out) override;
    void getTKVCpldInfo(Hal::TKVCpldInfo& out) override;
    void getLopCpldInfo(std::vector<Hal::LopCpldStat>& out) override;
    int getCpuDies(std::map<int, Hal::CpuDie>& out) override;
    // The MAC pool and limits; the offsets as the MAC rules keep them.
    MacInfo macInfo;
    PlatformLimit limit;
    uint16_t initialMacOffset = 0;
    uint16_t macOffset = 0;
    // assignIfcMac gives these for the interfaces so named, else the base's
    // rule answers.
    std::map<std::string, std::vector<uint8_t>> ifcMacs;
    uint32_t trqAddr = 0;  // get8111Addr

    void getMacInfo(MacInfo& out) override {
        faults.hit("getMacInfo");
        out = macInfo;
    }
    void getPlatformLimit(PlatformLimit& out) override {
        faults.hit("getPlatformLimit");
        out = limit;
    }
    uint16_t initMacOffset() override { return initialMacOffset; }
    uint16_t currentMacOffset() override { return macOffset; }
    void currentMacOffset(uint16_t index) override { macOffset = index; }
    void assignIfcMac(Hal::Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& adminIfName,
                      std::vector<uint8_t>& mac) override;
    uint32_t get8111Addr() override {
        faults.hit("get8111Addr");
        return trqAddr;
    }

    // The identity and facts the publications read.
    std::string mainboardId;
    std::string chassisId;
    std::string biosRev;
    uint16_t trqModId = 0;
    uint16_t trqEgressModId = 0;
    uint16_t virtualId = 0;
    uint16_t basePmxPU = 0;
    std::vector<Hal::HwVerInfo::Device> hwVer;  // appended to the caller's
    // Absent: getHypervisorAdminNetwork answers false, as on a box that is no guest.
    std::optional<HypervisorAdminNetwork> adminNetwork;

    void getMainboardId(std::string& out) override;
    void getChassisId(std::string& out) override;
    void getBiosRev(std::string& out) override;
    uint16_t getTrqModId() override;
    uint16_t getTrqEgressModId() override;
    uint16_t getVirtualId() override;
    uint16_t getBasePmxPU() override;
    void getHwVerInfo(std::vector<Hal::HwVerInfo::Device>& out) override;
    bool getHypervisorAdminNetwork(HypervisorAdminNetwork& out) override;
};

// A platform's attributes: `attrs` as it stands. Fault switch "attrList".
class FakeAttrSvc : public Hal::PlatformAttrSvc {
public:
    std::map<std::string, std::string> attrs;
    FaultSwitches faults;

    std::map<std::string, std::string>& attrList() override;
};

// Sensors that report what the members hold (the lists are appended to the
// caller's). Fault switches by operation name.
class FakeSensSvc : public Hal::SensorSvc {
public:
    std::vector<FanStatus> fans;
    std::vector<CpuStatus> cpus;
    std::vector<TempStatus> temps;
    std::vector<PwrStatus> pwrs;
    MegaUdpValues mega = {};
    // Every sensor object; those whose key is in `remoteKeys` belong to
    // other blades and are left out when only local objects are asked for.
    SensorDataCollection sensorData;
    std::set<std::string> remoteKeys;
    int offset = 0;  // idxOffset
    FaultSwitches faults;

    void getChassisFan(std::vector<FanStatus>& out) override;
    void getCpuInfo(std::vector<CpuStatus>& out) override;
    void getChassisTemp(std::vector<TempStatus>& out) override;
    void getChassisPwr(std::vector<PwrStatus>& out) override;
    void getMegaUdpValues(MegaUdpValues* out) override;
    int idxOffset() const override;
    void getSensorData(SensorDataCollection& out, bool localOnly) override;
    void setFanSpeedCtrl(bool automatic) override;
};

// A switch model of the members. Fault switches "swmap", "swedges", "pci",
// "vtrunkmap", "ifbundlemap", "qbrxmap", "vlanInfos".
class FakeSwSvc : public Hal::SwSvc {
public:
    std::map<Hal::SwitchName, Hal::Switch> switches;
    std::map<std::string, Hal::SwEdge> edges;
    std::map<std::string, Hal::PciDevInfo> pcis;
    using SwSvc::ifbundles;
    using SwSvc::qbrxs;
    using SwSvc::vtrunks;
    // What vlanInfos reports: its status and VLANs (the caller's version
    // stays).
    NimboVlanInfos vlanInfo;
    // adjustModid gives modid + slot * modidPerSlot.
    uint16_t modidPerSlot = 0;
    mutable FaultSwitches faults;

    const std::map<std::string, Hal::QBRX>& qbrxmap() const override {
        faults.hit("qbrxmap");
        return qbrxs;
    }
    void vlanInfos(NimboVlanInfos& out, bool) override {
        faults.hit("vlanInfos");
        out.status = vlanInfo.status;
        out.vlans = vlanInfo.vlans;
    }
    uint16_t adjustModid(uint16_t slot, uint16_t modid) override {
        return static_cast<uint16_t>(modid + slot * modidPerSlot);
    }

    const std::map<Hal::SwitchName, Hal::Switch>& swmap() const override;
    const std::map<std::string, Hal::SwEdge>& swedges() const override;
    const std::map<std::string, Hal::PciDevInfo>& pci() const override;
    const std::map<std::string, Hal::VTrunk>& vtrunkmap() const override;
    const std::map<std::string, Hal::IfBundle>& ifbundlemap() const override;
};

// Expected PCI devices of the members; a device is present unless its name
// is in `absent` (the validator sees only the record: it finds the first
// device of the same location and identity in `devices`). Fault switches "pci", "validator".
class FakePciSvc : public Hal::PciSvc {
public:
    std::map<std::string, Hal::PciDevInfo> devices;
    std::set<std::string> absent;
    mutable FaultSwitches faults;

    const std::map<std::string, Hal::PciDevInfo>& pci() const override;
    const Hal::PciValidator& validator() const override;

private:
    class Validator : public Hal::PciValidator {
    public:
        explicit Validator(const FakePciSvc& svc) : m_svc(svc) {}
        bool operator()(const Hal::PciDevInfo& dev) const override;

    private:
        const FakePciSvc& m_svc;
    };
    Validator m_validator{*this};
};

// The null store, but keeping the disks it is told of, and a
// system-information record once one is set. Fault switches
// "updateDiskInfo", "addPhysicalDisk", "findPhysicalDisk", "getDiskShelf",
// "readSysInfo", "xlateMarketingName".
class FakeStoreSvc : public Hal::NullStoreSvc {
public:
    struct Disk {
        std::string name;
        std::string serial;
        bool operator==(Disk const& o) const { return name == o.name && serial == o.serial; }
    };
    std::vector<Disk> disks;    // as addPhysicalDisk got them; the last of a name counts
    std::vector<Disk> deleted;  // what delPhysicalDisk was asked, in order
    // What getDiskShelf finds by serial number, and diskRemainingLife's answer.
    std::vector<Hal::DiskInfo::Shelf> shelves;
    uint64_t remainingLife = ~uint64_t(0);
    // readSysInfo copies the record and answers `sysInfoSize` once
    // `hasSysInfo` is set; before, it refuses as the null store does.
    bool hasSysInfo = false;
    _appliance_sysinfo_t sysInfo{};
    ssize_t sysInfoSize = sizeof(_appliance_sysinfo_t);
    FaultSwitches faults;

    void updateDiskInfo() override;
    void addPhysicalDisk(const char* name, const char* serial) override;
    // Drops the entries of `name` that name `serial` (all of them for an
    // empty one), as the disk-tracking stores do.
    void delPhysicalDisk(const char* name, const char* serial) override;
    void findPhysicalDisk(const char* name, std::string& serial) override;
    bool getDiskShelf(const char* serial, Hal::DiskInfo::Shelf& record) override;
    uint64_t diskRemainingLife(uint64_t powerOnHours, uint8_t wearIndicator) override;
    ssize_t readSysInfo(_appliance_sysinfo_t& info) override;
    // The store's own translation, after the fault switch.
    void xlateMarketingName(char* name) override;
    // The warning margins set, as text ("space 80", "mwi 7").
    std::vector<std::string> margins;
    void setSsdMwiMargin(uint8_t percent) override { margins.push_back("mwi " + std::to_string(percent)); }
    void setSsdSpaceMargin(uint8_t percent) override {
        margins.push_back("space " + std::to_string(percent));
    }
};

// The settings asked of the system, sensor and annunciator services, as
// text in order ("setQuietBoot 0", "setNetBoot 1", "lcdSetUserDisabled 1"),
// shared by the three fakes below.
std::vector<std::string>& settingCalls();

class FakeSysSvc : public Hal::NullSysSvc {
public:
    void setNetBoot(bool on) override { settingCalls().push_back("setNetBoot " + std::to_string(on)); }
    void setQuietBoot(bool on) override { settingCalls().push_back("setQuietBoot " + std::to_string(on)); }
};

class FakeAnnunSvc : public Hal::NullAnnunSvc {
public:
    void lcdSetUserDisabled(bool disabled) override {
        settingCalls().push_back("lcdSetUserDisabled " + std::to_string(disabled));
    }
};

// A console at `baud`; setBaud records its codes. Fault switches "setBaud",
// "getBaud".
class FakeConSvc : public Hal::NullConSvc {
public:
    Hal::BAUD baud = Hal::BAUD(0);
    std::vector<int> sets;
    FaultSwitches faults;
    void setBaud(Hal::BAUD b) override {
        faults.hit("setBaud");
        sets.push_back(static_cast<int>(b));
        baud = b;
    }
    Hal::BAUD getBaud() override {
        faults.hit("getBaud");
        return baud;
    }
    // The rates offered: the console service's own unless set. Fault
    // switch "getValidBaudRate".
    std::optional<std::vector<uint32_t>> rates;
    void getValidBaudRate(std::vector<uint32_t>& out) override {
        faults.hit("getValidBaudRate");
        if (rates) {
            out = *rates;
        } else {
            Hal::NullConSvc::getValidBaudRate(out);
        }
    }
};

// The packet ASIC, absent (as the null service) until `present` is set.
// Fault switches "getSdramData", "getVersion".
class FakeZivoSvc : public Hal::NullZivoSvc {
public:
    bool present = false;
    // Row bits, column bits, ranks, width, banks, density.
    uint8_t sdram[6] = {};
    std::optional<std::string> version;  // absent: getVersion gives null
    mutable FaultSwitches faults;

    void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width, uint8_t& banks,
                      uint8_t& density) override;
    const char* getVersion() const override;
};

// Pluggable modules, absent (as the null service) until `present` is set.
// Fault switch "modDetect".
class FakeSfpSvc : public Hal::NullSfpSvc {
public:
    bool present = false;
    uint32_t modules = 0;
    FaultSwitches faults;

    uint32_t modDetect() override;
};

// The null loader, with hardware-version records (appended to the
// caller's). Fault switch "getHwVerInfo".
class FakeLoaderSvc : public Hal::NullLoaderSvc {
public:
    std::vector<Hal::HwVerInfo::Device> hwVer;
    FaultSwitches faults;

    void getHwVerInfo(std::vector<Hal::HwVerInfo::Device>& out) override;
};

// Records every creation in config().created and hands out the services
// the configuration names.
class FakeFtry : public Hal::SvcFtry {
public:
    FakeFtry();
    ~FakeFtry() override;
    Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override;
    Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override;
    Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override;
    Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override;
    Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override;
    Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override;
    Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override;
    Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override;
    Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override;
    Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override;
    Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override;
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override;
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override;
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override;

private:
    void record(char const* kind);
};

// Puts the registry, the configuration and the detector hook back to a
// fresh process's state.
void resetAll();
// resetAll, then a registry whose services are the fakes, every one
// created through the test key.
void initFakes();

// The registry's live fakes (created on first use); std::bad_cast when the
// registry holds another service of that kind.
FakePlatformSvc& fakePlatform();
FakeAttrSvc& fakeAttrs();
FakeSensSvc& fakeSensors();
FakeSwSvc& fakeSwitch();
FakePciSvc& fakePci();
FakeMgmtIfSvc& fakeMgmtIf();
FakeStoreSvc& fakeStore();
FakeConSvc& fakeConsole();
FakeZivoSvc& fakeZivo();
FakeSfpSvc& fakeSfp();
FakeLoaderSvc& fakeLoader();

}  // namespace HalTest

#endif
