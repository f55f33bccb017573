/*
 * Drives the Brimlo boards' SFP signals through the ADM1026 monitor. Construction writes 0xAA to
 * each pin configuration register the board lists. After that, each presence or link query reads
 * the signal's source registers into the byte array that sfpMask decodes. Module EEPROM reads pass
 * to the SccpSfpInfo member.
 */
#include "svc/sfp/Adm1026SfpSvc.h"

namespace Hal {

namespace {

// The driver's count: one attempt and four more, a second apart.
int const kRetries = 4;
uint8_t const kInputs = 0xAA;

// The 8044 configures register 10 only; the 7652, whose tables cover four ports instead of two,
// also configures register 11.
uint8_t const k8044PinRegs[] = {10};
uint8_t const k7652PinRegs[] = {10, 11};

}  // namespace

Adm1026SfpSvc::Adm1026SfpSvc(SfpBoard const& board, I2cDev& adm, uint8_t const* pinRegs,
                             std::size_t pinRegCount)
    : SfpSignalSvc(board), adm(adm) {
    // A failing write throws out of the loop, so the registers after it are left unset and the
    // constructor never completes.
    for (std::size_t i = 0; i < pinRegCount; ++i) {
        adm.smbWrite(pinRegs[i], kInputs, kRetries);
    }
}

Adm1026SfpSvc::~Adm1026SfpSvc() = default;

void Adm1026SfpSvc::readSources(SfpSignal const& signal, SfpSources& bytes) {
    for (std::size_t i = 0; i < signal.sourceCount; ++i) {
        // The read is narrowed to a byte and stored at the register's own number, which is where
        // SfpPin.source looks: register 0x25 lands in bytes[0x25].
        bytes[signal.sources[i]] = static_cast<uint8_t>(adm.smbRead(signal.sources[i], kRetries));
    }
}

void Adm1026SfpSvc::sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset,
                            uint32_t length) {
    info.sfpInfo(data, port, offset, length);
}

// sizeof gives the element count here only because the elements are uint8_t; for the 7652 array it
// is 2.
Brimlo8044SfpSvc::Brimlo8044SfpSvc(I2cDev& adm)
    : Adm1026SfpSvc(SfpBoards::brimlo8044, adm, k8044PinRegs, sizeof k8044PinRegs) {}

Brimlo7652SfpSvc::Brimlo7652SfpSvc(I2cDev& adm)
    : Adm1026SfpSvc(SfpBoards::brimlo7652, adm, k7652PinRegs, sizeof k7652PinRegs) {}

}  // namespace Hal
