/*
 * Lists the switch identifiers that models use as keys of their switch maps and in their edges,
 * each with a fixed number.
 */
#ifndef HAL_SVC_SW_SWITCHNAME_H
#define HAL_SVC_SW_SWITCHNAME_H

#include <cstdint>

namespace Hal {

// One switch of the model. The numbers are handed on to peers unchanged.
enum SwitchName : uint32_t {
    SW_NONE = 0,
    SW_MGMT = 1,
    SW_PMX = 2,
    SW_3 = 3,
    SW_5600 = 4,
    SW_5615 = 5,
    SW_5680 = 6,
    SW_5692_1 = 7,
    SW_5692_2 = 8,
    SW_5692_3 = 9,
    SW_5692_4 = 10,
    // The numbering has gaps, for example 12 and 13. Since peers receive these numbers as they
    // are, renumbering an existing name would change what they see.
    SW_5671 = 11,
    SW_5673_1 = 14,
    SW_5673_2 = 15,
    SW_5693_1 = 16,
    SW_5675_1 = 17,
    SW_5675_2 = 18,
    SW_5676 = 19,
    SW_5697_1 = 20,
    SW_5697_2 = 21,
    SW_56503 = 22,
    SW_5675_3 = 23,
    SW_ZIVO = 25,
    SW_QBRX = 26,
    SW_QBRX_B = 27,
    SW_5695 = 30,
    SW_56512 = 31,
    SW_56514 = 32,
    SW_56821_1 = 34,
    SW_56821_2 = 35,
    SW_56822 = 36,
    SW_37 = 37,
    SW_56843 = 38,
    SW_56745 = 40,
    SW_42 = 42,
    SW_56844 = 43
};

}  // namespace Hal

#endif
