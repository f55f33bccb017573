#ifndef HAL_TESTS_LOP_LOPFIXTURE_H
#define HAL_TESTS_LOP_LOPFIXTURE_H

#include <cstdint>
#include <vector>

#include "DaemonFixture.h"
#include "SimLopDaemon.h"

namespace LopTest {

typedef std::vector<uint8_t> Bytes;

// A fixture root, the fake clock and a running simulated LOP daemon.
typedef HalTest::DaemonFixture<HalSim::SimLopDaemon> Fixture;

using HalTest::thrownText;

}  // namespace LopTest

#endif
