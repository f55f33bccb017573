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
    void autoneg(const std::string&) override {}
    void forcemedia(const std::string&, Hal::SPEED, Hal::DUPLEX) override {}
    void enableIf(const std::string&, int) override {}
    Hal::IfPause getPause(const std::string& name) override {
        faults.hit("getPause", name);
        auto it = pause.find(name);
        return it == pause.end() ? Hal::IfPause() : it->second;
    }
    void getall(std::vector<MediaStatus>& out) override {
        faults.hit("getall");
        out.insert(out.end(), media.begin(), media.end());
    }
    void getmedia(const std::string&, bool&, Hal::SPEED&, Hal::DUPLEX&, bool&) override {}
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
    int getMgmtIp(Hal::IpAddr&, int&) const override { return 0; }
    int getMgmtGateway(Hal::IpAddr&) const override { return 0; }
    void getMgmtAdminIfName(std::string&, bool) const override {}
    void getMgmtAdminPort(std::string&, bool) const override {}
    int delMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const Hal::IpAddr*, uint16_t,
                     uint32_t) override {
        return 0;
    }
    int updMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const Hal::IpAddr*, uint16_t,
                     uint32_t) override {
        return 0;
    }
    int newMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const Hal::IpAddr*, uint16_t,
                     uint32_t) override {
        return 0;
    }
    int newMgmtIpAddr(const Hal::IpAddr&, int, bool) override { return 0; }
    int delMgmtIpAddr(const Hal::IpAddr&, bool) override { return 0; }
    int delMgmtAll() override { return 0; }
    const std::string& getKernelMgmtDeviceName() const override { return deviceName; }

    std::string deviceName;
    std::map<std::string, Hal::_mgmt_if_counter_stat> counters;  // getstats, by interface name
    std::map<int, Hal::_mgmt_if_counter_stat> bpCounters;        // getbpstats, by port index
    std::map<std::string, Hal::IfPause> pause;                   // getPause, by interface name
    std::vector<MediaStatus> media;                              // getall
    std::vector<std::string> resets;                             // the names resetstats was given
    FaultSwitches faults;
};

}  // namespace HalTest

#endif
