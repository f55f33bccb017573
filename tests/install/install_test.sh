#!/usr/bin/env bash
# Installs the build into a scratch prefix and moves the prefix elsewhere,
# then, with nothing but the moved prefix and no loader path: builds the
# demonstration client through pkg-config (with the prefix's library folder
# as its own run path, as a user of a prefix outside the loader's path links)
# and through find_package in a C project, and runs both against the
# simulated chassis manager; links a C program to each library of the package;
# builds a small C++ host through find_package and runs it on a fixture
# /PLATFORM; builds a client of the daemon sockets both ways; runs the
# installed programs; checks that the programs and libraries load the
# installed libraries and that each library's SONAME and NEEDED entries agree
# with its pkg-config file.
# Arguments: build dir, source dir, simulated chassis manager, sanitize flag,
# then the project's C and C++ compilers, their target flags and its
# toolchain file (any may be empty), with which the clients are built.
set -euo pipefail
build=$1 src=$2 manager=$3 sanitize=${4:-OFF}
cc=${5:-cc} cxx=${6:-c++} cflags=${7:-} cxxflags=${8:-} toolchain=${9:-}
# An empty PKG_CONFIG_LIBDIR would hide the system's own packages.
[ -n "${PKG_CONFIG_LIBDIR:-}" ] || unset PKG_CONFIG_LIBDIR
# The installed files find their libraries by themselves; the loader path
# holds at most the folders of dependencies from outside the system's own
# (HAL_DEPENDENCY_LIBDIRS), never one of ours.
unset LD_LIBRARY_PATH
deps=${HAL_DEPENDENCY_LIBDIRS:-}
not_deps=(-e /nonexistent/)
if [ -n "$deps" ]; then
  export LD_LIBRARY_PATH=$deps
  IFS=: read -r -a dep_dirs <<<"$deps"
  for d in "${dep_dirs[@]}"; do not_deps+=(-e "$d/"); done
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${HAL_KEEP_WORK:-}" ] && trap - EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Fails with the output of a step that went wrong.
fail_with() { cat "$1" >&2; shift; fail "$*"; }

cmake --install "$build" --prefix "$work/staged" >"$work/install.log"
mkdir -p "$work/moved"
mv "$work/staged" "$work/moved/prefix"
prefix=$work/moved/prefix
pcdir=$(dirname "$(find "$prefix" -name varnel.pc)")
libdir=$(realpath "$(dirname "$pcdir")")
export PKG_CONFIG_PATH=$pcdir
# A sanitizer build installs instrumented libraries; their users link the
# runtimes too.
extra=()
if [ "$sanitize" = ON ] || [ "$sanitize" = 1 ] || [ "$sanitize" = TRUE ]; then
  extra=(-fsanitize=address,undefined)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi
# The clients' compilers as the project's: with its toolchain file where it has
# one, else the compilers themselves. The sanitizer flags go in through the
# environment, so that they add to the toolchain's target flags.
read -r -a ccflags <<<"$cflags"
read -r -a cxxflags <<<"$cxxflags"
cmake_compilers=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
[ -z "$toolchain" ] || cmake_compilers=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")

# The C client through pkg-config, from a copy of the demonstration's source.
cp "$src/client/demo/hal_demo.c" "$work/app.c"
# shellcheck disable=SC2046
"$cc" "${ccflags[@]}" "${extra[@]}" -o "$work/app" "$work/app.c" $(pkg-config --cflags --libs varnel) -Wl,-rpath,"$libdir" \
  || fail "the C client does not build with pkg-config alone"
# Its file offsets agree with the libraries'.
# shellcheck disable=SC2046
"$cc" "${ccflags[@]}" "${extra[@]}" -o "$work/offsets" "$src/tests/install/c_client/offsets.c" \
  $(pkg-config --cflags --libs ostrand-support) -Wl,-rpath,"$libdir" \
  || fail "a C program built with the pkg-config flags disagrees with the libraries about off_t"

