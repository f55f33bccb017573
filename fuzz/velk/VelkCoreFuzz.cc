// Fuzz target of core extraction: arbitrary bytes as the image of a core
// dump, its segments written out and subscribed to, and everything in them
// read as the reader target does. Program headers and data outside the
// image must be left alone.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "VelkWalk.h"
#include "stats/velk_internal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VelkFuzz::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = VelkFuzz::scratch() + "/core";
    mkdir(dir.c_str(), 0700);
    if (velk_extract_core_segments(data, size, dir.c_str()) == 0) {
        __VELK* h = nullptr;
        if (velk_subscribe(&h, dir.c_str()) == 0) {
            VelkFuzz::walk(h, false);
            velk_dealloc(h);
        }
    }
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                unlinkat(dirfd(d), e->d_name, 0);
            }
        }
        closedir(d);
    }
    return 0;
}
