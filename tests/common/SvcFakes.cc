/*
 * Provides a test service factory and the fake services it hands out. FakeFtry is registered under
 * two keys while the program loads, and each DoCreate logs its kind in the shared config(). It
 * then returns either the test's own creator's service, a fake, or a null service, as config()
 * says at that moment. Fakes answer from their public members after checking the fault switch for
 * the operation's name, and some log the settings they are given into settingCalls(). Tests call
 * initFakes (resetAll, set `fakes`, then HalSvcs::initAll with kTestKey) and reach the live fakes
 * through the fakeX accessors, which cast the registry's services.
 */
#include "SvcFakes.h"

#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "core/HalSvcs.h"
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "pfm/PfmDtctTbl.h"

namespace HalTest {

char const kTestKey[] = "RegTestHost";

namespace {

Hal::SvcFtry* createFakeFtry() {
    return new FakeFtry;
}

// Set while the program loads; && skips the second registration when the first fails, and
// FakeFtry's constructor refuses to run unless both succeeded.
bool const registered =
    Hal::registerSvcFtry(kTestKey, &createFakeFtry) && Hal::registerSvcFtry("TESTHost", &createFakeFtry);

// Keeps the caller's entries and adds copies after them, so a caller's list passed twice holds the
// members twice.
template <class T>
void append(std::vector<T>& out, std::vector<T> const& from) {
    out.insert(out.end(), from.begin(), from.end());
}

// The objects of `from` that `keep` accepts, appended to `out`.
template <class T, class Keep>
void appendIf(std::vector<T>& out, std::vector<T> const& from, Keep keep) {
    for (T const& t : from) {
        if (keep(t)) {
            out.push_back(t);
        }
    }
}

// A reference dynamic_cast throws std::bad_cast rather than giving null, so an accessor fails
// loudly when the registry holds a null or test-supplied service.
template <class Fake, class Svc>
Fake& live(Svc& svc) {
    return dynamic_cast<Fake&>(svc);
}

}  // namespace

// A function-local static is built on first use and shared by the factory and the tests; only
// resetAll returns it to defaults.
FakeConfig& config() {
    static FakeConfig cfg;
    return cfg;
}

// --- FakePlatformSvc -------------------------------------------------------

uint16_t FakePlatformSvc::getChassisSlotId() {
    // The fault switch is checked under the operation's own name before the member is read, so a
    // set fault takes effect before any value is returned.
    faults.hit("getChassisSlotId");
    return slot;
}
uint16_t FakePlatformSvc::getChassisPrimary() {
    faults.hit("getChassisPrimary");
    return primary;
}
uint16_t FakePlatformSvc::getChassisTotalSlots() {
    faults.hit("getChassisTotalSlots");
    return totalSlots;
}
bool FakePlatformSvc::isChassisController() {
    faults.hit("isChassisController");
    return controller;
}
void FakePlatformSvc::setChassisController(bool isController) {
    faults.hit("setChassisController");
    controller = isController;
    // std::to_string of a bool gives its integer, so the record reads "setChassisController 1" or
    // "setChassisController 0".
    settingCalls().push_back("setChassisController " + std::to_string(isController));
}
void FakePlatformSvc::setChassisPrimary(uint16_t slot) {
    faults.hit("setChassisPrimary");
    primary = slot;
    settingCalls().push_back("setChassisPrimary " + std::to_string(slot));
}
void FakeSensSvc::setFanSpeedCtrl(bool automatic) {
    // Only records the call; this setter has no fault switch.
    settingCalls().push_back("setFanSpeedCtrl " + std::to_string(automatic));
}
void FakePlatformSvc::getSlotStatus(std::vector<SlotStatus>& out) {
    faults.hit("getSlotStatus");
    append(out, slotStatus);
}
void FakePlatformSvc::getChassisCpldInfo(Hal::ChassisCpldInfo& out) {
    faults.hit("getChassisCpldInfo");
    out = chassisCpld;
}
void FakePlatformSvc::getTKVCpldInfo(Hal::TKVCpldInfo& out) {
    faults.hit("getTKVCpldInfo");
    out = tkvCpld;
}
void FakePlatformSvc::getLopCpldInfo(std::vector<Hal::LopCpldStat>& out) {
    faults.hit("getLopCpldInfo");
    append(out, lopCpld);
}
int FakePlatformSvc::getCpuDies(std::map<int, Hal::CpuDie>& out) {
    faults.hit("getCpuDies");
    // map::insert does not overwrite, so a die number the caller already holds keeps the caller's
    // entry, and the count includes the caller's entries: with out holding {0} and dies {0, 1},
    // the answer is 2.
    out.insert(dies.begin(), dies.end());
    return static_cast<int>(out.size());
}

void FakePlatformSvc::assignIfcMac(Hal::Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& adminIfName,
                                   std::vector<uint8_t>& mac) {
    faults.hit("assignIfcMac");
    // A MAC preset for the interface's name wins; any other interface falls through to the base
    // PlatformSvc rule with the same arguments.
    auto it = ifcMacs.find(ifc.name);
    if (it != ifcMacs.end()) {
        mac = it->second;
        return;
    }
    PlatformSvc::assignIfcMac(ifc, slot, logicPort, adminIfName, mac);
}
void FakePlatformSvc::getMainboardId(std::string& out) {
    faults.hit("getMainboardId");
    out = mainboardId;
}
void FakePlatformSvc::getChassisId(std::string& out) {
    faults.hit("getChassisId");
    out = chassisId;
}
void FakePlatformSvc::getBiosRev(std::string& out) {
    faults.hit("getBiosRev");
    out = biosRev;
}
uint16_t FakePlatformSvc::getTrqModId() {
    faults.hit("getTrqModId");
    return trqModId;
}
uint16_t FakePlatformSvc::getTrqEgressModId() {
    faults.hit("getTrqEgressModId");
    return trqEgressModId;
}
uint16_t FakePlatformSvc::getVirtualId() {
    faults.hit("getVirtualId");
    return virtualId;
}
uint16_t FakePlatformSvc::getBasePmxPU() {
    faults.hit("getBasePmxPU");
    return basePmxPU;
}
void FakePlatformSvc::getHwVerInfo(std::vector<Hal::HwVerInfo::Device>& out) {
    faults.hit("getHwVerInfo");
    append(out, hwVer);
}
bool FakePlatformSvc::getHypervisorAdminNetwork(HypervisorAdminNetwork& out) {
    faults.hit("getHypervisorAdminNetwork");
    // `out` is left untouched when no network is set.
    if (!adminNetwork) {
        return false;
    }
    out = *adminNetwork;
    return true;
}

// --- FakeAttrSvc -----------------------------------------------------------

std::map<std::string, std::string>& FakeAttrSvc::attrList() {
    faults.hit("attrList");
    // Returns the member itself, so a caller that edits the map edits the fake's attributes.
    return attrs;
}

// --- FakeSensSvc -----------------------------------------------------------

void FakeSensSvc::getChassisFan(std::vector<FanStatus>& out) {
    faults.hit("getChassisFan");
    append(out, fans);
}
void FakeSensSvc::getCpuInfo(std::vector<CpuStatus>& out) {
    faults.hit("getCpuInfo");
    append(out, cpus);
}
void FakeSensSvc::getChassisTemp(std::vector<TempStatus>& out) {
    faults.hit("getChassisTemp");
    append(out, temps);
}
void FakeSensSvc::getChassisPwr(std::vector<PwrStatus>& out) {
    faults.hit("getChassisPwr");
    append(out, pwrs);
}
void FakeSensSvc::getMegaUdpValues(MegaUdpValues* out) {
    faults.hit("getMegaUdpValues");
    *out = mega;
}
int FakeSensSvc::idxOffset() const {
    return offset;
}
void FakeSensSvc::getSensorData(SensorDataCollection& out, bool localOnly) {
    faults.hit("getSensorData");
    // A generic lambda lets one filter serve all four record types. strnlen bounded by the array's
    // size also reads a key that fills the array with no terminator. With localOnly false every
    // record is kept.
    auto local = [&](auto const& rec) {
        return !localOnly || remoteKeys.count(std::string(rec.key, strnlen(rec.key, sizeof rec.key))) == 0;
    };
    appendIf(out.infos, sensorData.infos, local);
    appendIf(out.limits, sensorData.limits, local);
    appendIf(out.statuses, sensorData.statuses, local);
    appendIf(out.measurements, sensorData.measurements, local);
}

// --- FakeSwSvc -------------------------------------------------------------

const std::map<Hal::SwitchName, Hal::Switch>& FakeSwSvc::swmap() const {
    // These const methods can call hit because `faults` is declared mutable.
    faults.hit("swmap");
    return switches;
}
const std::map<std::string, Hal::SwEdge>& FakeSwSvc::swedges() const {
    faults.hit("swedges");
    return edges;
}
const std::map<std::string, Hal::PciDevInfo>& FakeSwSvc::pci() const {
    faults.hit("pci");
    return pcis;
}
const std::map<std::string, Hal::VTrunk>& FakeSwSvc::vtrunkmap() const {
    faults.hit("vtrunkmap");
    return vtrunks;
}
const std::map<std::string, Hal::IfBundle>& FakeSwSvc::ifbundlemap() const {
    faults.hit("ifbundlemap");
    return ifbundles;
}

// --- FakePciSvc ------------------------------------------------------------

const std::map<std::string, Hal::PciDevInfo>& FakePciSvc::pci() const {
    faults.hit("pci");
    return devices;
}

const Hal::PciValidator& FakePciSvc::validator() const {
    faults.hit("validator");
    // The validator holds a reference back to this service, so it sees `devices` and `absent` as
    // they are when it is called, not as they were when it was handed out.
    return m_validator;
}

bool FakePciSvc::Validator::operator()(const Hal::PciDevInfo& dev) const {
    // Scans in name order and stops at the first device whose six fields all match. If two names
    // share a location and identity, only the first decides, and a record matching no device
    // counts as not present.
    for (const auto& d : m_svc.devices) {
        const Hal::PciDevInfo& e = d.second;
        if (e.bus == dev.bus && e.slot == dev.slot && e.func == dev.func && e.vendor == dev.vendor &&
            e.devid == dev.devid && e.devindex == dev.devindex) {
            return m_svc.absent.count(d.first) == 0;
        }
    }
    return false;
}

// --- FakeStoreSvc ----------------------------------------------------------

void FakeStoreSvc::updateDiskInfo() {
    // Only the fault switch; there is no disk state to refresh.
    faults.hit("updateDiskInfo");
}
void FakeStoreSvc::addPhysicalDisk(const char* name, const char* serial) {
    faults.hit("addPhysicalDisk");
    // Null pointers become empty strings; repeated adds of a name stay in the list as separate
    // entries.
    disks.push_back({name != nullptr ? name : "", serial != nullptr ? serial : ""});
}
void FakeStoreSvc::delPhysicalDisk(const char* name, const char* serial) {
    // Logged in `deleted` before filtering and without a fault switch. With disks {sda,A},
    // {sda,B}, {sdb,A}, deleting (sda, "") leaves {sdb,A}, while (sda, "A") leaves {sda,B} and
    // {sdb,A}.
    Disk gone{name != nullptr ? name : "", serial != nullptr ? serial : ""};
    deleted.push_back(gone);
    std::vector<Disk> kept;
    appendIf(kept, disks, [&](Disk const& d) {
        return d.name != gone.name || (!gone.serial.empty() && d.serial != gone.serial);
    });
    disks = kept;
}
void FakeStoreSvc::findPhysicalDisk(const char* name, std::string& serial) {
    faults.hit("findPhysicalDisk");
    // Cleared first, so a null or unknown name yields an empty serial. The scan runs to the end,
    // so the last entry of a name wins.
    serial.clear();
    for (Disk const& d : disks) {
        if (name != nullptr && d.name == name) {
            serial = d.serial;
        }
    }
}
bool FakeStoreSvc::getDiskShelf(const char* serial, Hal::DiskInfo::Shelf& record) {
    faults.hit("getDiskShelf");
    // The first shelf with that serial is copied; on a miss, `record` is left as it was.
    for (Hal::DiskInfo::Shelf const& s : shelves) {
        if (serial != nullptr && s.serial == serial) {
            record = s;
            return true;
        }
    }
    return false;
}
uint64_t FakeStoreSvc::diskRemainingLife(uint64_t /*powerOnHours*/, uint8_t /*wearIndicator*/) {
    // The arguments are ignored; the default of all ones stands until a test sets a value.
    return remainingLife;
}
ssize_t FakeStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    faults.hit("readSysInfo");
    if (!hasSysInfo) {
        return NullStoreSvc::readSysInfo(info);
    }
    // The whole record is always copied, but the answer is `sysInfoSize`, which a test can set
    // apart from the bytes written.
    std::memcpy(&info, &sysInfo, sizeof info);
    return sysInfoSize;
}
void FakeStoreSvc::xlateMarketingName(char* name) {
    faults.hit("xlateMarketingName");
    NullStoreSvc::xlateMarketingName(name);
}

