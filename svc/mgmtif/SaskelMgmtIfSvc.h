#ifndef HAL_SVC_MGMTIF_SASKELMGMTIFSVC_H
#define HAL_SVC_MGMTIF_SASKELMGMTIFSVC_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "svc/mgmtif/MediaPoll.h"
#include "svc/mgmtif/MgmtAddr.h"

namespace Hal {

class LopCmdDev;
class ProcNetDev;

// One management interface of the services on the LOP's management switch:
// a NIC of the host (`localNic` 1: media through its media object, counters
// from the kernel under `dev`) or a port of the switch (media and counters
// through the switch's registers; `phyPage` 0 for a port without a PHY).
struct _UlvIfcs_t {
    std::string name;
    std::string dev;
    uint8_t mibPage;
    uint8_t port;
    uint8_t phyPage;
    uint32_t localNic;
};

// The parameter record of the LOP's switch-register objects.
struct xBCM53115_PARAM_OBJ {
    uint8_t page;
    uint8_t reg;
    uint8_t length;
};

// The management services whose ports sit partly on the host and partly on
// a BCM53115 switch that only the LOP reaches, one register per command.
// The derived classes load their table of interfaces. Names may carry a
// slot prefix ("1/mgmt"). Media and counter operations hold the class-wide
// recursive lock_, then the LOP device's lock inside each register access,
// then MgmtAddr's inside a route re-install. The service keeps its own
// interface maps: the base's stay empty (getPause 0, enableIf only logs).
class SaskelMgmtIfSvc : public MgmtAddr {
public:
    static constexpr uint8_t kReadObj = 103;
    static constexpr uint8_t kWriteObj = 131;
    static constexpr std::size_t kMaxIfs = 8;

    ~SaskelMgmtIfSvc() override;

    void autoneg(const std::string& name) override;
    void forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) override;
    void getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) override;
    // On every fourth call, one status per interface in name order.
    void getall(std::vector<MediaStatus>& out) override;
    // Counters since the last resetstats; an unknown name is logged, and a
    // failed reading leaves `stats` as it was.
    void getstats(std::string& name, _mgmt_if_counter_stat& stats) override;
    // A failed reading keeps the old baseline.
    void resetstats(std::string& name) override;
    const std::string& getKernelMgmtDeviceName() const override;
    // 0, or -1 when a switch counter could not be read (the counters read
    // before it are filled, the rest 0).
    int requestStats(std::string& name, _mgmt_if_counter_stat& stats) override;

    // The text after the first "/", or the name when it holds none.
    static std::string removeSlot(const std::string& name);

    // One switch register through the LOP: 0, or -1 after a logged failure
    // with the value untouched. The value's type gives the width.
    template <class P, class T>
    int getLopReg(const uint8_t& page, const uint8_t& reg, const uint8_t& obj, P* /*record*/, T* value) {
        uint64_t v = 0;
        int rc = readReg(page, reg, obj, sizeof(T), v);
        if (rc == 0) {
            *value = static_cast<T>(v);
        }
        return rc;
    }
    template <class P>
    int setLopReg(const uint8_t& page, const uint8_t& reg, const uint8_t& obj, P* /*record*/,
                  uint16_t value) {
        return writeReg(page, reg, obj, value);
    }

    // The switch-port operations; the callers above hold lock_.
    void getLopMedia(uint8_t port, uint8_t phyPage, bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link);
    void setLopMedia(uint8_t port, uint8_t phyPage, const bool& autoneg, const SPEED& speed,
                     const DUPLEX& duplex, const bool& enable);
    void setPause(uint8_t port, uint8_t phyPage, IfPause pause);
    // 0, or -1 at the first counter that could not be read.
    int getLopStats(uint8_t mibPage, _mgmt_if_counter_stat& out);

    static DevMutex lock_;

protected:
    // The process's LOP device, or the caller's (which must outlive it).
    SaskelMgmtIfSvc();
    explicit SaskelMgmtIfSvc(LopCmdDev& lop);

    // Adds the interface as index `index`. A media object that cannot be
    // built throws: the interface then stands in the list without an index.
    void addInterface(const _UlvIfcs_t& rec, int index);
    template <std::size_t N>
    void addInterfaces(const _UlvIfcs_t (&table)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            addInterface(table[i], static_cast<int>(i));
        }
    }

private:
    int readReg(uint8_t page, uint8_t reg, uint8_t obj, std::size_t width, uint64_t& value);
    int writeReg(uint8_t page, uint8_t reg, uint8_t obj, uint16_t value);
    // The interface of `name` (slot stripped); BadParmSvcErr "<op>: unknown
    // interface: <name>" when it has no media object or no index.
    const _UlvIfcs_t& find(const char* op, const std::string& name, MgmtIfMedia*& media) const;
    // Its index when in 0 to 7; else logs "<op>: interface <name> not found".
    bool statsIndex(const char* op, const std::string& name, std::size_t& index) const;

    LopCmdDev& m_lop;
    ProcNetDev* m_procNetDev;
    std::vector<_UlvIfcs_t> m_ifs;
    std::map<std::string, std::unique_ptr<MgmtIfMedia>> m_media;
    std::map<std::string, int> m_index;
    CounterBaselines m_baselines;
    MediaPoll m_poll;
};

// Galmuth: the host's eth0 as "7.0", switch ports 4 ("mgmt"), 0 ("8.0")
// and 8 ("8.1"); addresses live on eth0.
class GalmuthMgmtIfSvc : public SaskelMgmtIfSvc {
public:
    GalmuthMgmtIfSvc();
    explicit GalmuthMgmtIfSvc(LopCmdDev& lop);
    ~GalmuthMgmtIfSvc() override;
    const std::string& getKernelMgmtDeviceName() const override;
};

// Ostravin: the host's eth0 as "7.0", switch ports 0 ("mgmt"), 1 ("8.0"),
// 5 ("8.1") and 8 ("8.2").
class OstravinMgmtIfSvc : public SaskelMgmtIfSvc {
public:
    OstravinMgmtIfSvc();
    explicit OstravinMgmtIfSvc(LopCmdDev& lop);
    ~OstravinMgmtIfSvc() override;
};

// Ulvareth blades: eth0 and the three backplane NICs, named after the
// blade's slot, and switch ports 0, 1, 5 and 8. A slot the LOP does not
// tell, or a NIC that cannot be opened, is logged and leaves the service
// with the interfaces built before it.
class UlvarethMgmtIfSvc : public SaskelMgmtIfSvc {
public:
    UlvarethMgmtIfSvc();
    explicit UlvarethMgmtIfSvc(LopCmdDev& lop);
    ~UlvarethMgmtIfSvc() override;

private:
    void load(LopCmdDev& lop);
};

}  // namespace Hal

#endif
