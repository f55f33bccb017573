/*
 * Serves the Jorm, Ormkil and K53 switch cards. Each query reads the listed CPLD registers into
 * the source array, at their register numbers, for sfpMask. EEPROM reads pass to the SccpSfpInfo
 * member. The three subclasses differ only in their board table.
 */
#include "svc/sfp/SccpCpldSfpSvc.h"

namespace Hal {

SccpCpldSfpSvc::SccpCpldSfpSvc(SfpBoard const& board, SccpCpldDev& cpld) : SfpSignalSvc(board), cpld(cpld) {}

SccpCpldSfpSvc::~SccpCpldSfpSvc() = default;

void SccpCpldSfpSvc::readSources(SfpSignal const& signal, SfpSources& bytes) {
    for (std::size_t i = 0; i < signal.sourceCount; ++i) {
        // For K53 this is four reads, registers 12, 9, 10 and 11, in that order.
        bytes[signal.sources[i]] = cpld.read(signal.sources[i]);
    }
}

void SccpCpldSfpSvc::sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset,
                             uint32_t length) {
    info.sfpInfo(data, port, offset, length);
}

JormSfpSvc::JormSfpSvc(SccpCpldDev& cpld) : SccpCpldSfpSvc(SfpBoards::jorm, cpld) {}

OrmkilSfpSvc::OrmkilSfpSvc(SccpCpldDev& cpld) : SccpCpldSfpSvc(SfpBoards::ormkil, cpld) {}

K53SfpSvc::K53SfpSvc(SccpCpldDev& cpld) : SccpCpldSfpSvc(SfpBoards::k53, cpld) {}

}  // namespace Hal
