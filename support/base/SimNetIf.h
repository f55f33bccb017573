#ifndef HAL_BASE_SIMNETIF_H
#define HAL_BASE_SIMNETIF_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Hal {
namespace Hw {

// Simulated network interfaces behind the MII and ethtool requests of the
// SimBackend, found by interface name. A name not added is absent: every
// request to it fails with ENODEV, as the kernel answers for a NIC the board
// does not carry.
//
// Each NIC has a PHY reached at any MII address (registers as set, 0 when
// never set; writes to the control register drop the self-clearing reset and
// restart bits), ethtool settings with a link flag, and EEPROM bytes. A NIC
// may carry the backplane switch at MII address 30: its registers are paged,
// a write of (page << 8) | 1 to register 16 selects a page, a write of
// (register << 8) | 2 to register 17 starts a read, register 17 keeps its
// low two (busy) bits for a set number of reads, and registers 24 to 27 then
// hold the value's four 16-bit words, least significant first.
//
// Set NICs up before the code under test runs; the references the set-up
// calls return stay valid for the simulator's life.
class SimNetIf {
public:
    static constexpr uint16_t kSwitchPhy = 30;

    struct Ethtool {
        uint32_t speed = 1000;  // Mb/s
        uint8_t duplex = 1;     // 0 half, 1 full
        uint8_t autoneg = 1;
        uint32_t advertising = 0x3F;
        bool link = true;
    };

    struct Switch {
        // The register `reg` of page `page`; a register never set reads 0.
        std::map<std::pair<unsigned, unsigned>, uint64_t> regs;
        // Reads of the access register that show busy after each start.
        unsigned busyReads = 1;
        // The busy bits never clear.
        bool stuck = false;
        // Fault: reads of these (page, register) never finish (busy for good).
        std::set<std::pair<unsigned, unsigned>> failing;
        // Observed: (page, register) of each read started, in order, and the
        // reads of the access register.
        std::vector<std::pair<unsigned, unsigned>> started;
        unsigned accessReads = 0;

        // Internal state of the access in progress.
        unsigned page = 0;
        uint16_t access = 0;
        unsigned busyLeft = 0;
        bool stuckRead = false;
        uint16_t data[4] = {0, 0, 0, 0};
    };

    struct Nic {
        // The driver answers MII requests (EOPNOTSUPP when not).
        bool mii = true;
        // What SIOCGMIIPHY reports.
        uint16_t phyAddr = 1;
        std::map<uint16_t, uint16_t> phy;
        Ethtool eth;
        std::vector<uint8_t> eeprom;
        // The backplane switch at kSwitchPhy, or none.
        std::unique_ptr<Switch> bpSwitch;
    };

    // Adds the NIC `name` (or gives the one already there).
    Nic& addNic(std::string const& name);
    // The switch of `name`, added with the NIC when needed.
    Switch& addSwitch(std::string const& name);
    // The next `count` requests, to any NIC, fail with `err`.
    void failNext(unsigned count, int err);

    // The backend's side; 0 or an errno value.
    int miiPhy(int fd, std::string const& ifName, uint16_t& phy);
    int miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value);
    int miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value);
    int ethtool(int fd, std::string const& ifName, void* cmd);

private:
    std::mutex m_mutex;
    std::map<std::string, Nic> m_nics;
    unsigned m_failCount = 0;
    int m_failErr = 0;

    // The NIC the request reaches, or the errno value of its failure.
    int reach(int fd, std::string const& ifName, bool mii, Nic*& nic);
};

}  // namespace Hw
}  // namespace Hal

#endif
