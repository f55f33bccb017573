/* Compiled as a user's program is against the installed tree: its file
   offsets must be the libraries' 64 bits, whatever the target's default, or
   every call that passes an off_t or a struct holding one disagrees with the
   library about its layout. */
#include <sys/types.h>

_Static_assert(sizeof(off_t) == 8,
               "off_t is not 64 bits: the package's compile flags did not reach this program");

int main(void) {
    return 0;
}
