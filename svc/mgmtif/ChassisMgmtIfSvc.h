#ifndef HAL_SVC_MGMTIF_CHASSISMGMTIFSVC_H
#define HAL_SVC_MGMTIF_CHASSISMGMTIFSVC_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "svc/mgmtif/MediaPoll.h"
#include "svc/mgmtif/MgmtAddr.h"

namespace Hal {

class ProcNetDev;

// The blades of the bladed chassis: "mgmt" (media and counters of eth0,
// addresses on the kernel device "mgmt"), "mgmt_bp", and one backplane link
// per other slot ("mgmt_bp1" ...) read from the backplane switch's summaries
// through eth2. A few failed summary reads are tolerated before the links
// are reported down. No lock: polls and media changes from different threads
// are not synchronised.
class ChassisMgmtIfImpl : public MgmtAddr {
public:
    // The media cache holds entries 8 to 14 for the backplane links.
    static constexpr int kMaxSlots = 8;

    // `slots` from 1 to kMaxSlots (BadParmSvcErr otherwise). Opens eth0 and
    // mgmt_bp; their errors propagate.
    explicit ChassisMgmtIfImpl(int slots);
    ~ChassisMgmtIfImpl() override;

    void autoneg(const std::string& name) override;
    void forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) override;
    void getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) override;
    // On every fourth call: "mgmt", "mgmt_bp", then the backplane links.
    void getall(std::vector<MediaStatus>& out) override;
    // "mgmt" only: the kernel's running counters of eth0.
    void getstats(std::string& name, _mgmt_if_counter_stat& stats) override;
    // Nothing: no baselines are kept.
    void resetstats(std::string& name) override;
    void getbpstats(int& port, _mgmt_if_counter_stat& stats) override;
    const std::string& getKernelMgmtDeviceName() const override;

    // Speed and duplex of backplane port `port` from the two summary words.
    void updateMedia(int port, unsigned long long speeds, unsigned long long duplexes, MediaStatus& status);

    static DevMutex lock_;

private:
    MgmtIfMedia& find(const char* op, const std::string& name) const;

    ProcNetDev* m_procNetDev;
    std::map<std::string, std::unique_ptr<MgmtIfMedia>> m_media;
    std::map<std::string, int> m_index;
    MediaPoll m_poll;
    uint32_t m_firstPoll = 1;
    int32_t m_bpFailures = 0;
    bool m_recheck = false;
    uint8_t m_slots;
};

// The class the factories create: N chassis slots.
template <int N>
class ChassisMgmtIfSvc : public ChassisMgmtIfImpl {
public:
    ChassisMgmtIfSvc() : ChassisMgmtIfImpl(N) {}
    ~ChassisMgmtIfSvc() override = default;
};

}  // namespace Hal

#endif
