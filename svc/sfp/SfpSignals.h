#ifndef HAL_SVC_SFP_SFPSIGNALS_H
#define HAL_SVC_SFP_SFPSIGNALS_H

#include <cstddef>
#include <cstdint>

namespace Hal {

// Where a board's SFP presence and link signals come from, as data: each
// signal of a port is one bit of a source byte (a CPLD or monitor register,
// or a byte of a PIC's answer). A board's table lists, per kind of signal,
// the sources read for it (in this order, each once a query) and the bit of
// every port.

// Bit `bit` of source `source` is the signal of port `port` (its mask bit).
struct SfpPin {
    uint8_t source;
    uint8_t bit;
    uint8_t port;
};

struct SfpSignal {
    uint8_t const* sources;
    std::size_t sourceCount;
    SfpPin const* pins;
    std::size_t pinCount;
    // The bit reads 0 when the port has the signal.
    bool activeLow;
};

struct SfpBoard {
    char const* service;
    SfpSignal presence;
    SfpSignal link;
};

template <std::size_t S, std::size_t P>
constexpr SfpSignal sfpSignal(uint8_t const (&sources)[S], SfpPin const (&pins)[P], bool activeLow) {
    return SfpSignal{sources, S, pins, P, activeLow};
}

// The source bytes of one query, by source number.
typedef uint8_t SfpSources[256];

// The mask of `signal` over the bytes read for it; unassigned bits are 0.
uint32_t sfpMask(SfpSignal const& signal, SfpSources const& bytes);

// Every board's table, for the walk over them.
SfpBoard const* const* sfpBoards(std::size_t& count);

// The tables of the boards.
namespace SfpBoards {
extern SfpBoard const jorm;
extern SfpBoard const ormkil;
extern SfpBoard const k53;
extern SfpBoard const brimlo8044;
extern SfpBoard const brimlo7652;
extern SfpBoard const k657c;
}  // namespace SfpBoards

}  // namespace Hal

#endif
