/*
 * Models a blade PIC whose CPLD is a 16-byte image served in three blocks, and whose I2C bus
 * carries an EEPROM that withholds its address for a write cycle after each page store. handle()
 * answers the PIC's commands from that image, the LED table and the SFP bytes, and logs writes,
 * power requests, resets and LED settings. The test-side setters and getters take the same mutex
 * as handle(). commandText() gives each command a readable form and passes unknown codes to the
 * base class.
 */
#include "SimBladePic.h"

#include <algorithm>
#include <mutex>

namespace HalSim {

namespace {

const uint8_t kReadBlock0 = 0x40;
const uint8_t kReadBlock1 = 0x41;
const uint8_t kReadBlock2 = 0x42;
const uint8_t kWriteBlock2 = 0x4F;
const uint8_t kPowerRequest = 0x11;
const uint8_t kSfpState = 20;
const uint8_t kBladeReset = 0x03;
const uint8_t kLedRead = 0x53;
const uint8_t kLedSet = 0x52;
const std::size_t kLedState = 4;
const std::size_t kBlock2At = 10;
const std::size_t kBlock2Size = 6;
const std::size_t kImage = 16;

}  // namespace

int SimCanSeeprom::write(Hal::Hw::SimI2cMsg const& msg) {
    int err = SimI2cEeprom::write(msg);
    // Two bytes only load the address; more are a page to store.
    if (err == 0 && msg.data.size() > 2) {
        // A page store makes the chip busy until now plus kWriteCycle; acknowledges() withholds
        // the EEPROM's address until then.
        m_busyUntil = (Hal::Time::now() + std::chrono::nanoseconds(kWriteCycle)).count();
        ++m_writes;
    }
    return err;
}

bool SimCanSeeprom::busy() const {
    return Hal::Time::now().count() < m_busyUntil.load();
}

SimBladePic::SimBladePic(uint8_t canId) : SimCanPic(canId), m_cpld(kImage, 0) {
    i2c().attach(kSeepromAddr, &m_seeprom);
}

SimBladePic::~SimBladePic() {
    // Detaches the member EEPROM from the bus before it is destroyed with the rest of this object.
    i2c().attach(kSeepromAddr, nullptr);
}

void SimBladePic::setCpld(std::vector<uint8_t> image) {
    // Pads or cuts the image to 16 bytes, so the fixed offsets used by handle() and cpldBits()
    // stay inside it.
    image.resize(kImage, 0);
    std::lock_guard<std::mutex> g(m_cpldMutex);
    m_cpld = image;
}

std::vector<uint8_t> SimBladePic::cpld() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    return m_cpld;
}

void SimBladePic::setCpldWriteStatus(uint8_t status) {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    m_writeStatus = status;
}

std::vector<std::vector<uint8_t>> SimBladePic::cpldWrites() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    return m_writes;
}

void SimBladePic::setSfpState(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    m_sfpState = std::move(bytes);
}

std::vector<std::vector<uint8_t>> SimBladePic::powerRequests() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    std::vector<std::vector<uint8_t>> out;
    for (const Logged& l : m_power) {
        out.push_back(l.data);
    }
    return out;
}

void SimBladePic::setCpldBits(std::vector<uint8_t> bits) {
    // Shorter lists are padded with zeros and longer ones are cut to 6, which fill bytes 10 to 15
    // of the image.
    bits.resize(kBlock2Size, 0);
    std::lock_guard<std::mutex> g(m_cpldMutex);
    std::copy(bits.begin(), bits.end(), m_cpld.begin() + kBlock2At);
}

std::vector<uint8_t> SimBladePic::cpldBits() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    return std::vector<uint8_t>(m_cpld.begin() + kBlock2At, m_cpld.begin() + kBlock2At + kBlock2Size);
}

std::vector<SimBladePic::Logged> SimBladePic::powerLog() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    return m_power;
}

std::vector<SimBladePic::Logged> SimBladePic::resetLog() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    return m_resets;
}

void SimBladePic::setLed(uint8_t id, uint8_t on, uint8_t colour, uint8_t flashing) {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    m_leds[id] = {id, on, colour, flashing};
}

std::vector<uint8_t> SimBladePic::led(uint8_t id) {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    auto it = m_leds.find(id);
    return it != m_leds.end() ? it->second : std::vector<uint8_t>{id, 0, 0, 0};
}

std::vector<std::vector<uint8_t>> SimBladePic::ledSets() {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    return m_ledSets;
}

