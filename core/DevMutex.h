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
// lock(), try_lock() and unlock() satisfy Lockable, so std::lock_guard and
// std::unique_lock work.
class DevMutex {
public:
    explicit DevMutex(std::string const& name);
    // The mutex must be unlocked when it is destroyed.
    ~DevMutex();
    DevMutex(DevMutex const&) = delete;
    DevMutex& operator=(DevMutex const&) = delete;

    void lock();
    // Takes the mutex when it is free or held by the calling thread already;
    // false, at once, when another thread holds it.
    bool try_lock();
    void unlock();

private:
    struct Block;
    std::unique_ptr<Block> m_block;
    std::string m_name;
};

}  // namespace Hal

#endif
