/*
 * Keeps the platform identity and one instance of each service for the process. readSystemId
 * parses /PLATFORM once and caches the result in the static strings and numbers, and the factory
 * is chosen by the platform id followed by "Host". Services are made either all together by
 * initAll or one at a time on first access through getsvc, always by the current factory.
 * resetForTest drops everything so that the file is read again.
 */
#include "core/HalSvcs.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "base/HalRoot.h"
#include "core/HalSvcsErr.h"
#include "core/LogDev.h"
#include "core/SvcFtry.h"
#include "pfm/DtctK55.h"
#include "pfm/KeyValTokens.h"
#include "pfm/PfmDtctTbl.h"
#include "pfm/ProbeBitsTbl.h"
#include "pfm/SysIdTypeTbl.h"
#include "svc/annun/AnnunSvc.h"
#include "svc/con/ConSvc.h"
#include "svc/loader/LoaderSvc.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/pci/PciSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/sfp/SfpSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sys/SysSvc.h"
#include "svc/watchdog/WatchdogSvc.h"
#include "svc/zivo/ZivoSvc.h"

// Static objects of this unit are destroyed in the reverse order of their
// definitions: the factory first, then the services from store back to SFP,
// then the identity strings. Service destructors therefore never need the
// factory.
std::string HalSvcs::pfmId;
std::string HalSvcs::sysId;
std::string HalSvcs::hostId;
std::string HalSvcs::productStr;
uint32_t HalSvcs::sysType = 0;
uint32_t HalSvcs::sysFam = 0;
uint32_t HalSvcs::probeBits = 0;

namespace {

std::unique_ptr<Hal::SfpSvc> sfpSvc;
std::unique_ptr<Hal::ZivoSvc> zivoSvc;
std::unique_ptr<Hal::ConSvc> conSvc;
std::unique_ptr<Hal::SensorSvc> sensSvc;
std::unique_ptr<Hal::SysSvc> sysSvc;
std::unique_ptr<Hal::WatchdogSvc> watchdogSvc;
std::unique_ptr<Hal::SwSvc> swSvc;
std::unique_ptr<Hal::PciSvc> pciSvc;
std::unique_ptr<Hal::MgmtIfSvc> mgmtifSvc;
std::unique_ptr<Hal::PlatformSvc> platformSvc;
std::unique_ptr<Hal::PlatformAttrSvc> platformAttrSvc;
std::unique_ptr<Hal::AnnunSvc> annunSvc;
std::unique_ptr<Hal::LoaderSvc> loaderSvc;
std::unique_ptr<Hal::StoreSvc> storeSvc;

// Set only by initAll after all services exist. getsvc never sets it, so initAll after single
// accesses still runs, makes a new factory and replaces the services made before.
bool initted = false;

// Owning assignment that keeps an object assigned to itself alive.
template <class T>
void assignOwned(std::unique_ptr<T>& slot, T* obj) {
    if (slot.get() != obj) {
        slot.reset(obj);
    }
}

Hal::SvcFtry* createFtry(std::string const& key) {
    return Hal::createSvcFtry(key);
}

}  // namespace

std::unique_ptr<Hal::SvcFtry> ftry;

// Creates one service of kind S through the current factory and keeps it,
// destroying a different one held before.
template <class S>
void initSvc(std::unique_ptr<S>& svc, std::unique_ptr<Hal::SvcFtry>& fty) {
    // The overload is picked by the Type2Type tag. A throw leaves svc as it was.
    S* created = fty->DoCreate(Hal::Type2Type<S>());
    if (created == nullptr) {
        // A factory must hand out a null service for a kind it lacks; a null
        // pointer would only crash a later caller.
        throw std::logic_error("HalSvcs: service factory created no service");
    }
    assignOwned(svc, created);
}

// The service of kind S, creating the factory and the service when missing.
template <class S>
S& getsvc(std::unique_ptr<S>& svc, bool detect) {
    // detect matters only when neither the factory nor the identity exists yet, because
    // readSystemId returns the cached id otherwise.
    if (svc) {
        return *svc;
    }
    if (!ftry) {
        // A platform value ABC with no detection gives the key "ABCHost".
        std::string key = HalSvcs::readSystemId(detect) + "Host";
        assignOwned(ftry, createFtry(key));
    }
    initSvc(svc, ftry);
    return *svc;
}

void HalSvcs::initAll() {
    if (initted) {
        return;
    }
    // A failure to read the identity throws before any factory or service is made.
    initAll(readSystemId(true) + "Host");
}

// With an explicit key, the identity is not read here. If a service creation throws, initted stays
// false, and a retry replaces the factory and the services made so far.
void HalSvcs::initAll(std::string const& key) {
    if (initted) {
        return;
    }
    assignOwned(ftry, createFtry(key));
    initSvc(sfpSvc, ftry);
    initSvc(zivoSvc, ftry);
    initSvc(conSvc, ftry);
    initSvc(sensSvc, ftry);
    initSvc(sysSvc, ftry);
    initSvc(watchdogSvc, ftry);
    initSvc(swSvc, ftry);
    initSvc(pciSvc, ftry);
    initSvc(mgmtifSvc, ftry);
    initSvc(platformSvc, ftry);
    initSvc(platformAttrSvc, ftry);
    initSvc(loaderSvc, ftry);
    initSvc(storeSvc, ftry);
    initSvc(annunSvc, ftry);
    initted = true;
}

bool HalSvcs::isInitted() {
    return initted;
}

