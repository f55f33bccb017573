#ifndef HAL_SVC_SENSOR_Q612ZA1SENSIMPL_H
#define HAL_SVC_SENSOR_Q612ZA1SENSIMPL_H

#include <vector>

#include "svc/sensor/blade/K657BaseSensSvc.h"

namespace Hal {

// The chassis blades whose temperatures are the base's eight sensors and
// whose rails the chassis statistics name: Q612, K657W3 and K657W4. They
// differ only in their rail tables and in whether the power-supply report
// logs, so one body serves all three.
class Q612FamilySensImpl : public K657BaseSensSvc {
public:
    struct Profile {
        RailTable rails;
        // The source named by the power-supply lines; null: no lines.
        const char* pwrLogFile;
    };

    Q612FamilySensImpl(const Profile& profile, int numfan, int numtmp, int numpwr, int numcpu,
                       CanPicCmdDev& pic = canPicCmdDevBus1(), VoltraneCpldDev& cpldDev = voltraneCpldDev());
    ~Q612FamilySensImpl() override;

    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    void convertChassisPwr() override;

protected:
    int numfan;
    int numtmp;
    int numpwr;
    int numcpu;

private:
    const Profile& profile;
};

class Q612Za1SensImpl : public Q612FamilySensImpl {
public:
    static const Profile kProfile;
    Q612Za1SensImpl(int numfan, int numtmp, int numpwr, int numcpu, CanPicCmdDev& pic = canPicCmdDevBus1(),
                    VoltraneCpldDev& cpldDev = voltraneCpldDev())
        : Q612FamilySensImpl(kProfile, numfan, numtmp, numpwr, numcpu, pic, cpldDev) {}
};

class K657W3SensImpl : public Q612FamilySensImpl {
public:
    static const Profile kProfile;
    K657W3SensImpl(int numfan, int numtmp, int numpwr, int numcpu, CanPicCmdDev& pic = canPicCmdDevBus1(),
                   VoltraneCpldDev& cpldDev = voltraneCpldDev())
        : Q612FamilySensImpl(kProfile, numfan, numtmp, numpwr, numcpu, pic, cpldDev) {}
};

class K657W4SensImpl : public Q612FamilySensImpl {
public:
    static const Profile kProfile;
    K657W4SensImpl(int numfan, int numtmp, int numpwr, int numcpu, CanPicCmdDev& pic = canPicCmdDevBus1(),
                   VoltraneCpldDev& cpldDev = voltraneCpldDev())
        : Q612FamilySensImpl(kProfile, numfan, numtmp, numpwr, numcpu, pic, cpldDev) {}
};

}  // namespace Hal

#endif
