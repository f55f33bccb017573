/*
 * Keeps the host tty, a masked CMOS field and the management processor's console in step. setBaud
 * checks the code, moves the tty and writes the field with read-back verification. It then queues
 * a DoLumoAction, whose doLumoBaud runs the remote commands over ssh and calls restoreBaud when
 * they fail. prevBaud and prevField carry the old host state between these steps, and each step
 * reads or writes them under baudLock. Platforms differ only in their Layout.
 */
#include "svc/con/TKVConSvc.h"

#include <mutex>
#include <string>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

char const kSite[] = "svc/con/TKVConSvc";

// The management processor's shell, at the address of its RPC server.
std::string const kRemotePrefix = "/usr/bin/ssh -o BatchMode=yes -o ConnectTimeout=3 root@127.2.0.1 ";
// Output is discarded, so only the exit status tells success.
std::string const kRemoteSuffix = " > /dev/null 2>&1";
std::string const kBootEnv = "bootenv baudrate=";
std::string const kTty0 = "stty -F /dev/ttyS0 speed ";
std::string const kTty1 = "stty -F /dev/ttyS1 speed ";
std::string const kConShRestart = "/usr/bin/killall lumoconsh";

void logLine(LogLevel level, unsigned int line, std::string const& text) {
    LogDev::Ostream os;
    os(level, kSite, line, true) << text << std::endl;
}

std::string remote(std::string const& cmd) {
    return kRemotePrefix + cmd + kRemoteSuffix;
}

int runRemote(std::string const& line) {
    return norvcpp::SysExeCmd().systemCmd(line);
}

}  // namespace

TKVConSvc::TKVConSvc(uint8_t cmosIndex, unsigned indexPort, unsigned dataPort, uint8_t fieldMask)
    : cmosIndex(cmosIndex),
      indexPort(indexPort),
      dataPort(dataPort),
      fieldMask(fieldMask),
      baudLock("TKVConSvc") {}

TKVConSvc::~TKVConSvc() = default;

// A duplicate field value among the rows would leave baudByCmos holding the later rate.
TKVConSvc::TKVConSvc(Layout const& layout)
    : TKVConSvc(layout.cmosIndex, layout.indexPort, layout.dataPort, layout.fieldMask) {
    for (auto const& rate : layout.rates) {
        cmosByBaud[rate.baud] = rate.field;
        baudByCmos[rate.field] = rate.baud;
    }
}

uint8_t TKVConSvc::cmosVal(BAUD baud) {
    auto it = cmosByBaud.find(baud);
    if (it == cmosByBaud.end()) {
        throw BadParmSvcErr("uint8_t Hal::TKVConSvc::cmosVal(Hal::BAUD)");
    }
    return it->second;
}

BAUD TKVConSvc::baudVal(uint8_t value) {
    auto it = baudByCmos.find(value);
    if (it == baudByCmos.end()) {
        throw BadParmSvcErr("Hal::BAUD Hal::TKVConSvc::baudVal(uint8_t)");
    }
    return it->second;
}

uint8_t TKVConSvc::readField() {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    cmos.outByte(cmosIndex, indexPort);
    // Only the masked bits come back: with mask 0x0F, a byte of 0xAB reads as field 11, which is
    // 57600 on the bank-74 layout.
    return static_cast<uint8_t>(cmos.inByte(dataPort) & fieldMask);
}

uint8_t TKVConSvc::writeField(uint8_t field) {
    std::lock_guard<DevMutex> lock(CMOSDev::lock_);
    // The other bits of the byte belong to other BIOS settings.
    cmos.outByte(cmosIndex, indexPort);
    uint8_t byte = cmos.inByte(dataPort);
    // For example, byte 0xA3 with mask 0x07 and field 4 gives (0xA3 & 0xF8) | 4 = 0xA4.
    byte = static_cast<uint8_t>((byte & ~fieldMask) | (field & fieldMask));
    cmos.outByte(cmosIndex, indexPort);
    cmos.outByte(byte, dataPort);
    // This read-back is what setBaud compares with the requested field to catch a write that did
    // not hold.
    cmos.outByte(cmosIndex, indexPort);
    return static_cast<uint8_t>(cmos.inByte(dataPort) & fieldMask);
}