void SimBladePic::setLedReplyDiffers(bool differs) {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    m_ledReplyDiffers = differs;
}

bool SimBladePic::handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) {
    std::lock_guard<std::mutex> g(m_cpldMutex);
    auto part = [&](std::size_t from, std::size_t n) {
        reply.assign(m_cpld.begin() + static_cast<std::ptrdiff_t>(from),
                     m_cpld.begin() + static_cast<std::ptrdiff_t>(from + n));
    };
    // Byte 8 is the first byte of block 1; a value above 0x23, such as 0x24, means block 2 exists.
    bool hasBlock2 = m_cpld[8] > 0x23;
    switch (code) {
        case kReadBlock0:
            part(0, 8);
            return true;
        case kReadBlock1:
            part(8, 2);
            return true;
        case kReadBlock2:
            // An older CPLD has no block 2: the answer carries no data.
            if (hasBlock2) {
                part(10, 6);
            }
            return true;
        case kWriteBlock2:
            m_writes.push_back(data);
            // Every write is logged, but the image changes only when the status is 0, block 2
            // exists and exactly 6 bytes came; the reply is the status byte either way.
            if (m_writeStatus == 0 && hasBlock2 && data.size() == 6) {
                std::copy(data.begin(), data.end(), m_cpld.begin() + 10);
            }
            reply = {m_writeStatus};
            return true;
        // Power requests and resets are logged with the clock's time and leave reply as it came.
        case kPowerRequest:
            m_power.push_back({data, Hal::Time::now()});
            return true;
        case kBladeReset:
            m_resets.push_back({data, Hal::Time::now()});
            return true;
        case kLedRead: {
            uint8_t id = data.empty() ? 0 : data[0];
            auto it = m_leds.find(id);
            // An LED that was never set answers {id, 0, 0, 0}, and an empty request asks for LED
            // 0.
            reply = it != m_leds.end() ? it->second : std::vector<uint8_t>{id, 0, 0, 0};
            return true;
        }
        case kLedSet:
            // Only a 4-byte request (id, on, colour, flashing) changes the LED table, but every
            // request is logged and echoed.
            if (data.size() == kLedState) {
                m_leds[data[0]] = data;
            }
            m_ledSets.push_back(data);
            reply = data;
            // When the reply is set to differ, the echo's colour byte is raised by one, so 2
            // becomes 3 and the echo no longer matches the request.
            if (m_ledReplyDiffers && reply.size() > 2) {
                ++reply[2];
            }
            return true;
        case kSfpState:
            reply = m_sfpState;
            return true;
        // Any other code is left to the caller by returning false.
        default:
            return false;
    }
}

bool SimBladePic::acknowledges(unsigned addr) {
    // Every other address acknowledges, and so does the EEPROM when it is idle.
    return addr != kSeepromAddr || !m_seeprom.busy();
}

std::string SimBladePic::commandText(uint8_t code, const std::vector<uint8_t>& data) const {
    static const char* const kLedNames[] = {"", "Status", "Alarm", "Primary", "Secondary"};
    static const char* const kColours[] = {"off", "red", "green", "amber"};
    uint8_t first = data.empty() ? 0 : data[0];
    switch (code) {
        case kReadBlock0:
            return "read CPLD block 0";
        case kReadBlock1:
            return "read the CPLD version and the chassis size";
        case kReadBlock2:
            return "read the CPLD bits";
        case kWriteBlock2:
            return "write the CPLD bits " + hex(data);
        case kPowerRequest:
            return first == 1   ? "power the blade on"
                   : first == 0 ? "power the blade off"
                                : "power request " + hex(data);
        case kBladeReset:
            return "reset the blade";
        case kLedRead:
            // Ids 0 to 4 index the name table, with id 0 giving an empty name; other ids show "?".
            return std::string("read the ") + (first < 5 ? kLedNames[first] : "?") + " LED";
        case kLedSet:
            // Example: {2, 1, 1, 1} reads "set the Alarm LED red, flashing"; an id outside 1 to 4,
            // a colour above 3 or a length other than 4 falls back to the hex form.
            if (data.size() == kLedState && first >= 1 && first <= 4 && data[2] < 4) {
                return std::string("set the ") + kLedNames[first] + " LED " +
                       (data[1] == 0 ? "off" : kColours[data[2]]) + (data[3] != 0 ? ", flashing" : "");
            }
            return "set an LED " + hex(data);
        case kSfpState:
            return "read the SFP module signals";
        default:
            return SimCanPic::commandText(code, data);
    }
}

}  // namespace HalSim
