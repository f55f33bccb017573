#ifndef HAL_SVC_MGMTIF_BASEMGMTIFSVC_H
#define HAL_SVC_MGMTIF_BASEMGMTIFSVC_H

#include <map>
#include <string>
#include <vector>

#include "svc/mgmtif/MgmtIfMedia.h"
#include "svc/mgmtif/MgmtIfSvc.h"

namespace Hal {

// Media of a set of named management interfaces, each through its own media
// object, and the admin names. Derived constructors fill the tables; they are
// read-only afterwards, so the class takes no lock.
class BaseMgmtIfSvc : public MgmtIfSvc {
public:
    static constexpr int kCacheSize = 8;

    BaseMgmtIfSvc();
    ~BaseMgmtIfSvc() override;
    BaseMgmtIfSvc(BaseMgmtIfSvc const&) = delete;
    BaseMgmtIfSvc& operator=(BaseMgmtIfSvc const&) = delete;

    void autoneg(std::string const& name) override;
    void forcemedia(std::string const& name, SPEED speed, DUPLEX duplex) override;
    void enableIf(std::string const& name, int enable) override;
    // 0 for an unknown name.
    IfPause getPause(std::string const& name) override;
    // Appends one status per interface, in name order, flagged changed when
    // it differs from the one last reported.
    void getall(std::vector<MediaStatus>& out) override;
    void getmedia(std::string const& name, bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) override;
    void getbpstats(int& port, _mgmt_if_counter_stat& stats) override;
    void getMgmtAdminIfName(std::string& name, bool sccp) const override;
    void getMgmtAdminPort(std::string& port, bool sccp) const override;
    const std::string& getKernelMgmtDeviceName() const override;

protected:
    // Takes `media` over as the interface `name` with media cache entry `index`.
    void addIf(std::string const& name, MgmtIfMedia* media, int index);
    // The media object of `name`; BadParmSvcErr "<op>: unknown interface: <name>".
    MgmtIfMedia& media(char const* op, std::string const& name) const;
    // Counter names are matched on their beginning only.
    static bool startsWith(std::string const& name, char const* prefix);
    // BadParmSvcErr "getstats: unknown interface: <name>".
    [[noreturn]] static void unknownStatsName(std::string const& name);

    std::map<std::string, MgmtIfMedia*> mediaMap_;
    std::map<std::string, int> indexMap_;
    MediaStatus mediaCache_[kCacheSize];
    std::string adminIfNames_[kCacheSize];
    std::string adminPorts_[kCacheSize];
};

}  // namespace Hal

#endif
