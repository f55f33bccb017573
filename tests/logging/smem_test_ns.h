// The logging tests' names for the shared private-namespace runner.
#ifndef SMEM_TEST_NS_H
#define SMEM_TEST_NS_H

#include "NetNs.h"

namespace smemtest {
using HalTest::runIsolated;
}  // namespace smemtest

#define SMEM_CHECK(cond) HAL_NS_CHECK(cond)
#define SMEM_RUN_ISOLATED(...) HAL_RUN_ISOLATED(__VA_ARGS__)

#endif
