#ifndef HAL_TESTS_FAKEMGMTIFSVC_H
#define HAL_TESTS_FAKEMGMTIFSVC_H

#include <map>
#include <string>
#include <vector>

#include "SvcFaults.h"
#include "svc/mgmtif/MgmtIfSvc.h"

namespace HalTest {

// A management-interface service (no null one exists) that answers from
// its members: left empty it does nothing. The counter and pause queries
// leave their output as it is for a name or port they do not hold. Fault
// switches by operation name ("getstats", "getbpstats", "resetstats",
// "getPause", "getall"), or with the interface name or port index as the
// argument ("getstats 1.2", "getbpstats 3").
class FakeMgmtIfSvc : public Hal::MgmtIfSvc {
public:
    void autoneg(const std::string& name) override {
        faults.hit("autoneg");
        calls.push_back("autoneg " + name);
    }
    void forcemedia(const std::string& name, Hal::SPEED speed, Hal::DUPLEX duplex) override {
        faults.hit("forcemedia");
        calls.push_back("forcemedia " + name + " " + std::to_string(speed) + " " + std::to_string(duplex));
    }
    void enableIf(const std::string& name, int enable) override {
        faults.hit("enableIf");
        calls.push_back("enableIf " + name + " " + std::to_string(enable));
    }
    Hal::IfPause getPause(const std::string& name) override {
        faults.hit("getPause", name);
        auto it = pause.find(name);
        return it == pause.end() ? Hal::IfPause() : it->second;
    }
    void getall(std::vector<MediaStatus>& out) override {
        faults.hit("getall");
        out.insert(out.end(), media.begin(), media.end());
    }
    void getmedia(const std::string& name, bool& an, Hal::SPEED&, Hal::DUPLEX&, bool&) override {
        faults.hit("getmedia", name);
        an = autonegOn;
    }
    void getstats(std::string& name, Hal::_mgmt_if_counter_stat& out) override {
        faults.hit("getstats", name);
        auto it = counters.find(name);
        if (it != counters.end()) {
            out = it->second;
        }
    }
    void resetstats(std::string& name) override {
        faults.hit("resetstats", name);
        resets.push_back(name);
    }
    void getbpstats(int& port, Hal::_mgmt_if_counter_stat& out) override {
        faults.hit("getbpstats", std::to_string(port));
        auto it = bpCounters.find(port);
        if (it != bpCounters.end()) {
            out = it->second;
        }
    }
    int getMgmtIpAddrs(std::vector<MgmtIp>&) const override { return 0; }
    int getMgmtRoutes(std::vector<MgmtRoute>&) const override { return 0; }
    int getMgmtIp(Hal::IpAddr& addr, int& prefixLen) const override {
        if (heldPrefix < 0) {
            return -1;
        }
        addr = heldAddr;
        prefixLen = heldPrefix;
        return 0;
    }
    int getMgmtGateway(Hal::IpAddr& gateway) const override {
        if (heldGateway.isUnspecified()) {
            return -1;
        }
        gateway = heldGateway;
        return 0;
    }
    void getMgmtAdminIfName(std::string&, bool) const override {}
    void getMgmtAdminPort(std::string&, bool) const override {}
    int delMgmtRoute(const Hal::IpAddr& d, int len, const Hal::IpAddr& gw, const Hal::IpAddr* src, uint16_t mtu,
                     uint32_t metric) override {
        return route("delMgmtRoute", d, len, gw, src, mtu, metric);
    }
    int updMgmtRoute(const Hal::IpAddr& d, int len, const Hal::IpAddr& gw, const Hal::IpAddr* src, uint16_t mtu,
                     uint32_t metric) override {
        return route("updMgmtRoute", d, len, gw, src, mtu, metric);
    }
    int newMgmtRoute(const Hal::IpAddr& d, int len, const Hal::IpAddr& gw, const Hal::IpAddr* src, uint16_t mtu,
                     uint32_t metric) override {
        return route("newMgmtRoute", d, len, gw, src, mtu, metric);
    }
    int newMgmtIpAddr(const Hal::IpAddr& addr, int prefixLen, bool cluster) override {
        faults.hit("newMgmtIpAddr");
        calls.push_back("newMgmtIpAddr " + addr.to_string(0, 0) + " " + std::to_string(prefixLen) + " " +
                        std::to_string(cluster));
        return result;
    }
    int delMgmtIpAddr(const Hal::IpAddr& addr, bool cluster) override {
        faults.hit("delMgmtIpAddr");
        calls.push_back("delMgmtIpAddr " + (addr == Hal::IpAddr() ? std::string("unset") : addr.to_string(0, 0)) +
                        " " + std::to_string(cluster));
        return result;
    }
    int delMgmtAll() override { return 0; }
    const std::string& getKernelMgmtDeviceName() const override { return deviceName; }

    std::string deviceName;
    std::map<std::string, Hal::_mgmt_if_counter_stat> counters;  // getstats, by interface name
    std::map<int, Hal::_mgmt_if_counter_stat> bpCounters;        // getbpstats, by port index
    std::map<std::string, Hal::IfPause> pause;                   // getPause, by interface name
    std::vector<MediaStatus> media;                              // getall
    std::vector<std::string> resets;                             // the names resetstats was given
    // The address getMgmtIp reports (none while heldPrefix is negative) and
    // the default route's gateway getMgmtGateway reports (none while
    // unspecified).
    Hal::IpAddr heldAddr;
    int heldPrefix = -1;
    Hal::IpAddr heldGateway;
    bool autonegOn = false;  // getmedia
    int result = 0;          // what the address and route changes return
    // The changes asked for, as text: "newMgmtIpAddr 10.1.1.5 16 0",
    // "newMgmtRoute 10.0.0.0 8 10.1.1.254 null 9000 0", "enableIf mgmt 0",
    // "forcemedia mgmt 1 2", "autoneg mgmt". Fault switches by operation.
    std::vector<std::string> calls;
    FaultSwitches faults;

private:
    int route(const char* op, const Hal::IpAddr& d, int len, const Hal::IpAddr& gw, const Hal::IpAddr* src,
              uint16_t mtu, uint32_t metric) {
        faults.hit(op);
        calls.push_back(std::string(op) + " " + d.to_string(0, 0) + " " + std::to_string(len) + " " +
                        gw.to_string(0, 0) + " " + (src == nullptr ? std::string("null") : src->to_string(0, 0)) +
                        " " + std::to_string(mtu) + " " + std::to_string(metric));
        return result;
    }
};

}  // namespace HalTest

#endif
