/*
 * Runs MII register access and ethtool requests on a network interface. The Linux side builds an
 * ifreq naming the interface and issues the socket ioctl, copying the MII fields into the
 * request's union and back out of it. The simulated side hands every call to one SimNetIf, which
 * is created on first use.
 */
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "base/HwBackend.h"
#include "base/SimNetIf.h"

namespace Hal {
namespace Hw {

namespace {

// The MII request as it sits in the request's union: PHY address, register,
// value in, value out.
struct MiiData {
    uint16_t phy;
    uint16_t reg;
    uint16_t in;
    uint16_t out;
};

int request(std::string const& ifName, ifreq& ifr) {
    // The name plus its terminating NUL must fit ifr_name, so a name of IFNAMSIZ characters or
    // more is refused rather than cut.
    if (ifName.size() >= IFNAMSIZ) {
        return ENAMETOOLONG;
    }
    // Zeroing the whole request leaves the union clear for fields the caller does not set.
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, ifName.c_str(), ifName.size() + 1);
    return 0;
}

int miiIoctl(int fd, unsigned long code, std::string const& ifName, MiiData& data) {
    ifreq ifr;
    int err = request(ifName, ifr);
    if (err != 0) {
        return err;
    }
    static_assert(sizeof(MiiData) <= sizeof ifr.ifr_ifru, "MII request fits the union");
    std::memcpy(&ifr.ifr_ifru, &data, sizeof data);
    if (ioctl(fd, code, &ifr) < 0) {
        return errno;
    }
    // The fields are copied back so that a read request returns the kernel's filled-in PHY or
    // value fields.
    std::memcpy(&data, &ifr.ifr_ifru, sizeof data);
    return 0;
}

}  // namespace

int LinuxBackend::miiPhy(int fd, std::string const& ifName, uint16_t& phy) {
    MiiData d{};
    int err = miiIoctl(fd, SIOCGMIIPHY, ifName, d);
    if (err == 0) {
        phy = d.phy;
    }
    return err;
}

int LinuxBackend::miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value) {
    // The out field starts at 0 and is returned only when the ioctl succeeds.
    MiiData d{phy, reg, 0, 0};
    int err = miiIoctl(fd, SIOCGMIIREG, ifName, d);
    if (err == 0) {
        value = d.out;
    }
    return err;
}

int LinuxBackend::miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value) {
    MiiData d{phy, reg, value, 0};
    return miiIoctl(fd, SIOCSMIIREG, ifName, d);
}

int LinuxBackend::ethtool(int fd, std::string const& ifName, void* cmd) {
    ifreq ifr;
    int err = request(ifName, ifr);
    if (err != 0) {
        return err;
    }
    // The ethtool command structure is passed by pointer, so the kernel reads and writes the
    // caller's cmd in place.
    ifr.ifr_data = static_cast<char*>(cmd);
    return ioctl(fd, SIOCETHTOOL, &ifr) < 0 ? errno : 0;
}

int SimBackend::miiPhy(int fd, std::string const& ifName, uint16_t& phy) {
    return netIfs().miiPhy(fd, ifName, phy);
}

int SimBackend::miiRead(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t& value) {
    return netIfs().miiRead(fd, ifName, phy, reg, value);
}

int SimBackend::miiWrite(int fd, std::string const& ifName, uint16_t phy, uint16_t reg, uint16_t value) {
    return netIfs().miiWrite(fd, ifName, phy, reg, value);
}

int SimBackend::ethtool(int fd, std::string const& ifName, void* cmd) {
    return netIfs().ethtool(fd, ifName, cmd);
}

SimNetIf& SimBackend::netIfs() {
    std::lock_guard<std::mutex> lock(m_netIfMutex);
    if (m_netIfs.model == nullptr) {
        m_netIfs.model = new SimNetIf;
    }
    return *m_netIfs.model;
}

SimBackend::NetIfModel::~NetIfModel() {
    delete model;
}

}  // namespace Hw
}  // namespace Hal
