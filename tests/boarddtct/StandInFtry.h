#ifndef HAL_TESTS_BOARDDTCT_STANDINFTRY_H
#define HAL_TESTS_BOARDDTCT_STANDINFTRY_H

#include <string>
#include <vector>

#include "FtryTakeover.h"
#include "core/NullStoreSvc.h"
#include "core/SvcFtry.h"

namespace BoardTest {

// What the stand-in stores serve and what they saw. Reset by StandInFtries.
struct SeepromState {
    Hal::ByteStream image = Hal::ByteStream(512, 0);
    int reads = 0;
    // The read (counting from 1) that throws the SEEPROM read error; 0 none.
    int failRead = 0;
    int storesMade = 0;
    // "ftry" and "store" in the order they were deleted.
    std::vector<std::string> deleted;
    int live = 0;

    // Copies `text` into the image at `offset`, without a terminator.
    void put(uint32_t offset, std::string const& text);
};
SeepromState& seeprom();

// A store whose read serves the image of seeprom().
class StandInStore : public Hal::NullStoreSvc {
public:
    StandInStore();
    ~StandInStore() override;
    ssize_t read(Hal::ByteStream& data, uint32_t address, ssize_t length) override;
};

// Registers the stand-in factory under "CaldrixHost" and "PendraxHost" for
// the life of the object, in place of the library's, and resets seeprom().
class StandInFtries {
public:
    StandInFtries();

private:
    HalTest::FtryTakeover m_takeover;
};

// Drops whatever factory is registered under `key`.
void dropFtry(std::string const& key);

}  // namespace BoardTest

#endif
