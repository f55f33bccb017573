#include "svc/annun/AnnunSvc.h"

namespace Hal {

AnnunSvc::~AnnunSvc() = default;

void AnnunSvc::ledGet(LedFunction& /*led*/, LedColor& /*color*/, uint32_t& /*blink*/, uint32_t& /*slot*/,
                      uint32_t& /*timeout*/) {}

bool AnnunSvc::lcdIsActive() {
    return false;
}

void AnnunSvc::lcdToBroadcast() {}

bool AnnunSvc::lcdGetUserDisabled() const {
    return false;
}

void AnnunSvc::lcdSetUserDisabled(bool /*disabled*/) {}

void AnnunSvc::fwSetUpdating(bool /*updating*/) {}

bool AnnunSvc::fwGetUpdating() const {
    return false;
}

bool AnnunSvc::lcdAvailable() {
    return true;
}

void AnnunSvc::hdLedSet(int /*hdnum*/, HdLedNum& /*led*/, bool /*on*/, bool /*blink*/) {}

}  // namespace Hal