// --- FakeZivoSvc, FakeSfpSvc, FakeLoaderSvc ----------------------------------

void FakeZivoSvc::getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width,
                               uint8_t& banks, uint8_t& density) {
    faults.hit("getSdramData");
    if (!present) {
        NullZivoSvc::getSdramData(rowBits, colBits, ranks, width, banks, density);
        return;
    }
    // `sdram` holds the values in parameter order: row bits, column bits, ranks, width, banks,
    // density.
    rowBits = sdram[0];
    colBits = sdram[1];
    ranks = sdram[2];
    width = sdram[3];
    banks = sdram[4];
    density = sdram[5];
}
const char* FakeZivoSvc::getVersion() const {
    faults.hit("getVersion");
    if (!present) {
        return NullZivoSvc::getVersion();
    }
    // The pointer aims into `version`, so it stays valid only while that string is unchanged.
    return version ? version->c_str() : nullptr;
}
uint32_t FakeSfpSvc::modDetect() {
    faults.hit("modDetect");
    if (!present) {
        return NullSfpSvc::modDetect();
    }
    return modules;
}
void FakeLoaderSvc::getHwVerInfo(std::vector<Hal::HwVerInfo::Device>& out) {
    faults.hit("getHwVerInfo");
    append(out, hwVer);
}

