// A program's line on standard error for its user: the program's name, a
// colon and the text, as "quillet: hashcol: 'abc' is not a column from 0 to
// 63". Standard output is flushed first, so that the two streams keep their
// order on one terminal.
#ifndef HAL_TOOLS_COMMON_COMPLAIN_H
#define HAL_TOOLS_COMMON_COMPLAIN_H

#include <cstdarg>
#include <cstdio>

namespace HalTools {

inline void complainV(char const* program, char const* format, va_list args)
    __attribute__((format(printf, 2, 0)));
inline void complainV(char const* program, char const* format, va_list args) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program);
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
}

inline void complain(char const* program, char const* format, ...) __attribute__((format(printf, 2, 3)));
inline void complain(char const* program, char const* format, ...) {
    va_list args;
    va_start(args, format);
    complainV(program, format, args);
    va_end(args);
}

}  // namespace HalTools

#endif
