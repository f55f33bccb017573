#ifndef HAL_DEV_I2CMUXSCOPE_H
#define HAL_DEV_I2CMUXSCOPE_H

#include <exception>

#include "dev/i2c/I2CMux.h"
#include "dev/i2c/I2cDev.h"

namespace Hal {

// One channel of the host multiplexer held for a device behind it: takes the
// multiplexer's class lock and selects the channel; at the end of the scope
// selects channel 0 and releases the lock, also when an exception leaves it.
// A failed selection releases the lock only. Scopes nest (the lock is
// recursive).
//
// The deselection's own failure reaches the caller when the scope ends
// normally; while another exception is already on its way out it is dropped,
// so that the first error is the one reported.
class I2CMuxScope {
public:
    I2CMuxScope(int muxAddr, int channel, I2cDev& dev)
        : m_muxAddr(muxAddr), m_dev(dev), m_pending(std::uncaught_exceptions()) {
        StaticLockable<I2CMux>::lock_.lock();
        try {
            I2CMuxHolder::Instance().setMux(muxAddr, channel, dev.fd(), static_cast<int>(dev.addr()));
        } catch (...) {
            StaticLockable<I2CMux>::lock_.unlock();
            throw;
        }
    }

    ~I2CMuxScope() noexcept(false) {
        try {
            I2CMuxHolder::Instance().setMux(m_muxAddr, 0, m_dev.fd(), static_cast<int>(m_dev.addr()));
        } catch (...) {
            StaticLockable<I2CMux>::lock_.unlock();
            if (std::uncaught_exceptions() > m_pending) {
                return;
            }
            throw;
        }
        StaticLockable<I2CMux>::lock_.unlock();
    }

    I2CMuxScope(I2CMuxScope const&) = delete;
    I2CMuxScope& operator=(I2CMuxScope const&) = delete;

private:
    int m_muxAddr;
    I2cDev& m_dev;
    int m_pending;
};

}  // namespace Hal

#endif
