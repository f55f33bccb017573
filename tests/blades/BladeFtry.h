#ifndef HAL_TESTS_BLADES_BLADEFTRY_H
#define HAL_TESTS_BLADES_BLADEFTRY_H

#include <cstdint>
#include <string>

#include "FtryTakeover.h"

namespace BladeDtctTest {

// What the blade test factories serve and what became of what they made.
struct BladeFtryState {
    enum class Loader { True, False, Throw };

    // The mezzanine record the stores serve, or a read error.
    uint16_t mezzType = 3;
    uint16_t mezzVersion = 4;
    bool mezzThrows = false;
    Loader loader = Loader::True;

    int ftriesMade = 0;
    int storesMade = 0;
    int mezzReads = 0;
    int loadersMade = 0;
    int updates = 0;
    // Factories and services made and not yet deleted.
    int live = 0;
};
BladeFtryState& bladeFtry();

// Registers the test factories under the blade keys for the life of the
// object, in place of the library's, and resets bladeFtry(). "Q916Host" and
// "Q852Host" give the null loader; the others a loader answering as
// bladeFtry().loader says. Keys of boards no factory exists for (such as
// "Q612ch4Pu3Host") stay unregistered.
class BladeFtries {
public:
    BladeFtries();

private:
    HalTest::FtryTakeover m_takeover;
};

}  // namespace BladeDtctTest

#endif
