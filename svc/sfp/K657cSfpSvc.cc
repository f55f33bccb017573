/*
 * Reads a K657 blade's SFP signals from its PIC over CAN. One command 20 per query fills source
 * bytes 0 to 5, which the k657c table decodes active low. EEPROM reads yield nothing.
 */
#include "svc/sfp/K657cSfpSvc.h"

#include "dev/can/CanDevErr.h"
#include "dev/sock/CanUdp.h"

namespace Hal {

namespace {

// The request length sent with command 20; its data bytes stay zero.
unsigned char const kRequestBytes = 7;
unsigned char const kStateBytes = 6;

}  // namespace

K657cSfpSvc::K657cSfpSvc(CanPicCmdDev& pic) : SfpSignalSvc(SfpBoards::k657c), pic(pic) {}

K657cSfpSvc::~K657cSfpSvc() = default;

void K657cSfpSvc::readSources(SfpSignal const& /*signal*/, SfpSources& bytes) {
    morid::CanUdp req, rsp;  // seven zero data bytes
    pic.remoteCanCmd(req, rsp, kSfpState, kRequestBytes, 0, false);
    int got = rsp.dataLen();
    if (got < kStateBytes) {
        throw CanDevErr("SFP state reply too short", got);
    }
    // The `signal` argument is unused: all six bytes are copied for presence and link alike, at
    // source numbers 0 to 5 as kPicBytes lists them.
    for (unsigned char i = 0; i < kStateBytes; ++i) {
        bytes[i] = rsp.data[i];
    }
}

void K657cSfpSvc::sfpInfo(std::vector<unsigned char>& data, uint32_t, uint32_t, uint32_t) {
    data.clear();
}

}  // namespace Hal
