#ifndef VARNEL_HALMUTEX_H
#define VARNEL_HALMUTEX_H

#include <pthread.h>

class Lock {
public:
    virtual ~Lock() {}
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// A plain (not recursive) process mutex: locking it twice from one thread
// blocks that thread.
class HalMutex : public Lock {
public:
    explicit HalMutex(const char* name);
    ~HalMutex() override;
    HalMutex(const HalMutex&) = delete;
    HalMutex& operator=(const HalMutex&) = delete;

    void lock() override;
    void unlock() override;

private:
    pthread_mutex_t* m_p_mutex;
};

// Serialises every request of the process, from numbering to reading the reply.
extern HalMutex halMtx;

// Holds halMtx for a scope; release() lets go early.
class HalMutexGuard {
public:
    HalMutexGuard() : m_held(false) {}
    ~HalMutexGuard() { release(); }
    HalMutexGuard(const HalMutexGuard&) = delete;
    HalMutexGuard& operator=(const HalMutexGuard&) = delete;

    void acquire() {
        if (!m_held) {
            halMtx.lock();
            m_held = true;
        }
    }
    void release() {
        if (m_held) {
            m_held = false;
            halMtx.unlock();
        }
    }

private:
    bool m_held;
};

#endif
