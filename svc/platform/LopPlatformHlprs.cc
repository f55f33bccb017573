/*
 * Carries out the CPLD and LOP chores that the lights-out platform services share. All of them
 * except logLopCpldEvents catch and log their errors instead of passing them on. LOP commands go
 * through LopCmdDev::sendLopCmd as a ten-byte head built by lopRequest, followed by any payload.
 * The sixth byte of the reply is the result code, and any non-zero value is treated as a refusal.
 * Reset counters are read with action 1 and are zeroed with action 2 only after every counter byte
 * has arrived.
 */
#include "svc/platform/LopPlatformHlprs.h"

#include <exception>
#include <iomanip>

#include "dev/lop/LopCmdDev.h"
#include "dev/lop/LopDevErr.h"
#include "svc/sensor/lop/LopCpldHlprs.h"
#include "svc/sensor/lop/LopObjIds.h"

namespace Hal {

namespace {

// These are the head size, the offset of the result code in the reply, and the size of the payload
// for the five two-byte reset counters.
const size_t kHead = 10;
const size_t kResultByte = 5;
const size_t kCounterBytes = 10;

struct ResetCounter {
    size_t at;
    const char* text;
};

// Each entry is an offset into the counter payload. A counter is two bytes with the low byte
// first, so a payload starting 0x2C 0x01 gives a total of 300.
const ResetCounter kResetCounters[] = {
    {0, "LUMO total reset count: "}, {2, "LUMO watchdog reset count: "}, {4, "LUMO power-on reset count: "},
    {6, "LUMO pin reset count: "},   {8, "LUMO software reset count: "},
};

// The CPLD registers whose events the start-up log reports, and whether the
// logged events are cleared.
const struct {
    uint8_t reg;
    bool clear;
} kEventRegs[] = {{6, false}, {16, true}, {20, true}, {26, true}};

// A LOP request head: action, object, sub-object, target, then the payload
// length; the status and the two reserved bytes stay zero.
std::vector<unsigned char> lopRequest(uint8_t action, uint16_t objId, uint8_t target, uint16_t payloadLen) {
    // The vector starts zero-filled, so bytes 3, 5, 8 and 9 are never set and go out as 0. For
    // example, payloadLen 10 gives 20 bytes with req[6] = 10 and req[7] = 0.
    std::vector<unsigned char> req(kHead + payloadLen, 0);
    req[0] = action;
    req[1] = static_cast<unsigned char>(objId & 0xFF);
    req[2] = static_cast<unsigned char>(objId >> 8);
    req[4] = target;
    req[6] = static_cast<unsigned char>(payloadLen & 0xFF);
    req[7] = static_cast<unsigned char>(payloadLen >> 8);
    return req;
}

}  // namespace

void appendLopCpldVersion(LopCpldHlprs& cpld, const char* src, std::vector<HwVerInfo::Device>& out) {
    std::string version = "N/A";
    try {
        std::ostringstream os;
        // Register 0 is printed in lowercase hex without padding: 0x1a gives "0x1a" and 0x05 gives
        // "0x5".
        os << "0x" << std::hex << static_cast<unsigned>(cpld.getCpldReg(0));
        version = os.str();
    } catch (DevErr& e) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, src, __LINE__, true) << "getCpldInfo error: " << e.what() << std::endl;
    }
    HwVerInfo::Device d;
    d.name = "cpld";
    d.kind = 4;
    d.description = "Norv CPLD";
    d.attributes["version"] = version;
    out.push_back(d);
}

void getLopCpldRegisters(LopCpldHlprs& cpld, const char* src, std::vector<LopCpldStat>& out) {
    try {
        cpld.getCpldInfo(out);
    } catch (DevErr& e) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, src, __LINE__, true) << "getLopCpldInfo error: " << e.what() << std::endl;
    }
}

