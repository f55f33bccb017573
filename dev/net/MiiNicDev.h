#ifndef HAL_DEV_MIINICDEV_H
#define HAL_DEV_MIINICDEV_H

#include <cstdint>
#include <string>

#include "core/StaticLockable.h"
#include "dev/net/MiiNicErr.h"
#include "svc/mgmtif/DUPLEX.h"
#include "svc/mgmtif/MgmtIfCounterStat.h"
#include "svc/mgmtif/SPEED.h"

namespace Hal {

// One network interface through the MII and ethtool requests: its media,
// the pause bit it advertises, its EEPROM words, and the management
// backplane switch reached through the pseudo-PHY at address 30 of a host
// NIC ("eth2", or "eth3" where a blade has no eth2). Speeds and duplexes are
// SPEED and DUPLEX codes. Media, EEPROM and backplane operations take the
// class lock; the register accessors leave it to their callers.
class MiiNicDev : public StaticLockable<MiiNicDev> {
public:
    // The MII address of the backplane switch.
    static constexpr uint16_t kSwitchPhy = 30;

    // Opens the object's socket and checks that the interface has a PHY
    // (the backplane NIC "mgmt_bp" need not). Throws MiiNicIfLongErr,
    // MiiNicOpenErr or MiiNicPhyAddrErr; a failure leaves no socket open.
    explicit MiiNicDev(std::string const& name);
    virtual ~MiiNicDev();
    // The socket is the object's own.
    MiiNicDev(MiiNicDev const&) = delete;
    MiiNicDev& operator=(MiiNicDev const&) = delete;

    // Four EEPROM bytes at `offset`, little-endian. Throws MiiNicEthCmdErr.
    void getEepromData(unsigned offset, unsigned& word);
    // The EEPROM is never written from here.
    void setEepromData(unsigned offset, unsigned value);

    // Register `reg` of the interface's PHY; `label` names the access in the
    // MiiNicCmdErr of a failure.
    uint16_t readMii(uint16_t reg, char const* label);
    void writeMii(uint16_t reg, uint16_t value, char const* label);

    // Media from the PHY registers; all 0 or false while autonegotiation is
    // unfinished or found nothing in common.
    void getmedia(bool& autoneg, unsigned& speed, unsigned& duplex, bool& link);
    void getmedia(bool& autoneg, unsigned& speed, unsigned& duplex);
    // Forces 10 or 100 Mb/s (SPEED 1 or 2), half or full duplex, switching
    // autonegotiation off. Throws MiiNicBadSpdErr or MiiNicBadDplxErr.
    void forceSpeed(unsigned speed, unsigned duplex);
    // Advertises 10 and 100 Mb/s, both duplexes, and restarts negotiation.
    void autoneg();
    // Resets the PHY and gives it a second.
    void reset();
    // 1 when the PHY advertises pause, else 3.
    int getPause();

    // Media through ethtool; speed, duplex and autoneg stay 0 while the link
    // is down. Throws MiiNicEthCmdErr.
    void getmedia_ethtool(bool& autoneg, unsigned& speed, unsigned& duplex, bool& link);
    // With `autoneg`, negotiates with the `advertising` mask; without,
    // forces `speed` (10 for SPEED 1, 1000 for 3, else 100) and `duplex`
    // (half for DUPLEX 1, else full). Throws MiiNicEthCmdErr.
    void forcemedia_ethtool(bool& autoneg, unsigned& speed, unsigned& duplex, int advertising);
    void autoneg_ethtool();
    void forceSpeed_ethtool(unsigned speed, unsigned duplex);

    // Register `reg` of the PHY at `phy` behind interface `name`, on the
    // socket `sock`. A busy driver (EAGAIN) counts as done: a write is
    // dropped, a read gives 0. Throws MiiNicIfLongErr, MiiNicNoDevErr for an
    // absent interface, MiiNicCmdErr otherwise.
    void writePseMii(std::string& name, int sock, uint16_t phy, unsigned long reg, unsigned long value);
    uint16_t readPseMii(std::string& name, int sock, uint16_t phy, unsigned long reg);
    // One 64-bit switch register: the page in bits 8 to 15 of `pageReg`, the
    // register in bits 0 to 7. When "eth2" is absent the access goes through
    // "eth3", and `name` says so afterwards. Throws MiiNicCmdErr when the
    // switch stays busy.
    uint64_t getStatusReg(std::string& name, int sock, uint16_t phy, unsigned long pageReg);

    // The counters of switch port `port` (0 to 0xDF) through `name`; the
    // field after the counters is left alone.
    void getBpIfStats(std::string& name, int port, _mgmt_if_counter_stat& stats);
    // The same through "eth2"; the caller sees no change of name.
    void getbpstats(int& port, _mgmt_if_counter_stat& stats);
    // The switch's port speed and duplex summaries.
    void getbpmedia(std::string& name, uint64_t& speeds, uint64_t& duplexes);
    // The switch's link summary.
    void getbplnks(std::string& name, uint64_t& links);

private:
    std::string ifName;
    int fd;
};

template <>
DevMutex StaticLockable<MiiNicDev>::lock_;

}  // namespace Hal

#endif
