#!/usr/bin/env bash
# Installs the build into a scratch prefix, then, with nothing but that
# prefix: builds the demonstration client through pkg-config and runs it
# against the simulated chassis manager; builds a small C++ host through
# find_package and runs it on a fixture /PLATFORM; builds a client of the
# daemon sockets both ways; runs the installed programs; checks that the
# programs load the installed libraries and that each library's SONAME and NEEDED
# entries agree with its pkg-config file.
# Arguments: build dir, source dir, simulated chassis manager, sanitize flag.
set -euo pipefail
build=$1 src=$2 manager=$3 sanitize=${4:-OFF}

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${HAL_KEEP_WORK:-}" ] && trap - EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
pcdir=$(dirname "$(find "$prefix" -name varnel.pc)")
libdir=$(dirname "$pcdir")
export PKG_CONFIG_PATH=$pcdir
export LD_LIBRARY_PATH=$libdir
# A sanitizer build installs instrumented libraries; their users link the
# runtimes too.
extra=()
if [ "$sanitize" = ON ] || [ "$sanitize" = 1 ] || [ "$sanitize" = TRUE ]; then
  extra=(-fsanitize=address,undefined)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi

# The C client, from a copy of the demonstration's source.
cp "$src/client/demo/hal_demo.c" "$work/app.c"
# shellcheck disable=SC2046
cc "${extra[@]}" -o "$work/app" "$work/app.c" $(pkg-config --cflags --libs varnel) \
  || fail "the C client does not build with pkg-config alone"

mkdir -p "$work/root/etc"
dirfile=$work/root/etc/hal.names.directory
for c in Host_GRusk SCCP_Tervox Host_Blade Annun_Panel; do
  echo "local://$work/$c.sock $c" >>"$dirfile"
done
"$manager" "$dirfile" >"$work/manager.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 200); do
  grep -q ready "$work/manager.log" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/manager.log" >&2; fail "the simulated chassis manager died"; }
  sleep 0.05
done
grep -q ready "$work/manager.log" || fail "the simulated chassis manager did not start"
HAL_ROOT=$work/root "$work/app" >"$work/app.out" 2>&1 || { cat "$work/app.out" >&2; fail "the C client failed"; }
grep -q "opened a handle" "$work/app.out" || { cat "$work/app.out" >&2; fail "the C client opened no handle"; }
grep -q "system type:" "$work/app.out" || { cat "$work/app.out" >&2; fail "the C client got no system type"; }

# The C++ host, through the CMake package.
cp -r "$src/tests/install/host" "$work/host"
cmake -S "$work/host" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="${extra[*]}" -DCMAKE_EXE_LINKER_FLAGS="${extra[*]}" >"$work/host.log" 2>&1 \
  || { cat "$work/host.log" >&2; fail "find_package(Ostrand) failed"; }
cmake --build "$work/host-build" >>"$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "the C++ host does not build"; }
mkdir -p "$work/pfm"
printf 'platform=K88\nhost=S2707\nfamily=3\n' >"$work/pfm/PLATFORM"
out=$(HAL_ROOT=$work/pfm "$work/host-build/hal_host") || fail "the C++ host failed: $out"
case "$out" in sysid=K88\ systype=0x*) ;; *) fail "the C++ host printed '$out'";; esac

# The daemon client sockets alone, through the package and through pkg-config.
mkdir -p "$work/sockroot/var/run"
out=$(HAL_ROOT=$work/sockroot "$work/host-build/sock_client") || fail "the socket client failed: $out"
case "$out" in "no daemon: send to server failed"*) ;; *) fail "the socket client printed '$out'";; esac
# shellcheck disable=SC2046
c++ "${extra[@]}" -o "$work/sock_pc" "$src/tests/install/host/sock_client.cc" $(pkg-config --cflags --libs halsock) \
  || fail "the socket client does not build with pkg-config alone"
out=$(HAL_ROOT=$work/sockroot "$work/sock_pc") || fail "the pkg-config socket client failed: $out"
case "$out" in "no daemon: send to server failed"*) ;; *) fail "the pkg-config socket client printed '$out'";; esac

# The installed utility runs on the installed libraries; without a daemon it
# prints its usage and exits 1.
[ -x "$prefix/bin/kelvor" ] || fail "kelvor is not installed"
set +e
HAL_ROOT=$work/sockroot "$prefix/bin/kelvor" -h >"$work/kelvor.out" 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || { cat "$work/kelvor.out" >&2; fail "kelvor -h exited $rc"; }
grep -q "^Usage: .*kelvor \[-b BLADE\] \[ACTION\]" "$work/kelvor.out" || { cat "$work/kelvor.out" >&2; fail "kelvor printed no usage"; }

# The FPGA table tool prints its usage without touching the hardware, the
# firmware state tool its usage and board list; both exit 0.
for prog in quillet brannock; do
  [ -x "$prefix/bin/$prog" ] || fail "$prog is not installed"
done
HAL_ROOT=$work/sockroot "$prefix/bin/quillet" -h >"$work/quillet.out" 2>&1 || { cat "$work/quillet.out" >&2; fail "quillet -h failed"; }
grep -q "Usage: quillet ACT TBL|REG ARGS" "$work/quillet.out" || { cat "$work/quillet.out" >&2; fail "quillet printed no usage"; }
"$prefix/bin/brannock" >"$work/brannock.out" 2>&1 || { cat "$work/brannock.out" >&2; fail "brannock failed"; }
grep -q "^Usage:.brannock \[-b boardtype\]" "$work/brannock.out" || { cat "$work/brannock.out" >&2; fail "brannock printed no usage"; }
grep -q "^.Supported board types include:" "$work/brannock.out" || { cat "$work/brannock.out" >&2; fail "brannock printed no board list"; }

# The programs load the installed libraries, none from the build tree.
for pair in "$work/app:libvarnel" "$work/host-build/hal_host:libostrand" "$prefix/bin/kelvor:libvarnel"; do
  p=${pair%%:*} lib=${pair##*:}
  ldd "$p" >"$work/ldd.txt"
  if grep -F "$build" "$work/ldd.txt"; then fail "$p loads a library from the build tree"; fi
  grep -q "$libdir/$lib.so" "$work/ldd.txt" || fail "$p does not load the installed $lib"
done

# SONAME and NEEDED against the pkg-config files: every library of ours that
# one needs is among the packages its .pc file requires.
declare -A pc_of=([libhalsupport]=ostrand-support [libdravnmsg]=dravnmsg [libnimbo_shm]=nimbo_shm [libtessl]=tessl [libvarnel]=varnel [libostrand]=ostrand)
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
echo "installed tree serves a C client, a C++ host, a socket client and the utility"
