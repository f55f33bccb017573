#include "guest/NimboPciSvc.h"

namespace Hal {

namespace {

const unsigned short kTrqDevid = 0xF110;
// The guest's TRQ belongs to no one instance.
const unsigned char kTrqIndex = 255;

}  // namespace

NimboPciSvc::NimboPciSvc(PciSource const& source) : HlprPciSvc(source) {
    m_hlpr->addPCIBridge(m_table);
    m_hlpr->addTRQ(m_table, kTrqDevid, kTrqIndex);
    m_hlpr->addVLBB(m_table);
    m_hlpr->addWorkerLiteCrypto(m_table);
    m_hlpr->addWorkerLiteCompression(m_table);
    m_hlpr->addNitrox3(m_table, 0, true);
}

}  // namespace Hal
