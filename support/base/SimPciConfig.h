#ifndef HAL_BASE_SIMPCICONFIG_H
#define HAL_BASE_SIMPCICONFIG_H

#include <array>
#include <map>

#include "base/SimPortIo.h"

namespace Hal {
namespace Hw {

// PCI configuration mechanism #1: a 32-bit address latch at 0xCF8 (bit 31
// enables, bus in bits 23-16, device 15-11, function 10-8, register 7-2) and
// the addressed dword at 0xCFC to 0xCFF. The low two bits of the latched
// register are ignored, as by the host bridge. A function that is not there,
// or an access with the enable bit clear, reads all ones. Plug at 0xCF8 with
// a count of 8.
class SimPciConfig : public PortModel {
public:
    static constexpr unsigned int kAddressPort = 0xCF8;
    static constexpr unsigned int kDataPort = 0xCFC;

    unsigned char inByte(unsigned int port) override;
    void outByte(unsigned char value, unsigned int port) override;
    unsigned int inDword(unsigned int port) override;
    void outDword(unsigned int value, unsigned int port) override;

    // Makes a function present with a 256-byte space of zeros and `id`
    // (device << 16 | vendor) in its first dword.
    void addFunction(unsigned bus, unsigned device, unsigned function, unsigned int id);
    void removeFunction(unsigned bus, unsigned device, unsigned function);
    // One byte of a present function's space (ignored when it is absent).
    void setByte(unsigned bus, unsigned device, unsigned function, unsigned offset, unsigned char value);
    // A dword at `offset` rounded down to a multiple of four.
    void setDword(unsigned bus, unsigned device, unsigned function, unsigned offset, unsigned int value);
    unsigned int address() const { return m_address; }

private:
    static unsigned key(unsigned bus, unsigned device, unsigned function);
    std::array<unsigned char, 256>* space(unsigned int address);

    unsigned int m_address = 0;
    std::map<unsigned, std::array<unsigned char, 256>> m_functions;
};

}  // namespace Hw
}  // namespace Hal

#endif
