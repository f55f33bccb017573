/*
 * Module detection, link status, the speed and duplex lists and module data reads all end in
 * throwNoSuchSvc with per-operation codes; port, offset and length go unchecked and data is left
 * unchanged.
 */
#include "core/NullSfpSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullSfpSvc::~NullSfpSvc() = default;

uint32_t NullSfpSvc::modDetect() {
    throwNoSuchSvc(NULL_OP_SFP_MODDETECT);
}

uint32_t NullSfpSvc::linkStatus() {
    throwNoSuchSvc(NULL_OP_SFP_LINKSTATUS);
}

void NullSfpSvc::getAllSpeeds(std::vector<SPEED>& /*speeds*/) {
    throwNoSuchSvc(NULL_OP_SFP_GETALLSPEEDS);
}

void NullSfpSvc::getAllDuplexes(std::vector<DUPLEX>& /*duplexes*/) {
    throwNoSuchSvc(NULL_OP_SFP_GETALLDUPLEXES);
}

void NullSfpSvc::sfpInfo(std::vector<unsigned char>& /*data*/, uint32_t /*port*/, uint32_t /*offset*/,
                         uint32_t /*length*/) {
    throwNoSuchSvc(NULL_OP_SFP_SFPINFO);
}

}  // namespace Hal
