#!/usr/bin/env bash
# Builds the exe we ship and signs it: the release configuration in a folder
# made afresh, every build setting given here, then an Authenticode signature
# (SHA-256) made with osslsigncode and verified.
#   scripts/release.sh --release-host HOST --base-url URL --download-domain DOMAIN \
#       --primary-key NAME:BASE64 --backup-key NAME:BASE64 --bootstrapper FILE \
#       --cert CERT.pem --key KEY.pem [--key-pass-file FILE] [--timestamp URL] \
#       [--ca-file CA.pem] [--build-dir DIR] [--unsigned]
# Every option may come from the environment instead: TESMARIND_RELEASE_HOST,
# TESMARIND_RELEASE_BASE_URL, TESMARIND_DOWNLOAD_DOMAIN, TESMARIND_PRIMARY_KEY,
# TESMARIND_BACKUP_KEY, TESMARIND_BOOTSTRAPPER, TESMARIND_SIGN_CERT,
# TESMARIND_SIGN_KEY, TESMARIND_SIGN_KEY_PASS_FILE, TESMARIND_TIMESTAMP_URL,
# TESMARIND_SIGN_CA_FILE, TESMARIND_RELEASE_DIR.
# The feed keys are the lines `tesmarind-feed keygen` prints. --cert may hold
# the whole chain (leaf first). --timestamp names an RFC 3161 server; without
# it the signature has no timestamp. --ca-file is what the signature is
# verified against (default: the system's certificate authorities).
# --unsigned only builds (the reproducibility check compares unsigned files).
# Output, in the build folder (default build/release):
#   TesmarindSetup.exe         the unsigned exe as linked (the same bytes from any folder)
#   dist/TesmarindSetup.exe    the signed exe to publish
# The last line is "release: <file> <size> bytes sha512 <hex>", or
# "release: failed: <why>" with a non-zero exit.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fail() { echo "release: failed: $1"; exit 1; }

host=${TESMARIND_RELEASE_HOST:-}
base_url=${TESMARIND_RELEASE_BASE_URL:-}
download_domain=${TESMARIND_DOWNLOAD_DOMAIN:-}
primary=${TESMARIND_PRIMARY_KEY:-}
backup=${TESMARIND_BACKUP_KEY:-}
bootstrapper=${TESMARIND_BOOTSTRAPPER:-}
cert=${TESMARIND_SIGN_CERT:-}
key=${TESMARIND_SIGN_KEY:-}
pass_file=${TESMARIND_SIGN_KEY_PASS_FILE:-}
timestamp=${TESMARIND_TIMESTAMP_URL:-}
ca_file=${TESMARIND_SIGN_CA_FILE:-}
bdir=${TESMARIND_RELEASE_DIR:-build/release}
sign=1
while (($#)); do
  case $1 in
    --unsigned) sign=0; shift; continue ;;
    --release-host | --base-url | --download-domain | --primary-key | --backup-key | --bootstrapper | \
      --cert | --key | --key-pass-file | --timestamp | --ca-file | --build-dir)
      (($# >= 2)) || fail "$1 needs a value" ;;
    *) fail "unknown argument $1 (see the header of $0)" ;;
  esac
  case $1 in
    --release-host) host=$2 ;;
    --base-url) base_url=$2 ;;
    --download-domain) download_domain=$2 ;;
    --primary-key) primary=$2 ;;
    --backup-key) backup=$2 ;;
    --bootstrapper) bootstrapper=$2 ;;
    --cert) cert=$2 ;;
    --key) key=$2 ;;
    --key-pass-file) pass_file=$2 ;;
    --timestamp) timestamp=$2 ;;
    --ca-file) ca_file=$2 ;;
    --build-dir) bdir=$2 ;;
  esac
  shift 2
done

# Everything is checked before the long build starts.
for pair in "release host:$host" "base URL:$base_url" "download domain:$download_domain" \
            "primary key:$primary" "backup key:$backup" "bootstrapper:$bootstrapper"; do
  [ -n "${pair#*:}" ] || fail "no ${pair%%:*} given"
done
[ -f "$bootstrapper" ] || fail "no bootstrapper file at $bootstrapper"
if ((sign)); then
  [ -f "$cert" ] || fail "no code-signing certificate (--cert) at '$cert'"
  [ -f "$key" ] || fail "no code-signing key (--key) at '$key'"
  [ -z "$pass_file" ] || [ -f "$pass_file" ] || fail "no key password file at $pass_file"
  [ -z "$ca_file" ] || [ -f "$ca_file" ] || fail "no CA file at $ca_file"
  command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/bootstrap.sh installs it)"
fi
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
bootstrapper=$(absolute "$bootstrapper")

# A date that something embeds (the page font's header) is the commit's, not the clock's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=0
fi
export SOURCE_DATE_EPOCH

# Made afresh: a cached setting from an earlier run must not stand in for one
# that is no longer given.
rm -rf "$bdir"
mkdir -p "$bdir"
cmake --preset release -B "$bdir" \
  "-DTESMARIND_RELEASE_HOST=$host" "-DTESMARIND_RELEASE_BASE_URL=$base_url" \
  "-DTESMARIND_DOWNLOAD_DOMAIN=$download_domain" "-DTESMARIND_FEED_KEYS=$primary,$backup" \
  "-DTESMARIND_BOOTSTRAPPER=$bootstrapper" >"$bdir/configure.log" 2>&1 ||
  { tail -n 30 "$bdir/configure.log"; fail "configure (log: $bdir/configure.log)"; }
cmake --build "$bdir" -j "$(nproc)" --target TesmarindSetup >"$bdir/build.log" 2>&1 ||
  { grep -m 20 -E 'error|multiple definition' "$bdir/build.log"; fail "build (log: $bdir/build.log)"; }
exe=$bdir/TesmarindSetup.exe
[ -s "$exe" ] || fail "no $exe"

describe() { echo "$1 $(stat -c %s "$1") bytes sha512 $(sha512sum "$1" | cut -d' ' -f1)"; }
if ((!sign)); then
  echo "release: $(describe "$exe")"
  exit 0
fi

mkdir -p "$bdir/dist"
out=$bdir/dist/TesmarindSetup.exe
rm -f "$out"
args=(sign -h sha256 -n TesmarindSetup -certs "$cert" -key "$key" -in "$exe" -out "$out")
[ -n "$pass_file" ] && args+=(-readpass "$pass_file")
[ -n "$timestamp" ] && args+=(-ts "$timestamp")
osslsigncode "${args[@]}" >"$bdir/sign.log" 2>&1 || { cat "$bdir/sign.log"; fail "signing"; }
verify=(verify -in "$out")
[ -n "$ca_file" ] && verify+=(-CAfile "$ca_file")
osslsigncode "${verify[@]}" >"$bdir/verify.log" 2>&1 ||
  { tail -n 20 "$bdir/verify.log"; fail "the signature does not verify (log: $bdir/verify.log)"; }
echo "release: $(describe "$out")"
