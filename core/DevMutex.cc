#include "core/DevMutex.h"

#include <pthread.h>

namespace Hal {

struct DevMutex::Block {
    pthread_mutex_t mutex;
    pthread_mutexattr_t attr;
};

DevMutex::DevMutex(std::string const& name) : m_block(new Block), m_name(name) {
    pthread_mutexattr_init(&m_block->attr);
    pthread_mutexattr_settype(&m_block->attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_block->mutex, &m_block->attr);
}

DevMutex::~DevMutex() {
    pthread_mutex_destroy(&m_block->mutex);
    pthread_mutexattr_destroy(&m_block->attr);
}

// The results are not checked: a recursive mutex used by its owner cannot
// fail to lock, and an unlock by a non-owner is refused without effect.
void DevMutex::lock() {
    pthread_mutex_lock(&m_block->mutex);
}

bool DevMutex::try_lock() {
    return pthread_mutex_trylock(&m_block->mutex) == 0;
}

void DevMutex::unlock() {
    pthread_mutex_unlock(&m_block->mutex);
}

}  // namespace Hal