// --- FakeFtry --------------------------------------------------------------

FakeFtry::FakeFtry() {
    if (!registered) {
        throw std::logic_error("test factory keys were already taken");
    }
    // factoriesMade counts every construction and factoriesLive those not yet destroyed, so tests
    // can check that the registry releases its factory.
    ++config().factoriesMade;
    ++config().factoriesLive;
}

FakeFtry::~FakeFtry() {
    --config().factoriesLive;
}

void FakeFtry::record(char const* kind) {
    // The throw comes before the push, so a failed kind is never listed in `created`.
    if (config().failKind == kind) {
        throw std::runtime_error(std::string("cannot create ") + kind);
    }
    config().created.push_back(kind);
}

Hal::SfpSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SfpSvc>) {
    record("sfp");
    // The casts give the two arms of ?: a common pointer type, because neither class derives from
    // the other. FakeSysSvc and FakeAnnunSvc derive from their null services, so they need no
    // cast.
    return config().fakes ? static_cast<Hal::SfpSvc*>(new FakeSfpSvc) : new Hal::NullSfpSvc;
}
Hal::ZivoSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::ZivoSvc>) {
    record("zivo");
    return config().fakes ? static_cast<Hal::ZivoSvc*>(new FakeZivoSvc) : new Hal::NullZivoSvc;
}
Hal::MgmtIfSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) {
    record("mgmtif");
    // A test's own creator wins. Otherwise the management-interface service is the fake whatever
    // `fakes` says.
    if (config().mgmtif) {
        return config().mgmtif();
    }
    return new FakeMgmtIfSvc;
}
Hal::ConSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::ConSvc>) {
    record("con");
    // The console fake needs `fakes` and also that consoleIsNull is unset.
    if (config().fakes && !config().consoleIsNull) {
        return new FakeConSvc;
    }
    return new Hal::NullConSvc;
}
Hal::SensorSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SensorSvc>) {
    record("sensor");
    if (config().sensor) {
        return config().sensor();
    }
    return config().fakes ? static_cast<Hal::SensorSvc*>(new FakeSensSvc) : new Hal::NullSensSvc;
}
Hal::SysSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SysSvc>) {
    record("sys");
    return config().fakes ? new FakeSysSvc : new Hal::NullSysSvc;
}
Hal::WatchdogSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) {
    record("watchdog");
    // The watchdog has no fake, only the test's own or the null service.
    return config().watchdog ? config().watchdog() : new Hal::NullWatchdogSvc;
}
Hal::SwSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SwSvc>) {
    record("sw");
    if (config().sw) {
        return config().sw();
    }
    return config().fakes ? static_cast<Hal::SwSvc*>(new FakeSwSvc) : new Hal::NullSwSvc;
}
Hal::PciSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::PciSvc>) {
    record("pci");
    return config().fakes ? static_cast<Hal::PciSvc*>(new FakePciSvc) : new Hal::NullPciSvc;
}
Hal::PlatformSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::PlatformSvc>) {
    record("platform");
    // The platform is the fake unless platformIsNull is set; `fakes` plays no part here.
    if (config().platformIsNull) {
        return new Hal::NullPlatformSvc;
    }
    return new FakePlatformSvc;
}
Hal::AnnunSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::AnnunSvc>) {
    record("annun");
    return config().fakes ? new FakeAnnunSvc : new Hal::NullAnnunSvc;
}
Hal::LoaderSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::LoaderSvc>) {
    record("loader");
    return config().fakes ? static_cast<Hal::LoaderSvc*>(new FakeLoaderSvc) : new Hal::NullLoaderSvc;
}
Hal::PlatformAttrSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) {
    record("attrs");
    if (config().attrs) {
        return config().attrs();
    }
    return config().fakes ? static_cast<Hal::PlatformAttrSvc*>(new FakeAttrSvc)
                          : new Hal::NullPlatformAttrSvc;
}
Hal::StoreSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::StoreSvc>) {
    record("store");
    if (config().store) {
        return config().store();
    }
    return config().fakes ? static_cast<Hal::StoreSvc*>(new FakeStoreSvc) : new Hal::NullStoreSvc;
}

