/*
 * Answers simulated MII and ethtool requests from a name-keyed map of NICs held under one mutex.
 * Each request first goes through reach(). It checks the descriptor and name length, spends any
 * armed failNext count, looks up the NIC and, for MII, requires its mii flag. MII traffic to
 * kSwitchPhy on a NIC with a switch goes to the paged switch model; other MII traffic goes to the
 * NIC's PHY map. ethtool copies kernel structures in and out of the caller's buffer by command
 * word.
 */
#include "base/SimNetIf.h"

#include <linux/ethtool.h>
#include <net/if.h>

#include <cerrno>
#include <cstring>

namespace Hal {
namespace Hw {

namespace {

constexpr uint16_t kPageSelect = 16;
constexpr uint16_t kAccess = 17;
constexpr uint16_t kData0 = 24;
constexpr uint16_t kBusy = 0x0003;
constexpr uint16_t kStartRead = 0x0002;
// Control register bits the PHY clears by itself: reset, restart autonegotiation.
constexpr uint16_t kSelfClearing = 0x8000 | 0x0200;

// After a start, busyLeft counts down once per read of the access register. With busyReads 2, the
// first two reads return the written busy bits and the third shows them cleared. stuck or a
// failing register keeps them set for good.
uint16_t switchRead(SimNetIf::Switch& sw, uint16_t reg) {
    if (reg == kAccess) {
        ++sw.accessReads;
        if (sw.stuck || sw.stuckRead || sw.busyLeft > 0) {
            if (sw.busyLeft > 0) {
                --sw.busyLeft;
            }
            return sw.access;
        }
        return static_cast<uint16_t>(sw.access & ~kBusy);
    }
    if (reg >= kData0 && reg < kData0 + 4) {
        return sw.data[reg - kData0];
    }
    if (reg == kPageSelect) {
        return static_cast<uint16_t>(sw.page << 8);
    }
    return 0;
}

void switchWrite(SimNetIf::Switch& sw, uint16_t reg, uint16_t value) {
    if (reg == kPageSelect && (value & 1) != 0) {
        sw.page = value >> 8;
    } else if (reg == kAccess) {
        sw.access = value;
        // Only operation 2 in the low bits starts a read. The register comes from the high byte
        // and is looked up in the current page: 0x1202 on page 3 fetches regs[{3, 0x12}], split
        // into data[0] (lowest word) to data[3].
        if ((value & kBusy) == kStartRead) {
            unsigned r = value >> 8;
            sw.started.emplace_back(sw.page, r);
            auto it = sw.regs.find({sw.page, r});
            uint64_t v = it == sw.regs.end() ? 0 : it->second;
            for (int i = 0; i < 4; ++i) {
                sw.data[i] = static_cast<uint16_t>(v >> (16 * i));
            }
            sw.busyLeft = sw.busyReads;
            sw.stuckRead = sw.failing.count({sw.page, r}) != 0;
        }
    }
}

}  // namespace

SimNetIf::Nic& SimNetIf::addNic(std::string const& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nics[name];
}

SimNetIf::Switch& SimNetIf::addSwitch(std::string const& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Nic& nic = m_nics[name];
    if (!nic.bpSwitch) {
        nic.bpSwitch.reset(new Switch);
    }
    return *nic.bpSwitch;
}

void SimNetIf::failNext(unsigned count, int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failCount = count;
    m_failErr = err;
}

int SimNetIf::reach(int fd, std::string const& ifName, bool mii, Nic*& nic) {
    if (fd < 0) {
        return EBADF;
    }
    if (ifName.size() >= IFNAMSIZ) {
        return ENAMETOOLONG;
    }
    // failNext hits after the fd and name checks but before the lookup, so requests to unknown
    // NICs also spend a count.
    if (m_failCount > 0) {
        --m_failCount;
        return m_failErr;
    }
    auto it = m_nics.find(ifName);
    if (it == m_nics.end()) {
        return ENODEV;
    }
    if (mii && !it->second.mii) {
        return EOPNOTSUPP;
    }
    nic = &it->second;
    return 0;
}

int SimNetIf::miiPhy(int fd, std::string const& ifName, uint16_t& phy) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Nic* nic = nullptr;
    int err = reach(fd, ifName, true, nic);
    if (err == 0) {
        phy = nic->phyAddr;
    }
    return err;
}

int SimNetIf::miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Nic* nic = nullptr;
    int err = reach(fd, ifName, true, nic);
    if (err != 0) {
        return err;
    }
    if (reg > 31) {
        return EINVAL;
    }
    // Without a switch, address 30 reaches the PHY like any other address; otherwise the phy
    // argument is not used.
    if (phy == kSwitchPhy && nic->bpSwitch) {
        value = switchRead(*nic->bpSwitch, reg);
    } else {
        auto it = nic->phy.find(reg);
        value = it == nic->phy.end() ? 0 : it->second;
    }
    return 0;
}

