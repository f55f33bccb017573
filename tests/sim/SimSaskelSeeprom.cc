/*
 * Builds the default board's SEEPROM payloads once, keyed by object number, and loads them as
 * fixed answers into a SimLopDaemon; it also gives the failure answers and the power-supply text
 * layout.
 */
#include "SimSaskelSeeprom.h"

#include <algorithm>
#include <string>

namespace HalSim {

namespace {

const uint8_t kOwnLop = 0xff;
const uint8_t kStatusFailed = 1;

// Pads with NULs up to `padTo` but never cuts a longer text; with padTo 0 the bytes are the text
// alone.
std::vector<uint8_t> text(std::string const& t, std::size_t padTo = 0) {
    std::vector<uint8_t> v(t.begin(), t.end());
    if (v.size() < padTo) {
        v.resize(padTo, 0);
    }
    return v;
}

}  // namespace

std::vector<uint8_t> psuText(std::string const& t) {
    std::vector<uint8_t> v(t.size() + 2);
    v[0] = 1;
    // For example, "A2" gives the bytes 1, 2, 'A', '2'.
    v[1] = static_cast<uint8_t>(t.size());
    std::copy(t.begin(), t.end(), v.begin() + 2);
    return v;
}

std::map<uint16_t, std::vector<uint8_t>> const& saskelSeepromObjects() {
    // Texts padded with NULs the way the SEEPROM fields are.
    static const std::map<uint16_t, std::vector<uint8_t>> objects = {
        {45, text("PCA-MZ-4410", 16)},
        {46, text("MZ0A21117", 16)},
        {47, text("PCA-FT-2203", 16)},
        {48, text("FT0B33812", 16)},
        {104, text("400-0217-03", 16)},
        {105, text("CH1C40021", 16)},
        {108, text("MB2D77310", 16)},
        {109, text("200-0451-07", 16)},
        {113, text("00a0c9112233")},
        {118, text("400-0188-02", 16)},
        {122, {'8'}},
        {125, text("400-0301-11", 16)},
        {128, text("200-0512-01", 16)},
        {244, psuText("PWS-1K1")},
        {245, psuText("P1S00417")},
        {246, psuText("A2")},
        {250, psuText("Wrenfield")},
        {252, psuText("PWS-1K2")},
        {253, psuText("P2S00932")},
        {254, psuText("B1")},
        {259, psuText("Castermoor")},
    };
    return objects;
}

void addSaskelSeepromObjects(SimLopDaemon& daemon) {
    for (auto const& o : saskelSeepromObjects()) {
        // The arguments are the object, node, sub-object 0 and the answer {status 0, result 0,
        // payload}.
        daemon.setAnswer(o.first, kOwnLop, 0, {0, 0, o.second});
    }
}

SimLopAnswer seepromNotProgrammed() {
    // A failed status carrying the result code and no data.
    return {kStatusFailed, 0x13, {}};
}

SimLopAnswer seepromAbsent() {
    return {kStatusFailed, 0x2E, {}};
}

}  // namespace HalSim