# The same client in a C project through the CMake package, and a C program
# on each library of the package.
cp -r "$src/tests/install/c_client" "$work/capp"
cp "$src/client/demo/hal_demo.c" "$work/capp/app.c"
CFLAGS="${extra[*]}" CXXFLAGS="${extra[*]}" LDFLAGS="${extra[*]}" \
  cmake -S "$work/capp" -B "$work/capp-build" -DCMAKE_PREFIX_PATH="$prefix" "${cmake_compilers[@]}" >"$work/capp.log" 2>&1 \
  || fail_with "$work/capp.log" "find_package(Ostrand) failed in a C project"
cmake --build "$work/capp-build" >>"$work/capp.log" 2>&1 \
  || fail_with "$work/capp.log" "a C program does not link through the CMake package"
for links in "$work"/capp-build/links_* "$work/capp-build/offsets"; do
  "$links" >"$work/links.out" 2>&1 || fail_with "$work/links.out" "$(basename "$links") does not start"
done

mkdir -p "$work/root/etc"
dirfile=$work/root/etc/hal.names.directory
for c in Host_GRusk SCCP_Tervox Host_Blade Annun_Panel; do
  echo "local://$work/$c.sock $c" >>"$dirfile"
done
"$manager" "$dirfile" >"$work/manager.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 200); do
  grep -q ready "$work/manager.log" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || fail_with "$work/manager.log" "the simulated chassis manager died"
  sleep 0.05
done
grep -q ready "$work/manager.log" || fail "the simulated chassis manager did not start"
for app in "$work/app" "$work/capp-build/app"; do
  HAL_ROOT=$work/root "$app" >"$work/app.out" 2>&1 || fail_with "$work/app.out" "the C client $app failed"
  grep -q "opened a handle" "$work/app.out" || fail_with "$work/app.out" "the C client $app opened no handle"
  grep -q "system type:" "$work/app.out" || fail_with "$work/app.out" "the C client $app got no system type"
done

# The C++ host, through the CMake package.
cp -r "$src/tests/install/host" "$work/host"
CFLAGS="${extra[*]}" CXXFLAGS="${extra[*]}" LDFLAGS="${extra[*]}" \
  cmake -S "$work/host" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" "${cmake_compilers[@]}" >"$work/host.log" 2>&1 \
  || fail_with "$work/host.log" "find_package(Ostrand) failed"
cmake --build "$work/host-build" >>"$work/host.log" 2>&1 || fail_with "$work/host.log" "the C++ host does not build"
mkdir -p "$work/pfm"
printf 'platform=K88\nhost=S2707\nfamily=3\n' >"$work/pfm/PLATFORM"
out=$(HAL_ROOT=$work/pfm "$work/host-build/hal_host" 2>&1) || fail "the C++ host failed: $out"
case "$out" in sysid=K88\ systype=0x*) ;; *) fail "the C++ host printed '$out'";; esac

# The daemon client sockets alone, through the package and through pkg-config.
mkdir -p "$work/sockroot/var/run"
out=$(HAL_ROOT=$work/sockroot "$work/host-build/sock_client" 2>&1) || fail "the socket client failed: $out"
case "$out" in "no daemon: send to server failed"*) ;; *) fail "the socket client printed '$out'";; esac
# shellcheck disable=SC2046
"$cxx" "${cxxflags[@]}" "${extra[@]}" -o "$work/sock_pc" "$src/tests/install/host/sock_client.cc" $(pkg-config --cflags --libs halsock) \
  -Wl,-rpath,"$libdir" || fail "the socket client does not build with pkg-config alone"
out=$(HAL_ROOT=$work/sockroot "$work/sock_pc" 2>&1) || fail "the pkg-config socket client failed: $out"
case "$out" in "no daemon: send to server failed"*) ;; *) fail "the pkg-config socket client printed '$out'";; esac

# The installed programs start from the moved prefix. Without a daemon kelvor
# prints its usage; quillet prints its usage without touching the hardware
# and exits 0; brannock its usage and board list.
for prog in kelvor quillet brannock; do
  [ -x "$prefix/bin/$prog" ] || fail "$prog is not installed"
