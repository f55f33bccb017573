#ifndef HAL_CORE_HALSVCS_H
#define HAL_CORE_HALSVCS_H

#include <cstdint>
#include <memory>
#include <string>

#include "core/NotInitialized.h"
#include "core/SvcFtry.h"

// The one place where the host and the library's C interfaces obtain the
// platform's services. It identifies the platform once per process, picks the
// factory registered under the platform identifier followed by "Host", and
// owns every service it creates for the life of the process.
//
// Nothing here is locked: the host identifies and creates the services before
// other threads use them.
class HalSvcs {
public:
    HalSvcs() = delete;

    // Identity, filled by readSystemId. pfmId empty means "not identified".
    static std::string pfmId;
    static std::string sysId;
    static std::string hostId;
    static std::string productStr;
    static uint32_t sysType;
    static uint32_t sysFam;
    static uint32_t probeBits;

    // Identifies the platform (with board detection) and creates every
    // service. Does nothing once the registry is initialised.
    static void initAll();
    // Creates every service with the factory registered under `key`; no
    // identification runs. Does nothing once the registry is initialised.
    static void initAll(std::string const& key);
    static bool isInitted();

    // Reads /PLATFORM on the first successful call of the process and returns
    // the platform identifier; `detect` false skips board detection.
    static std::string readSystemId(bool detect);

    // Each returns its service, creating it (and the factory, when there is
    // none yet) on first use. Only the watchdog accessor lets the caller skip
    // board detection.
    static Hal::SfpSvc& sfpsvc();
    static Hal::ZivoSvc& zivosvc();
    static Hal::ConSvc& consvc();
    static Hal::SensorSvc& senssvc();
    static Hal::SysSvc& syssvc();
    static Hal::WatchdogSvc& watchdogsvc(bool detect);
    static Hal::SwSvc& swsvc();
    static Hal::PciSvc& pcisvc();
    static Hal::MgmtIfSvc& mgmtifsvc();
    static Hal::PlatformSvc& platformsvc();
    static Hal::PlatformAttrSvc& platformattrsvc();
    static Hal::LoaderSvc& loadersvc();
    static Hal::StoreSvc& storesvc();
    static Hal::AnnunSvc& annunsvc();

    // Test-only: destroys the factory and every service, clears the flag and
    // forgets the identity, as if the process had just started.
    static void resetForTest();
};

// The current factory; null until the first one is created.
extern std::unique_ptr<Hal::SvcFtry> ftry;

#endif
