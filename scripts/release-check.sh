#!/usr/bin/env bash
# Builds and signs the release as a publisher would (scripts/release.sh), with
# throwaway material made here: two Ed25519 feed keys (never the test keys), a
# certificate authority and a code-signing certificate it issued. Then checks
# what a publisher relies on:
#   - the same commit built again in another folder, later, gives the same
#     unsigned exe byte for byte;
#   - the signed exe verifies against that authority, and a copy with one
#     byte changed does not.
# The whole-program tier then installs through the signed exe under Wine.
#   scripts/release-check.sh
# Environment (all optional):
#   TESMARIND_RELEASE_CHECK_DIR  build folder (default build/release-check, made afresh;
#                                the second build goes to <it>-again)
#   TESMARIND_BOOTSTRAPPER       the file to carry (default: the windows build's stand-in,
#                                built there if missing)
#   TESMARIND_WINDOWS_BUILD      the windows build that makes the stand-in (default build/windows)
# The feed keys' private halves stay in <build folder>/keys (PEM, named like the
# public halves) and the authority in <build folder>/signing, so that a later
# step can sign a feed this exe trusts and check its signature.
# Each check prints "release-check: pass: <what>" or "release-check: fail: <what>";
# the last line is "release-check: N passed, N failed" (a setup failure counts
# as a failed check). The exit code is non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bdir=${TESMARIND_RELEASE_CHECK_DIR:-build/release-check}
again=$bdir-again
winbuild=${TESMARIND_WINDOWS_BUILD:-build/windows}
passed=0
failed=0
pass() { echo "release-check: pass: $1"; passed=$((passed + 1)); }
check_failed() { echo "release-check: fail: $1"; failed=$((failed + 1)); }
finish() { echo "release-check: $passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }
abort() { check_failed "$1"; finish; }

# Outside the build folder, which release.sh makes afresh.
work=$(mktemp -d "$root/build/release-check-work-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/keys" "$work/signing"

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
primary=$(make_key "$work/keys/$primary_name.pem") || abort "cannot make the primary key"
backup=$(make_key "$work/keys/$backup_name.pem") || abort "cannot make the backup key"
[ ${#primary} -eq 44 ] && [ ${#backup} -eq 44 ] || abort "a made key is not 32 bytes"

# A certificate authority and a code-signing certificate it issued, as a
# publisher's certificate comes from a public one.
sign_dir=$work/signing
make_signing() {
  openssl req -x509 -newkey rsa:3072 -nodes -keyout "$sign_dir/ca.key" -out "$sign_dir/ca.pem" -days 2 \
    -subj "/CN=Tesmarind Release Check CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" || return 1
  openssl req -newkey rsa:3072 -nodes -keyout "$sign_dir/code.key" -out "$sign_dir/code.csr" \
    -subj "/CN=Tesmarind Release Check Publisher" || return 1
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >"$sign_dir/code.ext"
  openssl x509 -req -in "$sign_dir/code.csr" -CA "$sign_dir/ca.pem" -CAkey "$sign_dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$sign_dir/code.ext" -out "$sign_dir/code.pem" || return 1
}
make_signing >"$work/signing.log" 2>&1 || { cat "$work/signing.log"; abort "cannot make the signing certificates"; }

bootstrapper=${TESMARIND_BOOTSTRAPPER:-}
if [ -z "$bootstrapper" ]; then
  bootstrapper=$winbuild/fixtures/standin-bootstrapper.exe
  if [ ! -f "$bootstrapper" ]; then
    [ -f "$winbuild/CMakeCache.txt" ] || abort "no bootstrapper given and $winbuild is not configured"
    cmake --build "$winbuild" --target standin_bootstrapper >/dev/null || abort "cannot build the stand-in bootstrapper"
  fi
fi

settings=(
  --release-host releases.tesmarind.com
  --base-url https://releases.tesmarind.com/tesmarind/launcher/releases
  --download-domain dl.tesmarind.com
  --primary-key "$primary_name:$primary" --backup-key "$backup_name:$backup"
  --bootstrapper "$bootstrapper"
)
# Every TESMARIND_* setting comes from the arguments, never from this environment.
unset TESMARIND_RELEASE_HOST TESMARIND_RELEASE_BASE_URL TESMARIND_DOWNLOAD_DOMAIN TESMARIND_PRIMARY_KEY \
  TESMARIND_BACKUP_KEY TESMARIND_BOOTSTRAPPER TESMARIND_SIGN_CERT TESMARIND_SIGN_KEY \
  TESMARIND_SIGN_KEY_PASS_FILE TESMARIND_TIMESTAMP_URL TESMARIND_SIGN_CA_FILE TESMARIND_RELEASE_DIR

scripts/release.sh "${settings[@]}" --build-dir "$bdir" \
  --cert "$sign_dir/code.pem" --key "$sign_dir/code.key" --ca-file "$sign_dir/ca.pem" || abort "release build and signature"
cp -r "$work/keys" "$work/signing" "$bdir/"
signed=$bdir/dist/TesmarindSetup.exe
pass "built, signed and verified: $signed ($(stat -c %s "$signed") bytes)"

# The same commit in another folder: the unsigned exes must match byte for byte.
scripts/release.sh "${settings[@]}" --build-dir "$again" --unsigned || abort "second release build"
first=$(sha512sum <"$bdir/TesmarindSetup.exe" | cut -d' ' -f1)
second=$(sha512sum <"$again/TesmarindSetup.exe" | cut -d' ' -f1)
echo "release-check: unsigned sha512 in $bdir:   $first"
echo "release-check: unsigned sha512 in $again: $second"
if cmp -s "$bdir/TesmarindSetup.exe" "$again/TesmarindSetup.exe"; then
  pass "two builds in two folders give the same exe"
  rm -rf "$again"
else
  check_failed "the two builds differ (both kept; first differing bytes, offset and octal values:)"
  cmp -l "$bdir/TesmarindSetup.exe" "$again/TesmarindSetup.exe" | head -n 10
fi

# No link time and no debug directory in the PE header.
# objdump prints the stamp in local time.
header=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$bdir/TesmarindSetup.exe")
stamp=$(sed -n 's/^Time\/Date[[:space:]]*//p' <<<"$header")
debug_dir=$(awk '/Debug Directory/ { print $3 $4 }' <<<"$header")
if [[ $stamp == *" 1970" && $debug_dir =~ ^0+$ ]]; then
  pass "no link time or debug directory in the PE header"
else
  check_failed "PE header: time stamp '$stamp', debug directory '$debug_dir'"
fi

# No folder of this machine in the image. The carried bootstrapper (.rsrc) is
# left out: it is an input file, and the stand-in is a debug build.
x86_64-w64-mingw32-objcopy -R .rsrc "$bdir/TesmarindSetup.exe" "$work/code-only.exe" || abort "cannot read the exe's sections"
folders=$( (strings -a "$work/code-only.exe"; strings -a -el "$work/code-only.exe") | grep -F -e "$root" -e "$work" -e /tmp/ | head -n 5)
if [ -z "$folders" ]; then
  pass "no build or source folder in the exe"
else
  check_failed "the exe names folders of the build machine: $folders"
fi

# Verified against the authority that issued the certificate; one changed byte
# in a copy breaks the signature.
if osslsigncode verify -in "$signed" -CAfile "$bdir/signing/ca.pem" >"$work/verify.log" 2>&1; then
  pass "the signed exe verifies against the issuing authority"
else
  tail -n 10 "$work/verify.log"
  check_failed "the signed exe does not verify against the issuing authority"
fi
tampered=$work/tampered.exe
cp "$signed" "$tampered"
# A byte in the middle of the code, well inside what the signature covers.
offset=$(($(stat -c %s "$signed") / 3))
byte=$(od -An -tu1 -j "$offset" -N1 "$tampered" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$tampered" bs=1 seek="$offset" conv=notrunc status=none
if cmp -s "$signed" "$tampered"; then
  check_failed "the tampered copy is unchanged"
elif osslsigncode verify -in "$tampered" -CAfile "$bdir/signing/ca.pem" >"$work/tampered.log" 2>&1; then
  check_failed "a copy with one byte changed at $offset still verifies"
elif grep -q MISMATCH "$work/tampered.log"; then
  pass "a copy with one byte changed does not verify (digest mismatch)"
else
  # Refused, but not for its digest: the check proves nothing about tampering.
  tail -n 10 "$work/tampered.log"
  check_failed "a copy with one byte changed is refused for another reason than its digest"
fi
finish
