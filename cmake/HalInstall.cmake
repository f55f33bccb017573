# Install rules: the shared libraries with their versions, the logging
# archive, one include tree, a pkg-config file per library and a CMake
# package, so that a program links the system in one line.
include(CMakePackageConfigHelpers)

set(HAL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrand)

# Installed files find the libraries from their own place, so that a tree
# starts wherever it is installed or moved to, with no loader path and no
# ldconfig: a library finds the libraries it needs beside itself (a program's
# run path does not cover its libraries' own needs), a program from its
# folder to the library folder. The build tree keeps its own run paths.
file(RELATIVE_PATH HAL_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})

# Shared libraries users link, by target; each gets the project's version and
# an SONAME of its major number. A later library joins by one entry here and
# one .pc template.
set(HAL_SHARED_LIBS halsupport dravnmsg nimbo_shm tessl varnel ostrand)
set(HAL_EXPORT_NAMES support dravnmsg nimbo_shm tessl varnel ostrand)
foreach(lib name IN ZIP_LISTS HAL_SHARED_LIBS HAL_EXPORT_NAMES)
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION}
                          SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME ${name}
                          INSTALL_RPATH "$ORIGIN")
    list(APPEND HAL_INSTALLED ${lib})
  endif()
endforeach()
# The logging archive is exported under a name of its own: Ostrand::logging
# (defined in the package file) wraps it with the rule of linking it whole.
set_target_properties(hal_logging PROPERTIES EXPORT_NAME logging_archive)
set_target_properties(loki_dep PROPERTIES EXPORT_NAME loki)
set_target_properties(zthread_dep PROPERTIES EXPORT_NAME zthread)
# The daemon client sockets, an archive that a program links on its own
# (libostrand carries its own copy): Ostrand::halsock.
set_target_properties(halsock PROPERTIES EXPORT_NAME halsock)

install(TARGETS ${HAL_INSTALLED} hal_logging halsock loki_dep zthread_dep
        EXPORT OstrandTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs; a later program joins by one entry here.
set(HAL_PROGRAMS kelvor quillet brannock)
foreach(prog IN LISTS HAL_PROGRAMS)
  if(TARGET ${prog})
    set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/${HAL_BIN_TO_LIB}")
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# One include tree: the folders keep their names, so users write the same
# includes as the system's own code ("client/hal.h", "core/HalSvcs.h").
foreach(dir core pfm dev svc guest ftry publish stats fwm msg client logging)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrand
            FILES_MATCHING PATTERN "*.h" PATTERN "*_internal.h" EXCLUDE
            # Routines only the code that compiles the firmware manager in reaches.
            PATTERN "fwm_lib.h" EXCLUDE)
  endif()
endforeach()
foreach(dir base karst norv dravn nimbo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/support/${dir}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrand FILES_MATCHING PATTERN "*.h"
          PATTERN "*_internal.h" EXCLUDE)
endforeach()

install(EXPORT OstrandTargets NAMESPACE Ostrand:: DESTINATION ${HAL_CMAKE_DIR})
configure_package_config_file(cmake/OstrandConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OstrandConfig.cmake INSTALL_DESTINATION ${HAL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OstrandConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OstrandConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/OstrandConfigVersion.cmake
        DESTINATION ${HAL_CMAKE_DIR})

# pkg-config files. The prefix is found from the file's own place, so the
# tree works wherever it is installed (cmake --install --prefix).
file(RELATIVE_PATH HAL_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" HAL_PC_TO_PREFIX "${HAL_PC_TO_PREFIX}")
get_target_property(HAL_LOGGING_FILE hal_logging OUTPUT_NAME)
if(NOT HAL_LOGGING_FILE)
  set(HAL_LOGGING_FILE hal_logging)
endif()
set(HAL_LOGGING_FILE ${CMAKE_STATIC_LIBRARY_PREFIX}${HAL_LOGGING_FILE}${CMAKE_STATIC_LIBRARY_SUFFIX})
# The definitions the installed headers are compiled with, for users.
list(TRANSFORM HAL_LARGE_FILE_DEFINITIONS PREPEND -D OUTPUT_VARIABLE HAL_PC_DEFINITIONS)
list(JOIN HAL_PC_DEFINITIONS " " HAL_PC_DEFINITIONS)
file(GLOB HAL_PC_TEMPLATES ${PROJECT_SOURCE_DIR}/cmake/pkgconfig/*.pc.in)
foreach(tpl IN LISTS HAL_PC_TEMPLATES)
  get_filename_component(pc ${tpl} NAME_WLE)
  configure_file(${tpl} ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
