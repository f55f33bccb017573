/*
 * Runs one signal query: zeroed source bytes, the subclass's hardware read, then the table decode.
 */
#include "svc/sfp/SfpSignalSvc.h"

namespace Hal {

SfpSignalSvc::~SfpSignalSvc() = default;

uint32_t SfpSignalSvc::query(SfpSignal const& signal) {
    // A source the subclass leaves unfilled reads as 0, so an active-low pin on it would report
    // its port as signalled.
    SfpSources bytes = {};
    readSources(signal, bytes);
    return sfpMask(signal, bytes);
}

uint32_t SfpSignalSvc::modDetect() {
    return query(m_board.presence);
}

uint32_t SfpSignalSvc::linkStatus() {
    return query(m_board.link);
}

void SfpSignalSvc::getAllSpeeds(std::vector<SPEED>& /*speeds*/) {}

void SfpSignalSvc::getAllDuplexes(std::vector<DUPLEX>& /*duplexes*/) {}

}  // namespace Hal
