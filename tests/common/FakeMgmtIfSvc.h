#ifndef HAL_TESTS_FAKEMGMTIFSVC_H
#define HAL_TESTS_FAKEMGMTIFSVC_H

#include <string>
#include <vector>

#include "svc/mgmtif/MgmtIfSvc.h"

namespace HalTest {

// A management-interface service that does nothing; no null one exists.
class FakeMgmtIfSvc : public Hal::MgmtIfSvc {
public:
    void autoneg(const std::string&) override {}
    void forcemedia(const std::string&, Hal::SPEED, Hal::DUPLEX) override {}
    void enableIf(const std::string&, int) override {}
    Hal::IfPause getPause(const std::string&) override { return Hal::IfPause(); }
    void getall(std::vector<MediaStatus>&) override {}
    void getmedia(const std::string&, bool&, Hal::SPEED&, Hal::DUPLEX&, bool&) override {}
    void getstats(std::string&, Hal::_mgmt_if_counter_stat&) override {}
    void resetstats(std::string&) override {}
    void getbpstats(int&, Hal::_mgmt_if_counter_stat&) override {}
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
};

}  // namespace HalTest

#endif
