#ifndef HAL_SVC_MGMTIF_MGMTIFMEDIA_H
#define HAL_SVC_MGMTIF_MGMTIFMEDIA_H

#include <cstdint>
#include <string>

#include "svc/mgmtif/DUPLEX.h"
#include "svc/mgmtif/IfPause.h"
#include "svc/mgmtif/MgmtIfCounterStat.h"
#include "svc/mgmtif/SPEED.h"

namespace Hal {

class MiiNicDev;

// The media of one management NIC of this host, through its NIC device.
// Codes are checked on the way in and out; a missing device is a parameter
// error (BadParmSvcErr "MiiNicDev not initialized") everywhere but enableIf.
class MgmtIfMedia {
public:
    // Opens the NIC `name`; the device's errors propagate.
    explicit MgmtIfMedia(std::string const& name);
    // Takes `dev` over, null included.
    explicit MgmtIfMedia(MiiNicDev* dev);
    virtual ~MgmtIfMedia();
    MgmtIfMedia(MgmtIfMedia const&) = delete;
    MgmtIfMedia& operator=(MgmtIfMedia const&) = delete;

    virtual void autoneg();
    virtual void forcemedia(SPEED speed, DUPLEX duplex);
    virtual void getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link);
    virtual int getbplnks(std::string& dev, uint64_t& links);
    virtual int getbpmedia(std::string& dev, uint64_t& speeds, uint64_t& duplexes);
    virtual int getbpstats(int& port, _mgmt_if_counter_stat& stats);
    // Only logs: no platform of this kind can switch its port off.
    virtual void enableIf(int enable);
    // 0 when the PHY cannot be read.
    virtual IfPause getPause();

protected:
    MiiNicDev& dev();

private:
    MiiNicDev* m_dev;
};

// A port without hardware: media from two stored values.
class MockMgmtIfMedia : public MgmtIfMedia {
public:
    // The name is not used.
    explicit MockMgmtIfMedia(std::string const& name);
    ~MockMgmtIfMedia() override;

    void autoneg() override;
    // Stores both values unchecked.
    void forcemedia(SPEED speed, DUPLEX duplex) override;
    void getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) override;
    void enableIf(int enable) override;
    IfPause getPause() override;

private:
    SPEED m_speed = SPEED_100;
    DUPLEX m_duplex = DUPLEX_FULL;
};

}  // namespace Hal

#endif