void logLopCpldEvents(LopCpldHlprs& cpld) {
    // Register 6 is logged but not cleared; registers 16, 20 and 26 are cleared after they are
    // logged.
    for (const auto& r : kEventRegs) {
        cpld.logEventFromCpldReg(r.reg, r.clear);
    }
}

void logLopResetCounters(LopCmdDev& lop, const char* src) {
    LogDev::Ostream log;
    std::vector<unsigned char> req = lopRequest(1, RESET_COUNTS, LopCmdDev::kOwnLop, 0);
    // The reply is sized for the head plus all five counters. The size checks below handle a reply
    // that ends up shorter.
    std::vector<unsigned char> reply(kHead + kCounterBytes, 0);
    bool whole = false;
    try {
        lop.sendLopCmd(req, reply);
        if (reply[kResultByte] != 0) {
            // A refused read carries no counters; clearing now would wipe
            // counts nobody has seen.
            log(LOG_LVL_WARNING, src, __LINE__, true)
                << "logResetCounters get error: result code 0x" << std::hex
                << static_cast<unsigned>(reply[kResultByte]) << std::dec << ", counters kept" << std::endl;
            return;
        }
        // The counters are zeroed only when every counter byte arrived; a short reply is still
        // logged as far as it goes.
        whole = reply.size() >= kHead + kCounterBytes;
    } catch (LopDevErr& e) {
        log(LOG_LVL_WARNING, src, __LINE__, true) << "logResetCounters get error: " << e.what() << std::endl;
        return;
    } catch (std::exception& e) {
        log(LOG_LVL_WARNING, src, __LINE__, true)
            << "logResetCounters get exception: " << e.what() << std::endl;
        return;
    }
    for (const ResetCounter& c : kResetCounters) {
        size_t at = kHead + c.at;
        unsigned value = 0;
        // Each byte is read only if it is present. A counter cut off halfway shows just its low
        // byte, and a counter that is wholly missing reads 0 and is not logged.
        if (at < reply.size()) {
            value = reply[at];
        }
        if (at + 1 < reply.size()) {
            value |= static_cast<unsigned>(reply[at + 1]) << 8;
        }
        if (value != 0) {
            log(LOG_LVL_INFO, nullptr, 0, true) << c.text << value << std::endl;
        }
    }
    if (!whole) {
        log(LOG_LVL_WARNING, src, __LINE__, true)
            << "logResetCounters get error: reply holds " << (reply.size() - kHead) << " of " << kCounterBytes
            << " counter bytes, counters kept" << std::endl;
        return;
    }
    // Action 2 with a ten-byte zero payload writes every counter back to 0. The reply vector is
    // reused here, and its content is not examined.
    std::vector<unsigned char> clear = lopRequest(2, RESET_COUNTS, LopCmdDev::kOwnLop, kCounterBytes);
    try {
        lop.sendLopCmd(clear, reply);
    } catch (LopDevErr& e) {
        log(LOG_LVL_WARNING, src, __LINE__, true) << "logResetCounters set error: " << e.what() << std::endl;
    } catch (std::exception& e) {
        log(LOG_LVL_WARNING, src, __LINE__, true)
            << "logResetCounters set exception: " << e.what() << std::endl;
    }
}

void sendLopPowerOff(LopCmdDev& lop, uint8_t target, const char* failed, const char* advice) {
    try {
        std::vector<unsigned char> req = lopRequest(2, BLADE_POWER_CONTROL, target, 1);
        std::vector<unsigned char> reply;
        lop.sendLopCmd(req, reply);
        // A refused power-off leaves the board running as hot as before.
        if (reply.size() > kResultByte && reply[kResultByte] != 0) {
            throw LopDevErr("power-off refused", reply[kResultByte]);
        }
    } catch (std::exception& e) {
        LogDev::Ostream log;
        // This is logged at emergency level, and nothing is thrown to the caller.
        log(LOG_LVL_EMERG, nullptr, 0, true) << failed << "(" << e.what() << "). " << advice << std::endl;
    }
}

}  // namespace Hal
