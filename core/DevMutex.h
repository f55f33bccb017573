#ifndef HAL_CORE_DEVMUTEX_H
#define HAL_CORE_DEVMUTEX_H

#include <memory>
#include <string>

namespace Hal {

// The lock of the device layer: one per kind of hardware (or per device
// object). It is recursive, so a device operation that holds it may call
// other operations of the same device that lock it again; each lock() needs
// its unlock(). The name only identifies the mutex (the protected class).
//
// lock() and unlock() satisfy BasicLockable, so std::lock_guard works.
class DevMutex {
public:
    explicit DevMutex(std::string const& name);
    // The mutex must be unlocked when it is destroyed.
    ~DevMutex();
    DevMutex(DevMutex const&) = delete;
    DevMutex& operator=(DevMutex const&) = delete;

    void lock();
    void unlock();

private:
    struct Block;
    std::unique_ptr<Block> m_block;
    std::string m_name;
};

}  // namespace Hal

#endif
