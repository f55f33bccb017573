# The appliance's own target, 32-bit x86 Linux, built on an x86-64 Debian
# machine with the multilib compiler and the i386 packages of the
# dependencies (multiarch): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386.cmake.
# scripts/test does all of it with HAL_ARCH=i386. The programs it builds run
# on the build machine as they are, so the tests run there too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# Libraries, packages and pkg-config files of the i386 side only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
