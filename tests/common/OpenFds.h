#ifndef HAL_TESTS_OPENFDS_H
#define HAL_TESTS_OPENFDS_H

#include <dirent.h>

// Descriptors the process holds, to show that a failing call leaves none.
inline int openFds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) {
        return -1;
    }
    while (readdir(d) != nullptr) {
        ++n;
    }
    closedir(d);
    return n;
}

#endif
