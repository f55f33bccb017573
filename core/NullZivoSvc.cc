/*
 * Refuses every ASIC operation by throwing NoSuchSvcErr with that operation's signature text from
 * the shared table.
 */
#include "core/NullZivoSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullZivoSvc::~NullZivoSvc() = default;

void NullZivoSvc::resetChip(bool /*hold*/) {
    throwNoSuchSvc(NULL_OP_ZIVO_RESETCHIP);
}

void NullZivoSvc::resetCam(bool /*hold*/) {
    throwNoSuchSvc(NULL_OP_ZIVO_RESETCAM);
}

// The six out-parameters are left unchanged because the call throws first.
void NullZivoSvc::getSdramData(uint8_t& /*rowBits*/, uint8_t& /*colBits*/, uint8_t& /*ranks*/,
                               uint8_t& /*width*/, uint8_t& /*banks*/, uint8_t& /*density*/) {
    throwNoSuchSvc(NULL_OP_ZIVO_GETSDRAMDATA);
}

const char* NullZivoSvc::getVersion() const {
    throwNoSuchSvc(NULL_OP_ZIVO_GETVERSION);
}

}  // namespace Hal
