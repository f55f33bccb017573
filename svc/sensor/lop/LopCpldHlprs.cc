/*
 * Reads and writes the blade CPLD registers through the LOP command device, addressing object 14
 * with the register offset as sub-object and the 0xFF byte. init() builds the register table from
 * kRegisters and fills the static event map from kEvents. getCpldInfo() then reads every table
 * row, and logEventFromCpldReg() looks up each set bit of one register in the event map. Single
 * reads and writes throw LopDevErr. The bulk and event paths catch DevErr and log a warning
 * instead. The per-process object is a Loki singleton, created by the first instance() call.
 */
#include "svc/sensor/lop/LopCpldHlprs.h"

#include <loki/Singleton.h>

#include <cstring>
#include <sstream>

#include "core/LogDev.h"

namespace Hal {

namespace {

const char kSrc[] = "LopCpldHlprs";

const uint16_t kCpldObj = 14;
const uint8_t kOwnLop = 0xFF;
// This is the first byte of a setCpldReg request.
const uint8_t kSet = 2;

// The single-threaded policy takes no lock when the instance is created.
typedef Loki::SingletonHolder<LopCpldHlprs, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded,
                              Loki::Mutex>
    LopCpldHlprsHolder;

struct RegRow {
    uint8_t offset;
    const char* name;
};

// Rows run in ascending offset order, and getCpldInfo reads and appends them in this order.
const RegRow kRegisters[] = {
    {0x00, "VERSION"},
    {0x01, "MAGIC_KEY"},
    {0x02, "NVRAM1"},
    {0x03, "NVRAM2"},
    {0x04, "FRONT_PANEL_LED"},
    {0x05, "MEZZ_GPIO"},
    {0x06, "COMMON_STATUS"},
    {0x07, "SYS_ERR"},
    {0x08, "POWER_CTRL"},
    {0x09, "CONSOLE_MUX_CTRL"},
    {0x0A, "LCD_STATUS_ARLARM_REG"},
    {0x10, "LOP_RST_LOG"},
    {0x11, "LOP_RST_CNTER1"},
    {0x12, "LOP_RST_CNTER2"},
    {0x13, "LOP_RST_CNTER3"},
    {0x14, "HOST_RST_LOG"},
    {0x15, "HOST_RST_CNTER1"},
    {0x16, "HOST_RST_CNTER2"},
    {0x17, "HOST_RST_CNTER3"},
    {0x18, "HOST_RST_CNTER4"},
    {0x19, "HOST_RST_CNTER5"},
    {0x1A, "POWER_EVT_LOG"},
    {0x1B, "POWER_EVT_CNTER1"},
    {0x1C, "POWER_EVT_CNTER2"},
    {0x1D, "POWER_EVT_CNTER3"},
    {0x20, "POWER_CONV_HEALTH_1"},
    {0x24, "POWER_CONV_HEALTH_CNTER1"},
    {0x25, "POWER_CONV_HEALTH_CNTER2"},
    {0x26, "POWER_CONV_HEALTH_CNTER3"},
    {0x27, "POWER_CONV_HEALTH_CNTER4"},
    {0x28, "POWER_CONV_HEALTH_CNTER5"},
    {0x29, "POWER_CONV_HEALTH_CNTER6"},
    {0x2A, "POWER_CONV_HEALTH_CNTER7"},
    {0x40, "BP_MEZZ_STATUS"},
    {0x41, "TRUE_SLOT_ID"},
    {0x42, "COMPLIMENT_SLOT_ID"},
    {0x50, "LPC_DECODE"},
    {0x51, "LPC_DECODE1"},
    {0x52, "LPC_DECODE2"},
    {0x53, "LPC_DECODE3"},
    {0x54, "LPC_DECODE4"},
    {0x55, "LPC_DECODE5"},
    {0x56, "LPC_DECODE6"},
    {0x57, "LPC_DECODE7"},
    {0x60, "FAN_PWM_CTRL"},
    {0x67, "FAN_TACH_CTRL"},
    {0x68, "FAN_TACH"},
};

struct EventRow {
    uint8_t reg;
    uint8_t bit;
    LogLevel level;
    const char* text;
};

// Any bit not listed here is ignored by logEventFromCpldReg and is not written back.
const EventRow kEvents[] = {
    {0x06, 7, LOG_LVL_NOTICE, "CPLD indicates prior power-up or standby power well fault"},
    {0x06, 6, LOG_LVL_NOTICE, "CPLD indicates prior Host CPU subsystem power-off"},
    {0x06, 2, LOG_LVL_NOTICE, "CPLD indicates prior System error"},
    {0x06, 1, LOG_LVL_NOTICE, "CPLD indicates prior Host CPU subsystem reset"},
    {0x06, 0, LOG_LVL_NOTICE, "CPLD indicates prior LOP reset"},
    {0x10, 2, LOG_LVL_NOTICE, "LOP reset caused by Lop itself"},
    {0x10, 1, LOG_LVL_NOTICE, "LOP reset due to internal signal HOST_LOP_RST_L"},
    {0x10, 0, LOG_LVL_NOTICE, "LOP reset due to internal signal STBY_PWRDONE "},
    {0x14, 4, LOG_LVL_NOTICE, "Host CPU subsystem reset due to Internal Signal ICH_KBRST_L"},
    {0x14, 3, LOG_LVL_NOTICE, "Host CPU subsystem reset caused by Host"},
    {0x14, 2, LOG_LVL_NOTICE, "Host CPU subsystem reset caused by SW rest"},
    {0x14, 1, LOG_LVL_NOTICE, "Host CPU subsystem reset due to Internal Signal PLTRST_L"},
    {0x14, 0, LOG_LVL_NOTICE, "Host CPU subsystem reset caused by reset pushbutton"},
    {0x1A, 2, LOG_LVL_NOTICE, "Host CPU subsystem power-off event caused by LOP subsystem"},
    {0x1A, 1, LOG_LVL_WARNING, "Host CPU subsystem power-off event caused by Super IO"},
    {0x1A, 0, LOG_LVL_NOTICE, "Host CPU subsystem power-off caused by power button"},
};

// Register 0x14, bit 3 gives 0x14 * 8 + 3 = 163, and 0x1A, bit 2 gives 210. The result is cast to
// 8 bits, so from register 0x20 up keys wrap around: 0x20, bit 0 gives 0.
uint8_t eventKey(uint8_t reg, unsigned int bit) {
    return static_cast<uint8_t>(reg * 8 + bit);
}

}  // namespace

// The map is shared by all instances. A repeated init() writes the same keys with the same data.
std::map<uint8_t, LopCpldHlprs::LogDat> LopCpldHlprs::logMap_;

LopCpldHlprs::LopCpldHlprs() : LopCpldHlprs(lopCmdDevInstance()) {}

LopCpldHlprs::LopCpldHlprs(LopCmdDev& dev) : lop(&dev) {
    init();
}

LopCpldHlprs::~LopCpldHlprs() = default;

LopCpldHlprs& LopCpldHlprs::instance() {
    return LopCpldHlprsHolder::Instance();
}

void LopCpldHlprs::init() {
    for (const EventRow& e : kEvents) {
        logMap_[eventKey(e.reg, e.bit)] = LogDat{e.level, e.text};
    }
    // The table is cleared first so that a second init() does not duplicate rows.
    regs.clear();
    for (const RegRow& r : kRegisters) {
        LopCpldStat row;
        row.offset = r.offset;
        // At most sizeof(regname) - 1 bytes are copied, so a longer name is cut short.
        std::strncpy(row.regname, r.name, sizeof(row.regname) - 1);
        row.val = 0;
        regs.push_back(row);
    }
}

uint8_t LopCpldHlprs::getCpldReg(uint8_t offset) {
    std::vector<unsigned char> data;
    // The reply bytes land in data, and a non-zero result means the read failed.
    unsigned char result = lop->sendLopSimpleGetCmd(kCpldObj, data, kOwnLop, offset);
    // A failed read carries no register value: nothing to return or log.
    if (result != 0) {
        std::ostringstream os;
        os << "getCpldReg: LOP result 0x" << std::hex << static_cast<unsigned int>(result)
           << " for register 0x" << static_cast<unsigned int>(offset);
        throw LopDevErr(os.str().c_str(), result);
    }
    // An empty reply throws std::out_of_range rather than LopDevErr.
    return data.at(0);
}

void LopCpldHlprs::setCpldReg(uint8_t offset, uint8_t value) {
    // The layout is: the set command, object 14 as low then high byte (0x0E, 0x00), the offset,
    // the 0xFF byte, fixed bytes, and the value last.
    std::vector<unsigned char> request = {kSet,
                                          static_cast<unsigned char>(kCpldObj & 0xFF),
                                          static_cast<unsigned char>(kCpldObj >> 8),
                                          offset,
                                          kOwnLop,
                                          0,
                                          1,
                                          0,
                                          0,
                                          0,
                                          value};
    std::vector<unsigned char> reply;
    lop->sendLopCmd(request, reply);
    // A reply too short to hold the result byte counts as success.
    unsigned char result = reply.size() > morid::LopUdp::kResultAt ? reply[morid::LopUdp::kResultAt] : 0;
    if (result != 0) {
        std::ostringstream os;
        os << "setCpldReg: LOP result 0x" << std::hex << static_cast<unsigned int>(result)
           << " for register 0x" << static_cast<unsigned int>(offset);
        throw LopDevErr(os.str().c_str(), result);
    }
}

// The rows are appended to out, which is not cleared. A good read also stores its value in regs; a
// failed one keeps the old value and skips the row.
void LopCpldHlprs::getCpldInfo(std::vector<LopCpldStat>& out) {
    for (LopCpldStat& row : regs) {
        try {
            row.val = getCpldReg(row.offset);
            out.push_back(row);
        } catch (const DevErr& e) {
            LogDev::Ostream log;
            log(LOG_LVL_WARNING, kSrc, __LINE__, true)
                << "getLopCpldInfo read CPLD register 0x" << std::hex << static_cast<unsigned int>(row.offset)
                << " error: " << e.what() << std::endl;
        }
    }
}

void LopCpldHlprs::logEventFromCpldReg(uint8_t offset, bool writeBack) {
    try {
        uint8_t value = getCpldReg(offset);
        uint8_t logged = 0;
        // Bits are checked from low to high, so log lines come out in that order.
        for (unsigned int bit = 0; bit < 8; ++bit) {
            if ((value & (1u << bit)) == 0) {
                continue;
            }
            auto it = logMap_.find(eventKey(offset, bit));
            if (it == logMap_.end()) {
                continue;
            }
            LogDev::Ostream log;
            log(it->second.level, nullptr, 0, true) << it->second.text << std::endl;
            logged = static_cast<uint8_t>(logged | (1u << bit));
        }
        // Only bits that produced a log line are written back. For register 0x10, a value of 0x09
        // logs bit 0 only (bit 3 has no entry), so 0x01 is written.
        if (writeBack && logged != 0) {
            setCpldReg(offset, logged);
        }
    } catch (const DevErr& e) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true) << "logEventFromCpldReg error: " << e.what() << std::endl;
    }
}

}  // namespace Hal