void TKVConSvc::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(baudLock);
    // Refused before the tty moves, so that tty and BIOS never disagree.
    uint8_t value = cmosVal(baud);
    // Recorded for the rollback below and for a later restoreBaud after a remote failure.
    prevBaud = HostConSvc::getBaud();
    if (prevBaud != baud) {
        HostConSvc::setBaud(baud);
    }
    prevField = readField();
    if (value != prevField) {
        // If the field does not read back as written, the tty and CMOS are rolled back and no
        // remote change is queued.
        if (writeField(value) != value) {
            logLine(LOG_LVL_WARNING, __LINE__,
                    "Host CMOS baud rate setting failed. Restore to original baud rate.");
            HostConSvc::setBaud(prevBaud);
            writeField(prevField);
            return;
        }
        logLine(LOG_LVL_INFO, __LINE__, "Host baud rate setting succeeded!");
    }
    // Queued even when neither the tty nor the field changed. The task takes baudLock, so its work
    // waits until this call has released it.
    ThreadedAction().run(new DoLumoAction(baud, this));
}

BAUD TKVConSvc::getBaud() {
    std::lock_guard<DevMutex> lock(baudLock);
    prevBaud = HostConSvc::getBaud();
    BAUD code = baudVal(readField());
    // The tty follows CMOS: if the field says 19200 while the tty runs at 115200, the tty switches
    // to 19200.
    if (HostConSvc::getBaud() != code) {
        HostConSvc::setBaud(code);
    }
    return code;
}

void TKVConSvc::restoreBaud() {
    std::lock_guard<DevMutex> lock(baudLock);
    // Each side is written only when it differs, so after an unchanged setBaud nothing is touched.
    if (HostConSvc::getBaud() != prevBaud) {
        HostConSvc::setBaud(prevBaud);
    }
    if (readField() != prevField) {
        writeField(prevField);
    }
}

void TKVConSvc::doLumoBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(baudLock);
    // prevBaud as it is now: a call that took the lock before this task
    // refreshed it.
    std::string const oldRate = std::to_string(uncnvrtBaud(prevBaud));
    // uncnvrtBaud throws for a code outside the table before any remote command runs.
    std::string const newRate = std::to_string(uncnvrtBaud(baud));
    std::string const bootNew = remote(kBootEnv + newRate);
    std::string const bootOld = remote(kBootEnv + oldRate);
    std::string const tty0New = remote(kTty0 + newRate);
    std::string const tty0Old = remote(kTty0 + oldRate);
    std::string const tty1New = remote(kTty1 + newRate);
    std::string const restart = remote(kConShRestart);

    bool failed = false;
    // The steps run in order: boot environment, shell restart, ttyS0, ttyS1. A failed tty step
    // reruns the earlier remote steps with the old rate, and a failed restart is only logged.
    if (runRemote(bootNew) != 0) {
        logLine(LOG_LVL_WARNING, __LINE__, "Setting LUMO " + bootNew + " failed ");
        failed = true;
    }
    // The console shell rereads the boot environment when it starts.
    if (runRemote(restart) != 0) {
        logLine(LOG_LVL_WARNING, __LINE__, "Restart lumoconsh failed");
    }
    // After a failed boot-environment write, neither remote tty is touched.
    if (!failed) {
        if (runRemote(tty0New) != 0) {
            logLine(LOG_LVL_WARNING, __LINE__, "Setting LUMO " + tty0New + " failed");
            runRemote(bootOld);
            failed = true;
        } else if (runRemote(tty1New) != 0) {
            logLine(LOG_LVL_WARNING, __LINE__, "Setting LUMO " + tty1New + " failed");
            runRemote(bootOld);
            runRemote(tty0Old);
            failed = true;
        }
    }
    if (!failed) {
        logLine(LOG_LVL_INFO, __LINE__, "LUMO baud rate setting succeed.");
        return;
    }
    logLine(LOG_LVL_WARNING, __LINE__,
            "LUMO baud rate setting from host failed. Restore to original baud rate.");
    // The remote reverts have already run, so the host side now falls back to the old rate as
    // well.
    restoreBaud();
}

DoLumoAction::~DoLumoAction() = default;

// Forwards the rate to the service given at construction.
void DoLumoAction::run() {
    svc->doLumoBaud(baud);
}

namespace {

// 38400 has no field value on any of them.
TKVConSvc::Layout const kPendrax = {
    0x37, 0x72, 0x73, 0x07, {{BAUD_9600, 4}, {BAUD_19200, 3}, {BAUD_57600, 1}, {BAUD_115200, 0}}};
// Two platforms share this layout: the low nibble of byte 0x8C, reached through ports 0x74 and
// 0x75.
TKVConSvc::Layout const kBank74 = {
    0x8C, 0x74, 0x75, 0x0F, {{BAUD_9600, 7}, {BAUD_19200, 8}, {BAUD_57600, 11}, {BAUD_115200, 12}}};

}  // namespace

PendraxConSvc::PendraxConSvc() : TKVConSvc(kPendrax) {}

CaldrixConSvc::CaldrixConSvc() : TKVConSvc(kBank74) {}

M637ConSvc::M637ConSvc() : TKVConSvc(kBank74) {}

}  // namespace Hal
