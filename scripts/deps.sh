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
    hal_download "$dir/deps" "the i386 libloki" libloki-dev:i386 libloki0.1.7:i386 || return 1
    (cd "$dir/deps" && for deb in libloki*.deb; do dpkg -x "$deb" . || exit 1; done && rm -f libloki*.deb) ||
      { echo "cannot unpack the i386 libloki into $dir/deps" >&2; return 1; }
  fi
  hal_i386_runner "$dir"
}

# Downloads the packages $3... into folder $1 with apt-get download; the
# options of array hal_apt_opts (a caller's own local one, where it declares
# one) go to apt. On failure names what
# ($2) could not be fetched, with apt's own words, and returns 1.
hal_download() {
  local into=$1 what=$2 err
  shift 2
  if ! err=$(cd "$into" && apt-get -qq "${hal_apt_opts[@]}" download "$@" 2>&1); then
    echo "cannot download $what ($*): ${err:-apt-get download failed}" >&2
    return 1
  fi
}
hal_apt_opts=()

# The package sources of this release's backports: for every source of the
# machine's own (the one-line sources.list and .list files, the deb822
# .sources files) that carries the release $1 itself, the same address and
# options with the suite $1-backports, as one-line "deb" entries. The
# release's updates and security suites live elsewhere on some mirrors and
# are not taken.
hal_backports_sources() {
  local codename=$1 SL= SP=
  eval "$(apt-config shell SL Dir::Etc::sourcelist/f SP Dir::Etc::sourceparts/d)"
  SL=${SL:-/etc/apt/sources.list}
  SP=${SP:-/etc/apt/sources.list.d/}
  local oneline=() deb822=() f
  [ ! -f "$SL" ] || oneline+=("$SL")
  for f in "$SP"*.list; do [ ! -f "$f" ] || oneline+=("$f"); done
  for f in "$SP"*.sources; do [ ! -f "$f" ] || deb822+=("$f"); done
  {
    if [ ${#oneline[@]} -gt 0 ]; then
      awk -v rel="$codename" '
        { sub(/#.*/, "") }
        $1 == "deb" {
          i = 2; opts = ""
          if ($2 ~ /^\[/) {
            for (; i <= NF; i++) { opts = opts (opts == "" ? "" : " ") $i; if ($i ~ /\]$/) { i++; break } }
          }
          if ($(i + 1) == rel) print "deb " (opts == "" ? "" : opts " ") $i " " rel "-backports main"
        }' "${oneline[@]}"
    fi
    if [ ${#deb822[@]} -gt 0 ]; then
      awk -v rel="$codename" '
        function flush(   n, u, k, opts, isdeb, ours) {
          if (f["enabled"] != "no") {
            n = split(f["types"], t, " "); isdeb = 0
            for (k = 1; k <= n; k++) if (t[k] == "deb") isdeb = 1
            n = split(f["suites"], t, " "); ours = 0
            for (k = 1; k <= n; k++) if (t[k] == rel) ours = 1
            if (isdeb && ours) {
              opts = ""
              if (f["architectures"] != "") { a = f["architectures"]; gsub(/ +/, ",", a); opts = opts " arch=" a }
              # A key given inline spans lines; the line form cannot carry
              # it, and the keys apt trusts anyway then apply.
              if (f["signed-by"] != "" && !(("signed-by") in multi)) opts = opts " signed-by=" f["signed-by"]
              n = split(f["uris"], u, " ")
              for (k = 1; k <= n; k++)
                print "deb " (opts == "" ? "" : "[" substr(opts, 2) "] ") u[k] " " rel "-backports main"
            }
          }
          delete f; delete multi; key = ""
        }
        FNR == 1 && NR > 1 { flush() }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { if (key != "") multi[key] = 1; next }
        {
          key = tolower(substr($0, 1, index($0, ":") - 1))
          v = substr($0, index($0, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", v); gsub(/[ \t]+/, " ", v)
          f[key] = v
        }
        END { flush() }' "${deb822[@]}"
    fi
  } | awk '!seen[$0]++'
}

# The oldest qemu-user that serves the tests: the release's own 7.2 breaks a
# thread's join after a signal handler has run in a 32-bit program.
hal_qemu_needed=1:8.0

# Makes 32-bit x86 programs run on this machine. A kernel without 32-bit
# support (some virtual machines' kernels) refuses them with "Exec format
# error"; there the user-mode emulator qemu runs them, registered with the
# kernel (binfmt_misc) for 32-bit x86 programs, so that the tests and every
# program they start run as they are. The release's own qemu is too old
# (hal_qemu_needed); a later one comes from the release's backports, at the
# addresses the machine's package sources give, unpacked into $1/deps.
hal_i386_runner() {
  local dir=$1 probe=$1/deps/probe32 misc=/proc/sys/fs/binfmt_misc
  local entry=$misc/hal-i386 remove="echo -1 > /proc/sys/fs/binfmt_misc/hal-i386"
  printf 'int main(void) { return 0; }\n' | gcc -m32 -x c - -o "$probe" ||
    { echo "the multilib compiler cannot build a 32-bit x86 program" >&2; return 1; }
  if "$probe" 2>/dev/null; then
    if ! hal_i386_emulated; then
      return 0
    fi
    local earlier
    earlier=$(sed -n 's/^interpreter //p' "$entry")
    # An entry of an older set-up may run the release's own emulator.
    if hal_qemu_recent "$earlier"; then
      echo "32-bit x86 programs run through binfmt_misc entry hal-i386 ($earlier), registered earlier; remove it with: $remove"
      return 0
    fi
  fi
  local qemu=$dir/deps/qemu/usr/bin/qemu-i386
  if [ -x "$qemu" ] && ! hal_qemu_recent "$qemu"; then
    rm -rf "$dir/deps/qemu"
  fi
  if [ ! -x "$qemu" ]; then
    echo "This kernel does not run 32-bit programs: fetching the user-mode emulator qemu"
    hal_fetch_qemu "$dir" || return 1
  fi
  if [ ! -e "$misc/register" ]; then
    local err
    if ! err=$(mount -t binfmt_misc binfmt_misc "$misc" 2>&1); then
      err=${err%%$'\n'*}
      echo "cannot mount the kernel's binfmt_misc on $misc (${err:-mount failed}), so the emulator cannot be registered for 32-bit programs: run the 32-bit tests on a kernel that runs 32-bit x86 programs, or where root may mount binfmt_misc and register entries (not in a container without that right)" >&2
      return 1
    fi
  fi
  # Registered until the machine restarts; F: the kernel holds the emulator
  # open, so it serves from any folder; P: a program sees the name it was
  # started by. An earlier entry that did not run the probe goes first.
  local path
  path=$(realpath "$qemu")
  if ! { [ ! -e "$entry" ] || echo -1 >"$entry"; } 2>/dev/null ||
     ! printf '%s' ":hal-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$path:FP" \
       2>/dev/null >"$misc/register"; then
    echo "cannot register the emulator with the kernel: $misc/register is not writable here; run the 32-bit tests on a kernel that runs 32-bit x86 programs, or as root with the right to register binfmt_misc entries (not in a container without that right)" >&2
    return 1
  fi
  echo "Registered binfmt_misc entry hal-i386: every 32-bit x86 program on this machine runs through $path until the machine restarts; remove it with: $remove"
  if ! "$probe"; then
    echo "32-bit x86 programs do not run here, not even through the emulator ($path)" >&2
    return 1
  fi
}

# Whether the emulator $1 is one that serves the tests (hal_qemu_needed).
hal_qemu_recent() {
  local v
  v=$("$1" --version 2>/dev/null | sed -n '1s/.* version \([0-9][0-9.]*\).*/\1/p')
  [ -n "$v" ] && dpkg --compare-versions "$v" ge "${hal_qemu_needed#1:}"
}

# Fetches qemu-user from the release's backports and unpacks it into
# $1/deps/qemu, with a package state of its own in $1/deps/apt that leaves
# the machine's alone.
hal_fetch_qemu() {
  local dir=$1 codename state sources err version
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "cannot tell this release's codename (VERSION_CODENAME in /etc/os-release), so not its backports, where the emulator comes from" >&2
    return 1
  fi
  # apt takes relative folders as below its own.
  state=$(cd "$dir/deps" && pwd)/apt
  mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/parts"
  sources=$(hal_backports_sources "$codename")
  if [ -z "$sources" ]; then
    echo "no package source of this machine carries the release $codename (in sources.list, sources.list.d/*.list or sources.list.d/*.sources), so its backports, where the emulator comes from, have no address" >&2
    return 1
  fi
  printf '%s\n' "$sources" >"$state/sources.list"
  # The package state lies in the build folder, which apt's own download
  # user may not be able to reach.
  local -a hal_apt_opts=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts="$state/parts"
                         -o Dir::State::Lists="$state/lists" -o Dir::Cache::Archives="$state/archives"
                         -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
  # apt-get update succeeds even when no list could be fetched; one address
  # that answers is enough.
  err=$(apt-get -qq "${hal_apt_opts[@]}" update 2>&1) || true
  if ! compgen -G "$state/lists/*_Packages*" >/dev/null; then
    echo "cannot read the package lists of $codename-backports from $(paste -sd';' "$state/sources.list"): ${err:-no list arrived}" >&2
    return 1
  fi
  version=$(apt-cache "${hal_apt_opts[@]}" madison qemu-user | awk -F'|' '{gsub(/ /, "", $2); print $2}' |
            sort -V | tail -n 1)
  if [ -z "$version" ] || ! dpkg --compare-versions "$version" ge "$hal_qemu_needed"; then
    local offered="no qemu-user"
    [ -z "$version" ] || offered="only qemu-user $version"
    echo "$codename-backports offers $offered; the 32-bit tests need qemu-user ${hal_qemu_needed#1:} or later (the release's own 7.2 loses a thread's join after a signal handler in 32-bit programs), so no emulator was registered" >&2
    return 1
  fi
  hal_download "$dir/deps" "the emulator qemu-user $version" "qemu-user=$version" || return 1
  (cd "$dir/deps" && dpkg -x qemu-user_*.deb qemu && rm -f qemu-user_*.deb) ||
    { echo "cannot unpack qemu-user $version into $dir/deps/qemu" >&2; return 1; }
}

# Whether 32-bit x86 programs run through the emulator that hal_i386_runner
# registers (it comes before the kernel's own loader).
hal_i386_emulated() {
  grep -qx enabled /proc/sys/fs/binfmt_misc/hal-i386 2>/dev/null
}
