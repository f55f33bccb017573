/*
 * Gives the Q612 blades and the R612 appliance SFP services that report nothing: masks are 0 and
 * speed and duplex vectors stay untouched.
 */
#include "svc/sfp/FixedSfpSvcs.h"

namespace Hal {

K657chSfpSvc::~K657chSfpSvc() = default;

uint32_t K657chSfpSvc::modDetect() {
    return 0;
}

uint32_t K657chSfpSvc::linkStatus() {
    return 0;
}

void K657chSfpSvc::getAllSpeeds(std::vector<SPEED>&) {}

void K657chSfpSvc::getAllDuplexes(std::vector<DUPLEX>&) {}

void K657chSfpSvc::sfpInfo(std::vector<unsigned char>& data, uint32_t, uint32_t, uint32_t) {
    // The K657ch variant clears the caller's vector.
    data.clear();
}

R612SfpSvc::~R612SfpSvc() = default;

uint32_t R612SfpSvc::modDetect() {
    return 0;
}

uint32_t R612SfpSvc::linkStatus() {
    return 0;
}

void R612SfpSvc::getAllSpeeds(std::vector<SPEED>&) {}

void R612SfpSvc::getAllDuplexes(std::vector<DUPLEX>&) {}

// Here the caller's old bytes survive, so a caller wanting an empty result must clear `data`
// itself.
void R612SfpSvc::sfpInfo(std::vector<unsigned char>&, uint32_t, uint32_t, uint32_t) {}

}  // namespace Hal