done
HAL_ROOT=$work/sockroot "$prefix/bin/kelvor" -h >"$work/kelvor.out" 2>&1 || true
grep -q "^Usage: .*kelvor \[-b BLADE\] \[ACTION\]" "$work/kelvor.out" || fail_with "$work/kelvor.out" "kelvor printed no usage"
HAL_ROOT=$work/sockroot "$prefix/bin/quillet" -h >"$work/quillet.out" 2>&1 || fail_with "$work/quillet.out" "quillet -h failed"
grep -q "Usage: quillet ACT TBL|REG ARGS" "$work/quillet.out" || fail_with "$work/quillet.out" "quillet printed no usage"
"$prefix/bin/brannock" >"$work/brannock.out" 2>&1 || true
grep -q "^Usage:.brannock \[-b boardtype\]" "$work/brannock.out" || fail_with "$work/brannock.out" "brannock printed no usage"
grep -q "^.Supported board types include:" "$work/brannock.out" || fail_with "$work/brannock.out" "brannock printed no board list"

# Every program and library resolves the libraries of ours it needs from the
# moved prefix by itself, none from the build tree; each program loads the
# library it is built on.
declare -A pc_of=([libhalsupport]=ostrand-support [libdravnmsg]=dravnmsg [libnimbo_shm]=nimbo_shm [libtessl]=tessl [libvarnel]=varnel [libostrand]=ostrand)
ours=$(IFS='|'; echo "${!pc_of[*]}")
checks=("$work/app:libvarnel" "$work/capp-build/app:libvarnel" "$work/host-build/hal_host:libostrand"
        "$prefix/bin/kelvor:libvarnel" "$prefix/bin/quillet:libhalsupport" "$prefix/bin/brannock:libhalsupport")
for file in "$libdir"/lib*.so.*.*.*; do
  checks+=("$file:")
done
for pair in "${checks[@]}"; do
  p=${pair%%:*} lib=${pair##*:}
  ldd "$p" >"$work/ldd.txt"
  if grep -F "$build" "$work/ldd.txt" | grep -vF "${not_deps[@]}"; then fail "$p loads a library from the build tree"; fi
  if grep "not found" "$work/ldd.txt"; then fail "$p does not find the libraries it needs"; fi
  # Ours, each with the file the loader found.
  awk -v re="^($ours)\\.so" '$1 ~ re {print $1, $3}' "$work/ldd.txt" >"$work/ours.txt"
  while read -r name path; do
    [ "$(realpath "$(dirname "$path")")" = "$libdir" ] || fail "$p loads $name from $path"
  done <"$work/ours.txt"
  [ -z "$lib" ] || grep -q "^$lib\.so" "$work/ours.txt" || fail_with "$work/ldd.txt" "$p does not load $lib"
done

# SONAME and NEEDED against the pkg-config files: every library of ours that
# one needs is among the packages its .pc file requires.
for lib in "${!pc_of[@]}"; do
  file=$(ls "$libdir/$lib".so.*.*.* | head -n 1)
  soname=$(objdump -p "$file" | awk '$1 == "SONAME" {print $2}')
  [[ $soname =~ ^$lib\.so\.[0-9]+$ ]] || fail "$lib has SONAME '$soname'"
  [ -e "$libdir/$soname" ] || fail "no link $soname is installed"
  requires=" $(pkg-config --print-requires "${pc_of[$lib]}" | awk '{print $1}' | tr '\n' ' ')"
  for needed in $(objdump -p "$file" | awk '$1 == "NEEDED" {print $2}'); do
    base=${needed%%.so*}
    [ -n "${pc_of[$base]:-}" ] || continue
    [[ $requires == *" ${pc_of[$base]} "* ]] || fail "$lib needs $needed but ${pc_of[$lib]}.pc does not require ${pc_of[$base]}"
  done
done
echo "moved installed tree serves C clients, a C++ host, a socket client and the programs"
