/*
 * Shared data for the platform tests: a two-processor CPU list, a full chassis file, and the
 * chassis MAC as the bytes its base_mac line spells.
 */
#ifndef HAL_TESTS_PLATFORM_PLATFORMFIXTURE_H
#define HAL_TESTS_PLATFORM_PLATFORMFIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "NetNs.h"
#include "TestFiles.h"

namespace PlatformTest {

typedef std::vector<uint8_t> Mac;

// The second processor entry lists only its model and physical id.
const char kCpuInfo[] =
    "processor\t: 0\nmodel name\t: Test CPU\ncpu MHz\t\t: 2000.000\ncache size\t: 4096 KB\n"
    "physical id\t: 0\ncpu cores\t: 2\n\nprocessor\t: 1\nmodel name\t: Test CPU\nphysical id\t: 0\n";

const char kFullChassis[] =
    "chassis_id=CH-9\nsystem_serial_id=SN-42\nbase_mac=00:0a:f7:10:20:00\nmac_pool_size=64\nslot=1\n";
const Mac kChassisMac = {0x00, 0x0a, 0xf7, 0x10, 0x20, 0x00};

using HalTest::linkWithMac;

}  // namespace PlatformTest

#endif
