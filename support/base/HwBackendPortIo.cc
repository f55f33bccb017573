/*
 * Gives raw x86 port input and output. On x86 the Linux backend calls ioperm, iopl and the
 * inb/outb family; on other processors every method returns ENOSYS. The simulated backend forwards
 * each call to m_ports. Callers must gain permission through ioperm or iopl before the Linux
 * accesses, which themselves always return 0.
 */
#include "base/HwBackend.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// Only x86 processors have a separate port address space, so the real accessors exist only there.
#define HAL_HAVE_PORT_IO 1
#else
#define HAL_HAVE_PORT_IO 0
#endif

namespace Hal {
namespace Hw {

#if HAL_HAVE_PORT_IO

int LinuxBackend::ioperm(unsigned long from, unsigned long count, int on) {
    return ::ioperm(from, count, on) < 0 ? errno : 0;
}

int LinuxBackend::iopl(int level) {
    return ::iopl(level) < 0 ? errno : 0;
}

int LinuxBackend::inByte(unsigned int port, unsigned char& value) {
    // The cast keeps the low 16 bits, so port 0x10CD6 reaches 0xCD6.
    value = ::inb(static_cast<unsigned short>(port));
    return 0;
}

// outb takes the value first and the port second, the order these wrappers also keep.
int LinuxBackend::outByte(unsigned char value, unsigned int port) {
    ::outb(value, static_cast<unsigned short>(port));
    return 0;
}

int LinuxBackend::inWord(unsigned int port, unsigned short& value) {
    value = ::inw(static_cast<unsigned short>(port));
    return 0;
}

int LinuxBackend::outWord(unsigned short value, unsigned int port) {
    ::outw(value, static_cast<unsigned short>(port));
    return 0;
}

int LinuxBackend::inDword(unsigned int port, unsigned int& value) {
    value = ::inl(static_cast<unsigned short>(port));
    return 0;
}

int LinuxBackend::outDword(unsigned int value, unsigned int port) {
    ::outl(value, static_cast<unsigned short>(port));
    return 0;
}

#else  // no port space on this processor

int LinuxBackend::ioperm(unsigned long, unsigned long, int) {
    return ENOSYS;
}

int LinuxBackend::iopl(int) {
    return ENOSYS;
}

int LinuxBackend::inByte(unsigned int, unsigned char& value) {
    // The reads still set the value to all ones, even though they fail with ENOSYS.
    value = 0xFF;
    return ENOSYS;
}

int LinuxBackend::outByte(unsigned char, unsigned int) {
    return ENOSYS;
}

int LinuxBackend::inWord(unsigned int, unsigned short& value) {
    value = 0xFFFF;
    return ENOSYS;
}

int LinuxBackend::outWord(unsigned short, unsigned int) {
    return ENOSYS;
}

int LinuxBackend::inDword(unsigned int, unsigned int& value) {
    value = 0xFFFFFFFFu;
    return ENOSYS;
}

int LinuxBackend::outDword(unsigned int, unsigned int) {
    return ENOSYS;
}

#endif

int SimBackend::ioperm(unsigned long from, unsigned long count, int on) {
    // The simulated parallel port was given this same m_ports, so both work on one port state.
    return m_ports.ioperm(from, count, on);
}

int SimBackend::iopl(int level) {
    return m_ports.iopl(level);
}

int SimBackend::inByte(unsigned int port, unsigned char& value) {
    return m_ports.inByte(port, value);
}

int SimBackend::outByte(unsigned char value, unsigned int port) {
    return m_ports.outByte(value, port);
}

int SimBackend::inWord(unsigned int port, unsigned short& value) {
    return m_ports.inWord(port, value);
}

int SimBackend::outWord(unsigned short value, unsigned int port) {
    return m_ports.outWord(value, port);
}

int SimBackend::inDword(unsigned int port, unsigned int& value) {
    return m_ports.inDword(port, value);
}

int SimBackend::outDword(unsigned int value, unsigned int port) {
    return m_ports.outDword(value, port);
}

}  // namespace Hw
}  // namespace Hal
