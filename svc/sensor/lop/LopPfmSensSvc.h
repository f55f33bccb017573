#ifndef HAL_SVC_SENSOR_LOPPFMSENSSVC_H
#define HAL_SVC_SENSOR_LOPPFMSENSSVC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "svc/sensor/lop/LopSensSvc.h"

namespace Hal {

// How a platform turns a supply's status word into its summary.
enum LopPwrRule : uint8_t {
    kPwrGalmuth,  // good: bits 1 and 2 clear; fan from bit 1; no input or output
    kPwrOstravin  // good: bits 1 and 2 set, bit 3 clear; input bit 1, output bit 2; no fan
};

// How a platform finds a temperature's high limit and what it does when the
// object has no alarm state.
enum LopHiLimitRule : uint8_t {
    kHiGalmuth,   // logs every state it looks at; drops the object
    kHiOstravin,  // drops the object
    kHiUlvareth   // warns and reports the threshold of the normal state
};

// One LOP platform's sensor summaries: which objects each query picks and
// by which rules. The platforms differ only in these.
struct LopPfmSensRules {
    const char* platform;
    bool askSlot;  // the blade asks its LOP for its slot
    std::array<uint16_t, 4> fans;
    std::size_t fanCount;
    uint16_t cpuTemp;
    uint16_t cpuFan;
    bool cpuNeedsFan;  // no CPU without its fan object
    std::array<uint16_t, 4> psus;
    std::size_t psuCount;
    std::array<uint8_t, 4> tempSubsys;
    std::size_t tempSubsysCount;
    LopPwrRule pwrRule;
    LopHiLimitRule hiRule;
    bool localTempFlag0;  // a local temperature object's flag is 0
};

extern const LopPfmSensRules kGalmuthSensRules;
extern const LopPfmSensRules kOstravinSensRules;
extern const LopPfmSensRules kUlvarethSensRules;
// Every LOP platform's rules, for the walk over the sensor tables.
extern const LopPfmSensRules* const kLopPfmSensRules[];
extern const std::size_t kLopPfmSensRuleCount;

// The summaries of a LOP platform, answered from the records the last
// getSensorData pass cached; no LOP command is sent. Until a first pass
// completes every query answers an empty list.
class LopPfmSensSvc : public LopSensSvc {
public:
    explicit LopPfmSensSvc(const LopPfmSensRules& rules);
    LopPfmSensSvc(const LopPfmSensRules& rules, LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~LopPfmSensSvc() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;

private:
    // The object when it is in the table and cached, else null.
    const LopSensObj* available(uint16_t id) const;
    // The high limit of a temperature record; false when the object is not
    // to be reported.
    bool hiLimit(const LopSensObj& obj, const xTEMP_SENSOR_OBJECT& rec, uint32_t& limit) const;

    const LopPfmSensRules& rules;
};

// R549 and R385 appliances.
class GalmuthSensSvc : public LopPfmSensSvc {
public:
    GalmuthSensSvc();
    GalmuthSensSvc(LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~GalmuthSensSvc() override;
};

// K665 and K385 appliances.
class OstravinSensSvc : public LopPfmSensSvc {
public:
    OstravinSensSvc();
    OstravinSensSvc(LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~OstravinSensSvc() override;
};

// Q665 blades.
class UlvarethSensSvc : public LopPfmSensSvc {
public:
    UlvarethSensSvc();
    UlvarethSensSvc(LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~UlvarethSensSvc() override;
};

}  // namespace Hal

#endif
