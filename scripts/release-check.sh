#!/usr/bin/env bash
# Builds the release configuration as a publisher would, so that the shipped
# build is built on every test run: every build setting given explicitly,
# with two throwaway Ed25519 feed keys made here (never the test keys), an
# https release URL and the stand-in bootstrapper as the carried file.
#   scripts/release-check.sh
# Environment (all optional):
#   TESMARIND_RELEASE_CHECK_DIR  build folder (default build/release-check, made afresh)
#   TESMARIND_BOOTSTRAPPER       the file to carry (default: the windows build's stand-in,
#                                built there if missing)
#   TESMARIND_WINDOWS_BUILD      the windows build that makes the stand-in (default build/windows)
# The keys' private halves stay in <build folder>/keys (PEM, named like the
# public halves) so that a later step can sign a feed this exe trusts.
# The last line is "release-check: passed" or "release-check: failed: <why>".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bdir=${TESMARIND_RELEASE_CHECK_DIR:-build/release-check}
winbuild=${TESMARIND_WINDOWS_BUILD:-build/windows}
fail() { echo "release-check: failed: $1"; exit 1; }

# Made afresh: a cached setting from an earlier run must not stand in for one
# that is no longer given.
rm -rf "$bdir"
mkdir -p "$bdir/keys"

# Ed25519 key pair; prints the raw 32-byte public key in Base64.
make_key() {
  local pem=$1
  openssl genpkey -algorithm ed25519 -out "$pem" 2>/dev/null || return 1
  # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
  openssl pkey -in "$pem" -pubout -outform DER 2>/dev/null | tail -c 32 | base64 -w0
}
# Names as the signature file gives them: the primary's 9 letters, the backup's 7.
primary_name=throwaway
backup_name=reserve
primary=$(make_key "$bdir/keys/$primary_name.pem") || fail "cannot make the primary key"
backup=$(make_key "$bdir/keys/$backup_name.pem") || fail "cannot make the backup key"
[ ${#primary} -eq 44 ] && [ ${#backup} -eq 44 ] || fail "a made key is not 32 bytes"

bootstrapper=${TESMARIND_BOOTSTRAPPER:-}
if [ -z "$bootstrapper" ]; then
  bootstrapper=$winbuild/fixtures/standin-bootstrapper.exe
  if [ ! -f "$bootstrapper" ]; then
    [ -f "$winbuild/CMakeCache.txt" ] || fail "no bootstrapper given and $winbuild is not configured"
    cmake --build "$winbuild" --target standin_bootstrapper >/dev/null || fail "cannot build the stand-in bootstrapper"
  fi
fi
[ -f "$bootstrapper" ] || fail "no bootstrapper file at $bootstrapper"
bootstrapper=$(cd "$(dirname "$bootstrapper")" && pwd)/$(basename "$bootstrapper")

settings=(
  -DTESMARIND_RELEASE_HOST=releases.tesmarind.com
  -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.com/tesmarind/launcher/releases
  -DTESMARIND_DOWNLOAD_DOMAIN=dl.tesmarind.com
  "-DTESMARIND_FEED_KEYS=$primary_name:$primary,$backup_name:$backup"
  "-DTESMARIND_BOOTSTRAPPER=$bootstrapper"
)
# The page opener is a build setting only while cmake/settings.cmake still has it.
if grep -q 'TESMARIND_UI_OPENER' cmake/settings.cmake; then
  settings+=(-DTESMARIND_UI_OPENER=browser)
fi

cmake --preset release -B "$bdir" "${settings[@]}" >"$bdir/configure.log" 2>&1 ||
  { tail -n 30 "$bdir/configure.log"; fail "configure (log: $bdir/configure.log)"; }
cmake --build "$bdir" -j "$(nproc)" >"$bdir/build.log" 2>&1 ||
  { grep -m 20 -E 'error|multiple definition' "$bdir/build.log"; fail "build (log: $bdir/build.log)"; }
exe=$bdir/TesmarindSetup.exe
[ -s "$exe" ] || fail "no $exe"
echo "release-check: $exe, $(stat -c %s "$exe") bytes; keys $primary_name, $backup_name in $bdir/keys"
echo "release-check: passed"
