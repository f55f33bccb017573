#ifndef HAL_DEV_I2CDEV_H
#define HAL_DEV_I2CDEV_H

#include <string>

#include "core/InstLockable.h"
#include "dev/i2c/I2cErr.h"

namespace Hal {

// One open i2c-dev bus node bound to one slave address. Each object has its
// own lock: two objects on one bus are not serialised with each other, so
// callers that share a bus (or a multiplexer) serialise themselves.
//
// The SMBus operations retry: `retries` further attempts, one second apart,
// all under the lock. Failure is only what the transfer reports; a byte of
// 0xFF is a valid answer.
class I2cDev : public InstLockable {
public:
    // Opens `path` (under the root) read-write and selects `addr`. Throws
    // I2cFileIoErr; on failure no descriptor stays open.
    I2cDev(std::string const& path, unsigned addr);
    ~I2cDev();
    I2cDev(I2cDev const&) = delete;
    I2cDev& operator=(I2cDev const&) = delete;

    // Selects `addr` even when a kernel driver holds it. Takes no lock.
    void setaddr(unsigned addr);
    // Throws unless the adapter emulates at least one SMBus transfer kind.
    // Takes no lock.
    void smbCheckEmulMode();

    // Read byte data of the register's low byte; returns 0 to 255.
    int smbRead(unsigned short reg, int retries);
    // Receive byte.
    int smbReadByte(int retries);
    // Write byte data.
    void smbWrite(unsigned short reg, unsigned char value, int retries);
    // Send byte.
    void smbWriteByte(unsigned char value, int retries);
    // Write word data.
    void smbWriteWord(unsigned char command, unsigned short word, int retries);

    // A raw write of six bytes: the register high byte first, then the value
    // least significant byte first.
    void write(unsigned short reg, unsigned value);
    // The device offers no raw read: always throws I2cFileIoErr.
    int read(unsigned short reg);

    void usleep(long microseconds);

    int fd() const { return m_fd; }
    unsigned addr() const { return m_addr; }
    // The device's own lock (recursive), for a caller that keeps a sequence
    // of accesses, such as a bank selection and its reads, together.
    DevMutex& instLock() { return lock_; }

private:
    enum class Op { Read, ReadByte, Write, WriteByte, WriteWord };
    // `command` is the register as the caller gave it; its low byte goes out.
    int smbTransfer(Op op, unsigned short command, int size, unsigned short data, int retries);

    int m_fd = -1;
    unsigned m_addr;
};

}  // namespace Hal

#endif
