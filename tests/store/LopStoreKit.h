#ifndef HAL_TESTS_STORE_LOPSTOREKIT_H
#define HAL_TESTS_STORE_LOPSTOREKIT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "LopFixture.h"
#include "SimSaskelStore.h"
#include "TextBytes.h"

// What the tests of the stores behind a lights-out processor share.
namespace LopStoreKit {

using LopTest::Bytes;
// The sub-block commands the simulated store saw: (read or write, block).
typedef std::vector<std::pair<uint8_t, uint8_t>> Cmds;

using HalTest::text;

const uint8_t kRead = 1;
const uint8_t kWrite = 2;

// A store whose byte i holds i * mul + add, so that neighbours differ.
inline Bytes pattern(unsigned mul, unsigned add) {
    Bytes b(HalSim::SimSaskelStore::kSize);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(i * mul + add);
    }
    return b;
}

inline Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

}  // namespace LopStoreKit

#endif