std::string HalSvcs::readSystemId(bool detect) {
    // An empty result is not cached, so such a platform is read again on every call.
    if (!pfmId.empty()) {
        return pfmId;
    }

    // A file that cannot be opened reads as an empty one.
    std::map<std::string, std::string> keys;
    std::ifstream in(Hal::rootedPath("/PLATFORM"));
    if (in) {
        Hal::readKeyValTokens(in, keys);
    }

    auto platform = keys.find("platform");
    // Each of the three required keys has its own error; systype is required only for K55.
    if (platform == keys.end()) {
        throw Hal::HalSvcsSysIdNotFoundErr();
    }
    {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_INFO, __FILE__, __LINE__, true)
            << "Found platform '" << platform->second << "' in /PLATFORM" << std::endl;
    }
    auto host = keys.find("host");
    if (host == keys.end()) {
        throw Hal::HalSvcsHostIdNotFoundErr();
    }
    auto family = keys.find("family");
    if (family == keys.end()) {
        throw Hal::HalSvcsFamilyNotFoundErr();
    }
    uint32_t fam = 0;
    Hal::parseHex32(family->second, fam);

    std::string pfm;
    std::string sys;
    // Detection is consulted only when asked for, and K55 is tested first, so a K55 entry in that
    // table is never used.
    Hal::PfmDtctEnt const* dtct = detect ? Hal::findPfmDtct(platform->second) : nullptr;
    if (platform->second == "K55") {
        auto systype = keys.find("systype");
        if (systype == keys.end()) {
            throw Hal::HalSvcsSysTypeNotFoundErr();
        }
        pfm = dtctK55(host->second, systype->second);
        sys = pfm;
    } else if (dtct != nullptr) {
        pfm = Hal::runPfmDtct(*dtct);
        // A detection entry marked sysIdIsFamily keeps the platform name as sysId, while pfmId
        // takes the detected value.
        sys = dtct->sysIdIsFamily ? platform->second : pfm;
    } else {
        pfm = platform->second;
        sys = pfm;
    }
    // Nothing is stored until all lookups succeed, so after a throw the next call starts over.
    pfmId = pfm;
    sysId = sys;

    sysType = mapSysIdType(pfmId, productStr);
    hostId = host->second;
    sysFam = fam;
    // Example: family 0x100 and type 0x2 give 0x102 before lookupProbeBits is called with it.
    probeBits = sysFam | sysType;
    lookupProbeBits(sysType, probeBits);

    Hal::LogDev::Ostream os;
    os(Hal::LOG_LVL_INFO, __FILE__, __LINE__, true)
        << "systype      = 0x" << std::hex << sysType << std::endl;
    os(Hal::LOG_LVL_INFO, __FILE__, __LINE__, true) << "family       = 0x" << std::hex << sysFam << std::endl;
    os(Hal::LOG_LVL_INFO, __FILE__, __LINE__, true)
        << "probeBits    = 0x" << std::hex << probeBits << std::endl;
    os(Hal::LOG_LVL_INFO, __FILE__, __LINE__, true) << "platform     = " << pfmId << std::endl;
    os(Hal::LOG_LVL_INFO, __FILE__, __LINE__, true) << "host         = " << hostId << std::endl;
    return pfmId;
}

Hal::SfpSvc& HalSvcs::sfpsvc() {
    return getsvc(sfpSvc, true);
}
Hal::ZivoSvc& HalSvcs::zivosvc() {
    return getsvc(zivoSvc, true);
}
Hal::ConSvc& HalSvcs::consvc() {
    return getsvc(conSvc, true);
}
Hal::SensorSvc& HalSvcs::senssvc() {
    return getsvc(sensSvc, true);
}
Hal::SysSvc& HalSvcs::syssvc() {
    return getsvc(sysSvc, true);
}
// Only this accessor lets the caller skip detection; every other one passes true.
Hal::WatchdogSvc& HalSvcs::watchdogsvc(bool detect) {
    return getsvc(watchdogSvc, detect);
}
Hal::SwSvc& HalSvcs::swsvc() {
    return getsvc(swSvc, true);
}
Hal::PciSvc& HalSvcs::pcisvc() {
    return getsvc(pciSvc, true);
}
Hal::MgmtIfSvc& HalSvcs::mgmtifsvc() {
    return getsvc(mgmtifSvc, true);
}
Hal::PlatformSvc& HalSvcs::platformsvc() {
    return getsvc(platformSvc, true);
}
Hal::PlatformAttrSvc& HalSvcs::platformattrsvc() {
    return getsvc(platformAttrSvc, true);
}
Hal::LoaderSvc& HalSvcs::loadersvc() {
    return getsvc(loaderSvc, true);
}
Hal::StoreSvc& HalSvcs::storesvc() {
    return getsvc(storeSvc, true);
}
Hal::AnnunSvc& HalSvcs::annunsvc() {
    return getsvc(annunSvc, true);
}

// initted and the identity are cleared too, so the next access or initAll reads /PLATFORM again
// and builds a new factory.
void HalSvcs::resetForTest() {
    ftry.reset();
    storeSvc.reset();
    loaderSvc.reset();
    annunSvc.reset();
    platformAttrSvc.reset();
    platformSvc.reset();
    mgmtifSvc.reset();
    pciSvc.reset();
    swSvc.reset();
    watchdogSvc.reset();
    sysSvc.reset();
    sensSvc.reset();
    conSvc.reset();
    zivoSvc.reset();
    sfpSvc.reset();
    initted = false;
    pfmId.clear();
    sysId.clear();
    hostId.clear();
    productStr.clear();
    sysType = 0;
    sysFam = 0;
    probeBits = 0;
}
