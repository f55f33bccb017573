#ifndef HAL_TESTS_PORTTRACE_H
#define HAL_TESTS_PORTTRACE_H

// Looking at what code under test did on the simulated port space: its
// accesses as short texts, and whether it held a lock at the moment of one.

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "base/SimPortIo.h"
#include "core/DevMutex.h"

namespace HalTest {

// The granted port accesses since the last clear, in lower-case hexadecimal:
// "72<37" a byte written, "73>30" a byte read, words with four digits and
// dwords with eight.
inline std::vector<std::string> portOps(Hal::Hw::SimPortSpace& ports) {
    std::vector<std::string> out;
    for (Hal::Hw::PortAccess const& a : ports.trace()) {
        if (!a.granted) {
            continue;
        }
        char const* form = a.width == 4 ? "%x%c%08x" : a.width == 2 ? "%x%c%04x" : "%x%c%02x";
        char buf[32];
        std::snprintf(buf, sizeof buf, form, a.port, a.out ? '<' : '>', a.value);
        out.push_back(buf);
    }
    return out;
}

// Whether another thread finds `m` taken (by the thread under test).
inline bool heldElsewhere(Hal::DevMutex& m) {
    return std::async(std::launch::async,
                      [&m] {
                          if (!m.try_lock()) {
                              return true;
                          }
                          m.unlock();
                          return false;
                      })
        .get();
}

}  // namespace HalTest

#endif
