# Shared build settings and helpers for every folder.

include(GNUInstallDirs)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
# A 64-bit off_t on every target. On 32-bit x86 it is otherwise 32 bits, and
# nothing past 2 GB can be opened, read or mapped: device memory in /dev/mem
# (a PCI window or BAR above 0x80000000), the end of a drive. Installed
# headers carry off_t, so users get the same setting (halsupport's interface,
# the .pc files' Cflags).
# time_t stays at the platform's width: Debian's i386 libtirpc is built with a
# 32-bit time_t, and _TIME_BITS=64 would make the struct timeval we hand it
# disagree with its own.
set(HAL_LARGE_FILE_DEFINITIONS _FILE_OFFSET_BITS=64)
add_compile_definitions(${HAL_LARGE_FILE_DEFINITIONS})
if(HAL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers instrument the same accesses at any optimisation level, and
  # line tables are all their reports need; unoptimised code without full
  # debug information compiles several times faster. These come after the
  # build type's flags, so they win. A fuzz build keeps the optimisation: its
  # worth is the inputs it tries in the time given.
  if(NOT HAL_FUZZ)
    add_compile_options(-O0 -g1)
  endif()
endif()
# In a fuzz build every library a target reaches carries coverage counters and
# comparison hooks, so that libFuzzer is guided by the decoders themselves and
# not only by the few lines of the target. The fuzz targets add libFuzzer.
if(HAL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HAL_FUZZ needs clang: CC=clang CXX=clang++")
  endif()
  # The sanitizers' runtime answers the coverage hooks in the programs that
  # are not fuzz targets (the demonstration client, tests).
  if(NOT HAL_SANITIZE)
    message(FATAL_ERROR "HAL_FUZZ needs HAL_SANITIZE=ON")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds a folder that a later piece of work may not have created yet.
function(hal_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in
# name order, so that a new group of tests, fuzz targets or benchmarks needs
# no edit of its parent.
function(hal_add_subdirectories)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _children)
  foreach(_c IN LISTS _children)
    get_filename_component(_d ${_c} DIRECTORY)
    add_subdirectory(${_d})
  endforeach()
endfunction()

# Every source file of a folder, so that adding a class needs no edit here.
function(hal_glob_sources out)
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARGN})
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# Links the logging library into an executable and exports its symbols, so that
# the shared libraries it loads resolve the logging functions to this copy.
function(hal_link_logging target)
  if(TARGET hal_logging)
    # Whole archive: the loaded libraries need functions the program itself
    # may never call.
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,hal_logging>")
  endif()
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# How much longer than natively a test may take: more than 1 where the tests
# run under an emulator (a 32-bit build on a kernel without 32-bit support),
# which runs their code several times slower.
set(HAL_TEST_TIME_SCALE 1 CACHE STRING "Factor on every test's time limit")
# Whether the tests run under that emulator, which refuses some kernel
# requests of the network tests; only then is such a refusal no failure.
option(HAL_TEST_EMULATED "The tests run under a user-mode emulator" OFF)
# A test's time limit: `seconds` scaled by HAL_TEST_TIME_SCALE.
function(hal_test_timeout out seconds)
  math(EXPR _t "${seconds} * ${HAL_TEST_TIME_SCALE}")
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# hal_add_test(NAME [OWN_MAIN] SOURCES a.cc b.cc LIBS x y)
# One GoogleTest executable; each test case is its own CTest test so that
# ctest -j spreads them over the cores. OWN_MAIN: the sources bring main().
function(hal_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} hal_testing GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  hal_link_logging(${name})
  # A test program's files are compiled a few at a time as one unit: the
  # GoogleTest and library code they all instantiate is compiled once per
  # batch instead of once per file. Names local to a test file must
  # therefore be unique within its folder.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  hal_test_timeout(_discovery 60)
  hal_test_timeout(_timeout 120)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${_discovery}
                       PROPERTIES TIMEOUT ${_timeout})
endfunction()

# Headers of `target` are found from `dir` in the build and from the one
# installed include tree (include/ostrand) by users of the installed library.
function(hal_public_includes target dir)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/ostrand>)
endfunction()
