/*
 * Backs HalMutex with a default pthread mutex allocated at construction; if the nothrow allocation
 * returns null, lock and unlock do nothing and the destructor frees nothing.
 */
#include "client/HalMutex.h"

#include <new>

HalMutex halMtx("HAL API LOCK");

HalMutex::HalMutex(const char* /*name*/) : m_p_mutex(new (std::nothrow) pthread_mutex_t) {
    if (m_p_mutex != nullptr) {
        pthread_mutex_init(m_p_mutex, nullptr);
    }
}

HalMutex::~HalMutex() {
    if (m_p_mutex != nullptr) {
        pthread_mutex_destroy(m_p_mutex);
        delete m_p_mutex;
    }
}

void HalMutex::lock() {
    if (m_p_mutex != nullptr) {
        (void)pthread_mutex_lock(m_p_mutex);
    }
}

void HalMutex::unlock() {
    if (m_p_mutex != nullptr) {
        (void)pthread_mutex_unlock(m_p_mutex);
    }
}
