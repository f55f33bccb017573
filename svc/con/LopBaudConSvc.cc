/*
 * Sends the console rate to the LOP and reads it back. setLopBaud packs the rate little-endian
 * into a set request that goes out through cmdDev. getLopBaud fetches object 164 and unpacks it,
 * and cnvrtBaud turns the result into a code. Log lines carry the site that the platform class
 * passes in.
 */
#include "svc/con/LopBaudConSvc.h"

#include <exception>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "dev/sock/LopUdp.h"

namespace Hal {

namespace {

uint16_t const kRateObj = 164;
uint8_t const kSet = 2;
std::size_t const kRateSize = 4;

}  // namespace

LopBaudConSvc::LopBaudConSvc(LopCmdDev& dev, char const* site) : cmdDev(dev), m_site(site) {
    // The call is qualified to reach the tty, because this class's own setBaud would go to the
    // LOP.
    HostConSvc::setBaud(BAUD_115200);
}

LopBaudConSvc::~LopBaudConSvc() = default;

void LopBaudConSvc::warn(unsigned int line, char const* text, char const* detail) {
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, m_site, line, true) << text << detail << std::endl;
}

void LopBaudConSvc::getValidBaudRate(std::vector<uint32_t>& rates) {
    rates = {9600, 19200, 38400, 57600, 115200};
}

void LopBaudConSvc::setBaud(BAUD baud) {
    setLopBaud(baud);
}

BAUD LopBaudConSvc::getBaud() {
    return getLopBaud();
}

void LopBaudConSvc::setLopBaud(BAUD baud) {
    // BAUD_NONE is in the table and would be sent as rate 0.
    uint32_t rate = static_cast<uint32_t>(uncnvrtBaud(baud));
    morid::LopUdp set;
    set.action = kSet;
    set.obj_id = kRateObj;
    set.sub_obj = 0;
    set.slot_id = LopCmdDev::kOwnLop;
    set.len = kRateSize;
    // Least significant byte first: 115200 (0x0001C200) goes out as 00 C2 01 00.
    for (std::size_t i = 0; i < kRateSize; ++i) {
        set.payload.push_back(static_cast<uint8_t>(rate >> (8 * i)));
    }
    std::vector<unsigned char> request = set.encode();
    std::vector<unsigned char> reply;
    try {
        cmdDev.sendLopCmd(request, reply);
    } catch (LopDevErr const& e) {
        warn(__LINE__, "setLopBaud Dev error: ", e.what());
        throw;
    } catch (std::exception const& e) {
        warn(__LINE__, "setLopBaud exception: ", e.what());
        throw;
    }
}

BAUD LopBaudConSvc::getLopBaud() {
    std::vector<unsigned char> data;
    try {
        cmdDev.sendLopSimpleGetCmd(kRateObj, data, LopCmdDev::kOwnLop, 0);
    } catch (DevErr const& e) {
        warn(__LINE__, "getLopBaud error: ", e.what());
        return BAUD_NONE;
    }
    if (data.size() != kRateSize) {
        warn(__LINE__, "getLopBaud: lop data size does not match ");
        badPacket();
    }
    uint32_t rate = 0;
    // For example, bytes 80 25 00 00 reassemble to 9600, which cnvrtBaud turns into BAUD_9600.
    for (std::size_t i = 0; i < kRateSize; ++i) {
        rate |= static_cast<uint32_t>(data[i]) << (8 * i);
    }
    return cnvrtBaud(static_cast<int>(rate));
}

}  // namespace Hal
