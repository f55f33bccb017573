/*
 * Models PCI configuration mechanism #1: each present function owns a 256-byte space keyed by bus,
 * device and function. A dword write to 0xCF8 sets the latch, and byte accesses at 0xCFC-0xCFF
 * reach the latched register.
 */
#include "base/SimPciConfig.h"

namespace Hal {
namespace Hw {

// The fields sit as address bits 23-8 do after a shift by 8. Bus 0, device 0x14, function 3 gives
// 0xA3, as does address 0x8000A358.
unsigned SimPciConfig::key(unsigned bus, unsigned device, unsigned function) {
    return ((bus & 0xFF) << 8) | ((device & 0x1F) << 3) | (function & 0x07);
}

std::array<unsigned char, 256>* SimPciConfig::space(unsigned int address) {
    if ((address & 0x80000000u) == 0) {
        return nullptr;
    }
    auto it = m_functions.find((address >> 8) & 0xFFFF);
    return it == m_functions.end() ? nullptr : &it->second;
}

unsigned char SimPciConfig::inByte(unsigned int port) {
    if (port < kDataPort) {
        // Port 0xCF9 gives latch bits 15-8.
        return static_cast<unsigned char>(m_address >> (8 * (port - kAddressPort)));
    }
    auto* s = space(m_address);
    // The register is rounded down to a dword and the port adds 0 to 3, so the index stays within
    // 0 to 0xFF.
    return s == nullptr ? 0xFF : (*s)[(m_address & 0xFC) + (port - kDataPort)];
}

void SimPciConfig::outByte(unsigned char value, unsigned int port) {
    // The address latch takes only whole dwords; byte writes there go to the
    // bus as ordinary I/O, which nothing here answers.
    if (port < kDataPort) {
        return;
    }
    auto* s = space(m_address);
    if (s != nullptr) {
        (*s)[(m_address & 0xFC) + (port - kDataPort)] = value;
    }
}

unsigned int SimPciConfig::inDword(unsigned int port) {
    return port == kAddressPort ? m_address : PortModel::inDword(port);
}

void SimPciConfig::outDword(unsigned int value, unsigned int port) {
    if (port == kAddressPort) {
        m_address = value;
    } else {
        PortModel::outDword(value, port);
    }
}

void SimPciConfig::addFunction(unsigned bus, unsigned device, unsigned function, unsigned int id) {
    // Adding an existing function resets its space to zeros.
    auto& s = m_functions[key(bus, device, function)];
    s.fill(0);
    for (unsigned i = 0; i < 4; ++i) {
        s[i] = static_cast<unsigned char>(id >> (8 * i));
    }
}

void SimPciConfig::removeFunction(unsigned bus, unsigned device, unsigned function) {
    m_functions.erase(key(bus, device, function));
}

void SimPciConfig::setByte(unsigned bus, unsigned device, unsigned function, unsigned offset,
                           unsigned char value) {
    auto it = m_functions.find(key(bus, device, function));
    if (it != m_functions.end()) {
        it->second[offset & 0xFF] = value;
    }
}

void SimPciConfig::setDword(unsigned bus, unsigned device, unsigned function, unsigned offset,
                            unsigned int value) {
    for (unsigned i = 0; i < 4; ++i) {
        // Bytes go in least significant first, and absent functions drop them through setByte.
        setByte(bus, device, function, (offset & 0xFC) + i, static_cast<unsigned char>(value >> (8 * i)));
    }
}

}  // namespace Hw
}  // namespace Hal