int SimNetIf::miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Nic* nic = nullptr;
    int err = reach(fd, ifName, true, nic);
    if (err != 0) {
        return err;
    }
    if (reg > 31) {
        return EINVAL;
    }
    if (phy == kSwitchPhy && nic->bpSwitch) {
        switchWrite(*nic->bpSwitch, reg, value);
    } else {
        // Reset and restart-autonegotiation bits in the control register read back cleared, as if
        // finished at once.
        nic->phy[reg] = reg == 0 ? static_cast<uint16_t>(value & ~kSelfClearing) : value;
    }
    return 0;
}

int SimNetIf::ethtool(int fd, std::string const& ifName, void* cmd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Nic* nic = nullptr;
    int err = reach(fd, ifName, false, nic);
    if (err != 0) {
        return err;
    }
    if (cmd == nullptr) {
        return EFAULT;
    }
    uint32_t code;
    // Each ethtool structure starts with its 32-bit command; codes other than the four below get
    // EOPNOTSUPP.
    std::memcpy(&code, cmd, sizeof code);
    Ethtool& eth = nic->eth;
    switch (code) {
        case ETHTOOL_GSET: {
            ethtool_cmd c;
            std::memset(&c, 0, sizeof c);
            c.cmd = code;
            ethtool_cmd_speed_set(&c, eth.speed);
            c.duplex = eth.duplex;
            c.autoneg = eth.autoneg;
            c.advertising = eth.advertising;
            std::memcpy(cmd, &c, sizeof c);
            return 0;
        }
        case ETHTOOL_SSET: {
            ethtool_cmd c;
            std::memcpy(&c, cmd, sizeof c);
            eth.speed = ethtool_cmd_speed(&c);
            eth.duplex = c.duplex;
            eth.autoneg = c.autoneg;
            eth.advertising = c.advertising;
            return 0;
        }
        case ETHTOOL_GLINK: {
            ethtool_value v{code, eth.link ? 1u : 0u};
            std::memcpy(cmd, &v, sizeof v);
            return 0;
        }
        case ETHTOOL_GEEPROM: {
            ethtool_eeprom e;
            std::memcpy(&e, cmd, sizeof e);
            // Written so offset plus len cannot overflow: with 256 bytes, offset 250 and len 10
            // fail because 10 > 6.
            if (e.offset > nic->eeprom.size() || e.len > nic->eeprom.size() - e.offset) {
                return EINVAL;
            }
            if (e.len > 0) {
                // The bytes go right after the ethtool_eeprom header in the caller's buffer; the
                // header itself is not written back.
                std::memcpy(static_cast<unsigned char*>(cmd) + sizeof e, nic->eeprom.data() + e.offset,
                            e.len);
            }
            return 0;
        }
        default:
            return EOPNOTSUPP;
    }
}

}  // namespace Hw
}  // namespace Hal
