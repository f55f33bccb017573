/*
 * An annunciator whose every LED and LCD operation ends in throwNoSuchSvc, each with its own
 * operation code, so callers get a refusal rather than a silent no-op.
 */
#include "core/NullAnnunSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullAnnunSvc::~NullAnnunSvc() = default;

void NullAnnunSvc::ledInit() {
    throwNoSuchSvc(NULL_OP_ANNUN_LEDINIT);
}

void NullAnnunSvc::ledSet(LedFunction& /*led*/, LedColor& /*color*/, uint32_t& /*blink*/, uint32_t& /*slot*/,
                          uint32_t& /*timeout*/) {
    throwNoSuchSvc(NULL_OP_ANNUN_LEDSET);
}

void NullAnnunSvc::lcdRegister(uint16_t /*slot*/) {
    throwNoSuchSvc(NULL_OP_ANNUN_LCDREGISTER);
}

void NullAnnunSvc::lcdUnregister() {
    throwNoSuchSvc(NULL_OP_ANNUN_LCDUNREGISTER);
}

}  // namespace Hal
