# Installs the Debian packages the build and the tests need, if any is missing.
# Sourced by the other scripts.
hal_packages=(
  cmake ninja-build g++ clang pkg-config ccache
  libloki-dev libzthread-dev libssl-dev libtirpc-dev rpcsvc-proto
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 util-linux procps
  gdb  # gcore: the statistics tests dump a writer
)

# Installs those of the packages named as arguments that are not installed.
hal_install_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

hal_install_deps() {
  hal_install_packages "${hal_packages[@]}"
}

# Configures the build folder $1 with the sanitizers on when $2 is ON;
# further arguments go to CMake, whose output goes to standard output.
hal_configure() {
  local dir=$1 san=${2:-OFF}
  shift $(($# < 2 ? $# : 2))
  # Compiler cache keys relative to the checkout, so that a fresh clone in
  # another folder reuses what an earlier build on this machine compiled.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake -S . -B "$dir" -G Ninja -DHAL_SANITIZE="$san" "$@"
}

# The parallel jobs of a build: HAL_BUILD_JOBS, or the processors this
# process may use.
hal_jobs() {
  echo "${HAL_BUILD_JOBS:-$(nproc)}"
}

# Configures and builds everything into $1, as hal_configure.
hal_build() {
  hal_configure "$@" >/dev/null
  cmake --build "$1" -j "$(hal_jobs)"
}

# The 32-bit x86 build (HAL_ARCH=i386): the multilib compiler and the i386
# packages of the dependencies, beside the native ones (multiarch).
hal_i386_packages=(
  g++-multilib
  libzthread-dev:i386 libssl-dev:i386 libtirpc-dev:i386 libgtest-dev:i386 libgmock-dev:i386
)

# Installs what the 32-bit build of folder $1 needs: the packages above, the
# i386 libloki unpacked into $1/deps, and, where this machine's kernel cannot
# run 32-bit programs, an emulator that runs them.
hal_install_i386_deps() {
  local dir=$1
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture to the package manager"
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  hal_install_packages "${hal_i386_packages[@]}"
  # libloki is not packaged for two architectures at once: its i386 library
  # is unpacked into the build folder (the headers are the native package's).
  mkdir -p "$dir/deps"
  if [ ! -e "$dir/deps/usr/lib/libloki.so" ]; then
    echo "Unpacking the i386 libloki into $dir/deps"
    (cd "$dir/deps" && apt-get download -qq libloki-dev:i386 libloki0.1.7:i386 2>/dev/null &&
      for deb in libloki*.deb; do dpkg -x "$deb" .; done && rm -f libloki*.deb)
  fi
  hal_i386_runner "$dir"
}

# Makes 32-bit x86 programs run on this machine. A kernel without 32-bit
# support (some virtual machines' kernels) refuses them with "Exec format
# error"; there the user-mode emulator qemu runs them, registered with the
# kernel (binfmt_misc) for 32-bit x86 programs, so that the tests and every
# program they start run as they are. qemu 7.2 (Debian 12) breaks a thread's
# join after a signal handler has run in a 32-bit program; a later one comes
# from the distribution's backports, unpacked into $1/deps.
hal_i386_runner() {
  local dir=$1 probe=$1/deps/probe32
  printf 'int main(void) { return 0; }\n' | gcc -m32 -x c - -o "$probe"
  if "$probe" 2>/dev/null; then
    return 0
  fi
  local qemu=$dir/deps/qemu/usr/bin/qemu-i386
  if [ ! -x "$qemu" ]; then
    echo "This kernel does not run 32-bit programs: fetching the user-mode emulator qemu"
    # apt takes relative folders as below its own.
    local codename state
    state=$(cd "$dir/deps" && pwd)/apt
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$state/lists/partial" "$state/archives/partial"
    {
      cat /etc/apt/sources.list 2>/dev/null || true
      echo "deb http://deb.debian.org/debian $codename-backports main"
    } >"$state/sources.list"
    local apt_opts=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts=/etc/apt/sources.list.d
                    -o Dir::State::Lists="$state/lists" -o Dir::Cache::Archives="$state/archives"
                    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
    apt-get -qq "${apt_opts[@]}" update
    # The newest qemu-user any source offers: the backports' where the
    # release's own is the one with the fault.
    local version
    version=$(apt-cache "${apt_opts[@]}" madison qemu-user | awk '{print $3}' | sort -V | tail -n 1)
    (cd "$dir/deps" && apt-get -qq "${apt_opts[@]}" download "qemu-user=$version" 2>/dev/null &&
      dpkg -x qemu-user_*.deb qemu && rm -f qemu-user_*.deb)
  fi
  local misc=/proc/sys/fs/binfmt_misc
  [ -e "$misc/register" ] || mount -t binfmt_misc binfmt_misc "$misc"
  # Registered until the machine restarts; F: the kernel holds the emulator
  # open, so it serves from any folder; P: a program sees the name it was
  # started by. An earlier entry that did not run the probe goes first.
  local entry=$misc/hal-i386
  [ ! -e "$entry" ] || echo -1 >"$entry"
  printf '%s' ":hal-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$(realpath "$qemu"):FP" \
    >"$misc/register"
  if ! "$probe"; then
    echo "32-bit x86 programs do not run here, not even through the emulator ($qemu)" >&2
    return 1
  fi
}

# Whether 32-bit x86 programs run through the emulator that hal_i386_runner
# registers (it comes before the kernel's own loader).
hal_i386_emulated() {
  grep -qx enabled /proc/sys/fs/binfmt_misc/hal-i386 2>/dev/null
}
