# The management processor's remote program: rpcgen turns lumorpc.x into the
# record header and the XDR routines at build time; the client stubs are our
# own (LumoRpcStubs.cc). `halrpc` carries what a user of the records needs:
# the generated header's folder and the RPC library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIRPC REQUIRED IMPORTED_TARGET libtirpc)
find_program(RPCGEN_PROGRAM rpcgen REQUIRED)

set(_rpc_dir ${CMAKE_CURRENT_BINARY_DIR}/gen/dev/sock)
file(MAKE_DIRECTORY ${_rpc_dir})
# Generated in its own folder from a copy, so that the XDR source includes
# the header by its bare name. -i 3: records of four or more words in a row
# move through one inline block when the stream offers it.
add_custom_command(
  OUTPUT ${_rpc_dir}/lumorpc.h ${_rpc_dir}/lumorpc_xdr.c
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/lumorpc.x lumorpc.x
  COMMAND ${CMAKE_COMMAND} -E rm -f lumorpc.h lumorpc_xdr.c
  COMMAND ${RPCGEN_PROGRAM} -h -o lumorpc.h lumorpc.x
  COMMAND ${RPCGEN_PROGRAM} -c -i 3 -o lumorpc_xdr.c lumorpc.x
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lumorpc.x
  WORKING_DIRECTORY ${_rpc_dir}
  VERBATIM)
# The generator's C is not ours to tidy.
set_source_files_properties(${_rpc_dir}/lumorpc_xdr.c PROPERTIES COMPILE_OPTIONS "-w")

add_custom_target(lumorpc_gen DEPENDS ${_rpc_dir}/lumorpc.h ${_rpc_dir}/lumorpc_xdr.c)
add_library(halrpc INTERFACE)
# Whoever compiles against the records waits for them to be generated.
add_dependencies(halrpc lumorpc_gen)
# The RPC library's own headers are named here too, so that one source file
# of a library can take all of them through this target's include property.
target_include_directories(halrpc INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/gen ${TIRPC_INCLUDE_DIRS})
target_link_libraries(halrpc INTERFACE PkgConfig::TIRPC)
target_sources(halsock PRIVATE ${_rpc_dir}/lumorpc.h ${_rpc_dir}/lumorpc_xdr.c)
# Private: the libraries that take halsock in keep their compile flags; the
# RPC library still comes along at link time, in the installed package by its
# plain name.
target_link_libraries(halsock PRIVATE $<BUILD_INTERFACE:halrpc> $<INSTALL_INTERFACE:tirpc>)
