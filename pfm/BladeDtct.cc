/*
 * Resolves the blade detectors' devices, either the process singletons or test replacements kept
 * in one file-local record, and wraps a factory's loader or store service for them. The CPLD probe
 * holds the command device's lock, reads the PLD version and the board revision byte in two
 * commands, and turns the byte into a revision code with a shift that depends on the version. A
 * small table turns the code into the board text and its proto message; an unknown code is only
 * logged and leaves det.board as it was.
 */
#include "pfm/BladeDtct.h"

#include <memory>
#include <mutex>

#include "core/LogDev.h"
#include "core/SvcFtry.h"
#include "dev/can/CanPicCmdDev.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/pci/PciDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "dev/can/VoltraneSeeprom.h"
#include "dev/sock/CanUdp.h"
#include "pfm/PfmDtctHlprs.h"
#include "svc/loader/LoaderSvc.h"

namespace Hal {

namespace {

// Default-constructed, so every member starts null and each accessor returns its singleton until
// setBladeDtctDevsForTest puts a device in place.
BladeDtctDevs testDevs;

const unsigned char kReadBlock1 = 0x41;
const unsigned char kReadBlock0 = 0x40;
const unsigned char kBlockLength = 8;
// Where the probe finds its bytes in the replies' data.
const unsigned kPldVersionAt = 0;
const unsigned kBoardRevAt = 6;
// From this PLD version on the revision code sits one bit lower.
const uint16_t kPldVersionShift4 = 0x12;

// Revision code to board text and the proto line it is logged with.
struct RevCodeRow {
    uint16_t code;
    char const* board;
    unsigned proto;
};
const RevCodeRow kRevCodes[] = {
    {0, "Za1", 0}, {1, "Ru2", 1}, {2, "Pu3", 2}, {10, "Pu3", 2}, {3, "Pu4", 3},
};

}  // namespace

CanPicCmdDev& bladeCanPicDev() {
    return testDevs.canPicDev != nullptr ? *testDevs.canPicDev : canPicCmdDevBus1();
}

VoltraneSeeprom& bladeVoltraneSeeprom() {
    return testDevs.voltraneSeeprom != nullptr ? *testDevs.voltraneSeeprom : voltraneSeeprom();
}

UlvarethSeepromDev& bladeUlvarethSeeprom() {
    return testDevs.ulvarethSeeprom != nullptr ? *testDevs.ulvarethSeeprom : ulvarethSeepromDevInstance();
}

PciDev& bladePciDev() {
    return testDevs.pci != nullptr ? *testDevs.pci : PciDev::instance();
}

// Members are copied as pointers, so the test's devices must outlive their use here.
void setBladeDtctDevsForTest(BladeDtctDevs const* devs) {
    testDevs = devs != nullptr ? *devs : BladeDtctDevs();
}

void bladeLog(LogLevel level, std::string const& text) {
    LogDev::Ostream os;
    os(level, nullptr, 0, true) << text << std::endl;
}

bool bladeFwUpdate(std::string const& key) {
    std::unique_ptr<SvcFtry> ftry(createSvcFtry(key));
    std::unique_ptr<LoaderSvc> loader(ftry->DoCreate(Type2Type<LoaderSvc>()));
    // Nothing reads this flag after update_fw; only its return value reaches the caller.
    bool rebootNeeded = false;
    return loader->update_fw(rebootNeeded);
}

void bladeMezzRecord(std::string const& key, StoreSvc::VoltraneSeepromData& out) {
    std::unique_ptr<SvcFtry> ftry(createSvcFtry(key));
    std::unique_ptr<StoreSvc> store(ftry->DoCreate(Type2Type<StoreSvc>()));
    // Resets the record first, so fields the store does not fill stay zero.
    out = StoreSvc::VoltraneSeepromData();
    store->getMezzanineSeeprom(out);
}

void cpldDtctBoard(PfmDtctHlprs& det, CpldDtctMsgs const& msgs) {
    if (msgs.readingCpld != nullptr) {
        bladeLog(LOG_LVL_INFO, msgs.readingCpld);
    }
    CanPicCmdDev& dev = bladeCanPicDev();
    // No other user of the device may slip a command in between the two.
    std::lock_guard<CanPicCmdDev> g(dev);
    morid::CanUdp req, rsp;
    req.setCode(kReadBlock1);
    // Both commands use this length, because req is reused and only its code changes before the
    // second one.
    req.setDataLen(kBlockLength);
    dev.exeCmd(req, rsp);
    uint16_t pldVersion = rsp.data[kPldVersionAt];
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, nullptr, 0, true) << msgs.pldVersion << std::hex << pldVersion << std::endl;
    }
    req.setCode(kReadBlock0);
    dev.exeCmd(req, rsp);
    unsigned char rev = rsp.data[kBoardRevAt];
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, nullptr, 0, true) << msgs.boardRev << std::hex << unsigned(rev) << std::endl;
    }
    // Example: a revision byte of 0x45 with PLD version 0x11 shifts by 5 to code 2, "Pu3"; with
    // version 0x12 or later it shifts by 4 to code 4, which has no row.
    det.boardRev = static_cast<uint16_t>(rev >> (pldVersion < kPldVersionShift4 ? 5 : 4));
    // The first matching row wins, and the return skips the unrecognised-revision line.
    for (RevCodeRow const& row : kRevCodes) {
        if (row.code == det.boardRev) {
            det.board = row.board;
            bladeLog(LOG_LVL_INFO, msgs.proto[row.proto]);
            return;
        }
    }
    // det.boardRev keeps the unknown code while det.board is left untouched.
    LogDev::Ostream os;
    os(LOG_LVL_INFO, nullptr, 0, true) << msgs.unrecognizedRev << std::hex << det.boardRev << std::endl;
}

void cpldFwRecovery(std::string const& key, CpldDtctMsgs const& msgs) {
    // Exceptions from the factory or loader pass through without either line being logged.
    bladeLog(LOG_LVL_INFO, bladeFwUpdate(key) ? msgs.fwOk : msgs.fwFailed);
}

}  // namespace Hal
