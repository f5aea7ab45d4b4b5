#!/usr/bin/env bash
# End-to-end check of tesmarind-feed: keygen, sign, verify and check as a
# release pipeline runs them, plus the exit codes and texts of each failure.
# Works in a scratch folder under the build tree.
set -uo pipefail
tool=$1
fixtures=$2
work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
expect() {  # expect NAME WANT_CODE WANT_STDOUT -- command...
  local name=$1 want_code=$2 want_out=$3
  shift 4
  local out code
  out=$("$@" 2>stderr.txt)
  code=$?
  if [ "$code" != "$want_code" ] || [ "$out" != "$want_out" ]; then
    echo "FAIL $name: exit $code (want $want_code), stdout [$out] (want [$want_out]), stderr [$(cat stderr.txt)]"
    failures=$((failures + 1))
  fi
  if [ "$want_code" = 2 ] && [ "$(wc -l <stderr.txt)" != 1 ]; then
    echo "FAIL $name: want one line on stderr, got [$(cat stderr.txt)]"
    failures=$((failures + 1))
  fi
}

digest=$(head -c 64 /dev/zero | tr '\0' '\021' | base64 -w0)
digest_hex=$(printf '11%.0s' $(seq 64))
printf 'version: 1.2.3\nfiles:\n  - url: setup-1.2.3.exe\n    sha512: %s\n    size: 4096\npath: setup-1.2.3.exe\n' \
  "$digest" >latest.yml

# keygen: a private file, the public key printed as NAME:B64.
pub=$("$tool" keygen pipeline) || { echo "FAIL keygen"; failures=$((failures + 1)); }
[ "$(stat -c %a pipeline.pem)" = 600 ] || { echo "FAIL keygen: mode $(stat -c %a pipeline.pem)"; failures=$((failures + 1)); }
[[ "$pub" =~ ^pipeline:[A-Za-z0-9+/]{43}=$ ]] || { echo "FAIL keygen output [$pub]"; failures=$((failures + 1)); }
expect "keygen refuses to overwrite" 2 "" -- "$tool" keygen pipeline
expect "keygen refuses a bad name" 2 "" -- "$tool" keygen Pipe1

# sign + verify round trip, and the failures verify reports.
expect "sign" 0 "" -- "$tool" sign --key pipeline.pem latest.yml
[ "$(head -1 latest.yml.sig)" = "key: pipeline" ] && [[ "$(sed -n 2p latest.yml.sig)" =~ ^signature:\ .{88}$ ]] ||
  { echo "FAIL sign: $(cat latest.yml.sig)"; failures=$((failures + 1)); }
expect "verify ok" 0 "ok" -- "$tool" verify --keys "other:$(cut -d: -f2 <<<"$pub"),$pub" latest.yml latest.yml.sig
expect "verify unknown key" 1 "latest.yml.sig names an unknown key: pipeline" -- \
  "$tool" verify --keys "other:$(cut -d: -f2 <<<"$pub")" latest.yml latest.yml.sig
sed 's/$/\r/' latest.yml >crlf.yml
expect "verify other bytes" 1 'latest.yml is not signed by the key "pipeline"' -- \
  "$tool" verify --keys "$pub" crlf.yml latest.yml.sig
printf 'key: pipeline\n' >short.sig
expect "verify malformed" 1 "latest.yml.sig is malformed" -- "$tool" verify --keys "$pub" latest.yml short.sig
expect "verify bad key list" 2 "" -- "$tool" verify --keys "pipeline:abc" latest.yml latest.yml.sig
expect "verify missing file" 2 "" -- "$tool" verify --keys "$pub" nothing.yml latest.yml.sig

# The fixture keys sign for the keys the test build trusts.
cp latest.yml fixture.yml
expect "sign with the test key" 0 "" -- "$tool" sign --key "$fixtures/keys/test-secondary.pem" fixture.yml
expect "verify with the test key" 0 "ok" -- "$tool" verify --keys "testalt:$(cat "$fixtures/keys/test-secondary.pub")" \
  fixture.yml fixture.yml.sig
expect "sign needs a key file" 2 "" -- "$tool" sign --key latest.yml latest.yml

# sign refuses what every client would refuse, and an existing signature.
sed 's/^version: .*/version: 1.2/' latest.yml >unreadable.yml
expect "sign refuses a feed the reader refuses" 1 'latest.yml: Malformed("version")' -- \
  "$tool" sign --key pipeline.pem unreadable.yml