void resetAll() {
    // Clears the shared configuration, the settings log and the detector hook as well as the
    // registry, since all of them outlive a single test as statics.
    HalSvcs::resetForTest();
    config().reset();
    settingCalls().clear();
    Hal::setPfmDetectorForTest(nullptr);
}

void initFakes() {
    resetAll();
    // Set before initAll because each DoCreate reads config() when it runs; setting it afterwards
    // would leave null services already created.
    config().fakes = true;
    HalSvcs::initAll(kTestKey);
}

FakePlatformSvc& fakePlatform() {
    // Throws std::bad_cast when platformIsNull put the null platform service in the registry.
    return live<FakePlatformSvc>(HalSvcs::platformsvc());
}
FakeAttrSvc& fakeAttrs() {
    return live<FakeAttrSvc>(HalSvcs::platformattrsvc());
}
FakeSensSvc& fakeSensors() {
    return live<FakeSensSvc>(HalSvcs::senssvc());
}
FakeSwSvc& fakeSwitch() {
    return live<FakeSwSvc>(HalSvcs::swsvc());
}
FakePciSvc& fakePci() {
    return live<FakePciSvc>(HalSvcs::pcisvc());
}

FakeMgmtIfSvc& fakeMgmtIf() {
    return live<FakeMgmtIfSvc>(HalSvcs::mgmtifsvc());
}
FakeConSvc& fakeConsole() {
    return live<FakeConSvc>(HalSvcs::consvc());
}
std::vector<std::string>& settingCalls() {
    // Shared by the system, sensor, annunciator and platform fakes, and kept across tests until
    // resetAll clears it.
    static std::vector<std::string> calls;
    return calls;
}
FakeStoreSvc& fakeStore() {
    return live<FakeStoreSvc>(HalSvcs::storesvc());
}
FakeZivoSvc& fakeZivo() {
    return live<FakeZivoSvc>(HalSvcs::zivosvc());
}
FakeSfpSvc& fakeSfp() {
    return live<FakeSfpSvc>(HalSvcs::sfpsvc());
}
FakeLoaderSvc& fakeLoader() {
    return live<FakeLoaderSvc>(HalSvcs::loadersvc());
}

}  // namespace HalTest
