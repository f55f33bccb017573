/*
 * Supplies the fixed message that NotInitialized reports through what().
 */
#include "core/NotInitialized.h"

char const* NotInitialized::what() const noexcept {
    return "Hal Services Not Initialized";
}