[ ! -e unreadable.yml.sig ] || { echo "FAIL sign wrote a signature for a refused feed"; failures=$((failures + 1)); }
cp latest.yml.sig before.sig
expect "sign keeps an existing signature" 2 "" -- "$tool" sign --key pipeline.pem latest.yml
cmp -s before.sig latest.yml.sig || { echo "FAIL sign replaced the signature"; failures=$((failures + 1)); }
expect "sign --force replaces it" 0 "" -- "$tool" sign --force --key pipeline.pem latest.yml
expect "verify the replaced signature" 0 "ok" -- "$tool" verify --keys "$pub" latest.yml latest.yml.sig

# release: latest.yml and its signature from the installer in one step.
mkdir rel
head -c 100000 /dev/urandom >rel/TesmarindLauncher-Setup-1.4.0.exe
expect "release" 0 "" -- "$tool" release --key pipeline.pem --version 1.4.0 rel/TesmarindLauncher-Setup-1.4.0.exe
rel_hex=$(sha512sum rel/TesmarindLauncher-Setup-1.4.0.exe | cut -d' ' -f1)
expect "release's feed reads back" 0 \
  "$(printf 'version: 1.4.0\nfileName: TesmarindLauncher-Setup-1.4.0.exe\nsize: 100000\nsha512: %s' "$rel_hex")" -- \
  "$tool" check rel/latest.yml
expect "release's signature verifies" 0 "ok" -- "$tool" verify --keys "$pub" rel/latest.yml rel/latest.yml.sig
grep -q "^releaseDate: '[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:]\{8\}\.000Z'$" rel/latest.yml ||
  { echo "FAIL release date: $(grep releaseDate rel/latest.yml)"; failures=$((failures + 1)); }
cp rel/latest.yml rel/before.yml
expect "release keeps an existing release" 2 "" -- \
  "$tool" release --key pipeline.pem --version 1.4.0 rel/TesmarindLauncher-Setup-1.4.0.exe
cmp -s rel/before.yml rel/latest.yml || { echo "FAIL release replaced latest.yml"; failures=$((failures + 1)); }
expect "release --force replaces it" 0 "" -- \
  "$tool" release --force --key pipeline.pem --version 1.4.0 rel/TesmarindLauncher-Setup-1.4.0.exe
mkdir other
cp rel/TesmarindLauncher-Setup-1.4.0.exe other/
for bad in 1.4 1.04.0 1.4.0.1 1234567.0.0 v1.4.0 ''; do
  expect "release refuses version '$bad'" 1 \
    "version $bad breaks the version rule: three numbers of 1 to 6 digits without leading zeros" -- \
    "$tool" release --key pipeline.pem --version "$bad" other/TesmarindLauncher-Setup-1.4.0.exe
done
expect "release refuses a file the reader refuses" 1 'latest.yml: BadFile' -- \
  "$tool" release --key pipeline.pem --version 1.5.0 other/TesmarindLauncher-Setup-1.4.0.exe
[ ! -e other/latest.yml ] && [ ! -e other/latest.yml.sig ] ||
  { echo "FAIL release wrote files for a refused release"; failures=$((failures + 1)); }
expect "release needs its options" 2 "" -- "$tool" release --key pipeline.pem other/TesmarindLauncher-Setup-1.4.0.exe

# check: the program's own reader.
expect "check ok" 0 "$(printf 'version: 1.2.3\nfileName: setup-1.2.3.exe\nsize: 4096\nsha512: %s' "$digest_hex")" -- \
  "$tool" check latest.yml
sed 's/^version: .*/version: 1.2/' latest.yml >bad.yml
expect "check malformed" 1 'latest.yml: Malformed("version")' -- "$tool" check bad.yml
sed 's/setup-1.2.3.exe/setup-9.9.9.exe/g' latest.yml >badfile.yml
expect "check bad file" 1 'latest.yml: BadFile' -- "$tool" check badfile.yml
expect "check missing file" 2 "" -- "$tool" check nothing.yml
expect "no subcommand" 2 "" -- "$tool"
expect "unknown subcommand" 2 "" -- "$tool" publish latest.yml

[ "$failures" = 0 ] && echo "tesmarind-feed: all checks passed"
exit $((failures > 0))
