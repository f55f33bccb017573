#!/usr/bin/env bash
# The backports entries the 32-bit set-up fetches its emulator from are
# built from the machine's own package sources, in both of apt's formats:
# the same address and options, the release's suite only.
set -euo pipefail
. "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# One case: the sources.list text $2, the sources.list.d files given as
# name=text pairs after $3, the release $3, and the expected lines $4.
check() {
  local name=$1 list=$2 release=$3 want=$4
  shift 4
  rm -rf "$dir/case" && mkdir -p "$dir/case/parts"
  [ -z "$list" ] || printf '%s\n' "$list" >"$dir/case/sources.list"
  local f
  for f in "$@"; do printf '%s\n' "${f#*=}" >"$dir/case/parts/${f%%=*}"; done
  printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\n' \
    "$dir/case/sources.list" "$dir/case/parts" >"$dir/case/apt.conf"
  local got
  got=$(APT_CONFIG=$dir/case/apt.conf hal_backports_sources "$release")
  if [ "$got" != "$want" ]; then
    printf 'FAILED %s\n--- expected\n%s\n--- got\n%s\n' "$name" "$want" "$got"
    failed=1
  fi
}

check "one-line entries: options kept, comments and other suites ignored" \
'# the release
deb http://mirror.example.net/debian bookworm main contrib # nearest
deb [ arch=amd64 signed-by=/etc/k.gpg ] http://proxy.local:3142/debian bookworm main
deb [trusted=yes] http://mirror.example.net/debian bookworm-updates main
deb-src http://src.example.net/debian bookworm main
#deb http://old.example.net/debian bookworm main' bookworm \
'deb http://mirror.example.net/debian bookworm-backports main
deb [ arch=amd64 signed-by=/etc/k.gpg ] http://proxy.local:3142/debian bookworm-backports main'

check "deb822: every address of an enabled stanza, its key and architectures" "" bookworm \
'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://a.example/debian bookworm-backports main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://b.example/debian bookworm-backports main
deb [arch=amd64,i386] http://c.example/debian bookworm-backports main' \
'debian.sources=Types: deb deb-src
# a comment inside the stanza
URIs: http://a.example/debian http://b.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Enabled: no' \
'local.sources=types: deb
uris: http://c.example/debian
suites: bookworm
architectures: amd64   i386
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFyy
 -----END PGP PUBLIC KEY BLOCK-----' \
'other.sources.disabled=Types: deb
URIs: http://never.example/debian
Suites: bookworm'

check "both formats at once, an address given twice taken once" \
'deb http://mirror.example.net/debian trixie main' trixie \
'deb http://mirror.example.net/debian trixie-backports main' \
'extra.list=deb http://mirror.example.net/debian trixie main non-free' \
'debian.sources=Types: deb
URIs: http://mirror.example.net/debian
Suites: trixie
Components: main'

check "no source of the release: nothing" \
'deb http://mirror.example.net/debian bullseye main' bookworm ''

[ "$failed" = 0 ] && echo "all cases passed"
exit "$failed"
