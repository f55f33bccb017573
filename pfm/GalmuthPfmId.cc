#include "pfm/GalmuthPfmId.h"

#include "pfm/ApplPfmLine.h"

GalmuthPfmId::GalmuthPfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached) {}

GalmuthPfmId::~GalmuthPfmId() = default;

bool GalmuthPfmId::pfmHwFileRead() {
    return Hal::applHwFileRead(*this, Hal::applPfmLine(kInstName));
}

// Runs only when the cache named no accepted type. Nothing here can write an
// accepted type, so the installation's file must stay as it is: forgetting
// the revision read from it keeps the sequence from rewriting it.
void GalmuthPfmId::pfmDtctBoard() {
    board.clear();
}
