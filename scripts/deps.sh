# Installs the Debian packages the build and the tests need, if any is missing.
# Sourced by the other scripts.
hal_packages=(
  cmake ninja-build g++ clang pkg-config ccache
  libloki-dev libzthread-dev libssl-dev libtirpc-dev rpcsvc-proto
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 util-linux procps
  gdb  # gcore: the statistics tests dump a writer
)

hal_install_deps() {
  local missing=()
  local p
  for p in "${hal_packages[@]}"; do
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
