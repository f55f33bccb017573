/*
 * Reads and writes the R92 store one EEPROM register per SMBus transfer, and fills the
 * system-information record from fixed register ranges. Each transfer is passed kRetries, and the
 * device's exceptions propagate. Nothing is cached, so every call goes to the bus.
 */
#include "svc/store/Gv867StoreSvc.h"

#include "core/DevPaths.h"
#include "core/LogDev.h"
#include "dev/i2c/I2cDev.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/Gv867StoreSvc";

// Where the record's texts lie among the registers.
unsigned const kSerialRegs = 20;
// The part number starts at the first register after the 20 of the serial number.
unsigned const kPartFirstReg = 20;
unsigned const kPartRegs = 19;

}  // namespace

// These definitions give the constexpr members storage, which rules before C++17 require when the
// members are odr-used.
constexpr unsigned Gv867StoreSvc::kAddr;
constexpr int Gv867StoreSvc::kRetries;

Gv867StoreSvc::Gv867StoreSvc() : Gv867StoreSvc(std::unique_ptr<I2cDev>(new I2cDev(HostI2cPath, kAddr))) {}

Gv867StoreSvc::Gv867StoreSvc(std::unique_ptr<I2cDev> eeprom) : m_eeprom(std::move(eeprom)) {}

Gv867StoreSvc::~Gv867StoreSvc() = default;

const char* Gv867StoreSvc::getComponentName() {
    return "Gv867 Server Storage";
}

ssize_t Gv867StoreSvc::read(ByteStream& data, uint32_t address, ssize_t length) {
    if (length < 1) {
        return length;
    }
    for (ssize_t i = 0; i < length; ++i) {
        // The register wraps at 16 bits in this cast. For example, address 0x10 with length 3
        // reads registers 0x10, 0x11 and 0x12, appending each low byte in that order.
        unsigned short reg = static_cast<unsigned short>(address + static_cast<uint32_t>(i));
        data.push_back(static_cast<uint8_t>(m_eeprom->smbRead(reg, kRetries)));
    }
    return length;
}

ssize_t Gv867StoreSvc::write(const ByteStream& data, uint32_t address) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        unsigned short reg = static_cast<unsigned short>(address + static_cast<uint32_t>(i));
        m_eeprom->smbWrite(reg, data[i], kRetries);
    }
    return static_cast<ssize_t>(data.size());
}

ssize_t Gv867StoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "Reading serial#: " << std::hex;
        for (unsigned i = 0; i < kSerialRegs; ++i) {
            int b = m_eeprom->smbRead(static_cast<unsigned short>(i), kRetries);
            info.serialNumber[i] = static_cast<char>(b);
            os << b << " ";
        }
        os << std::dec << std::endl;
    }
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "Reading part#: " << std::hex;
        for (unsigned i = 0; i < kPartRegs; ++i) {
            int b = m_eeprom->smbRead(static_cast<unsigned short>(kPartFirstReg + i), kRetries);
            info.partNumber[i] = static_cast<char>(b);
            os << b << " ";
        }
        os << std::dec << std::endl;
    }
    // The serial number keeps 19 of its 20 registers.
    info.serialNumber[kSerialRegs - 1] = '\0';
    // Only the part number's last byte is forced to zero. Bytes of the caller's array past the 19
    // read are left as they were.
    info.partNumber[sizeof info.partNumber - 1] = '\0';
    // The full record size is returned even though only the two texts were filled.
    return sizeof info;
}

}  // namespace Hal
