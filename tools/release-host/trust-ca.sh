#!/usr/bin/env bash
# Trusts the release host's test CA inside the project's own Wine prefix only
# (never the machine's store): a registry import of the certificate into the
# prefix's local-machine ROOT store. Idempotent.
#   tools/release-host/trust-ca.sh <ca.der>            trust
#   tools/release-host/trust-ca.sh --remove <ca.der>   forget it again
# The "trusted" stamp is written only once the certificate has been read back
# from the prefix's registry: a prefix that missed the import must not be
# taken as trusting the CA for good.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/../../scripts/lib/wine-retry.sh"
remove=0
if [ "${1:-}" = "--remove" ]; then remove=1; shift; fi
der=${1:?usage: trust-ca.sh [--remove] <ca.der>}
"$here/../../scripts/wine-prefix.sh" >/dev/null
sha1=$(openssl dgst -sha1 -binary "$der" | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
key="HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\$sha1"
stamp="$WINEPREFIX/.tesmarind-trusted-$sha1"

# Absent: reg says so in words (an empty answer is no answer).
key_absent() { [ "$2" -ne 0 ] && grep -q 'Unable to find' "$1"; }
delete_and_query() {
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  wine reg query "$key" 2>&1
}
if [ "$remove" = 1 ]; then
  rm -f "$stamp"
  wine_retried "forget the test CA" key_absent -- delete_and_query >/dev/null
  exit 0
fi
[ -f "$stamp" ] && exit 0
# The store's blob: property 0x20 (the encoded certificate), reserved 1, length, DER.
blob=$(node -e '
  const der = require("fs").readFileSync(process.argv[1]);
  const head = Buffer.alloc(12); head.writeUInt32LE(0x20, 0); head.writeUInt32LE(1, 4); head.writeUInt32LE(der.length, 8);
  const all = Buffer.concat([head, der]);
  process.stdout.write([...all].map((b) => b.toString(16).padStart(2, "0")).join(","));' "$der")
reg=$(mktemp "$TESMARIND_BUILD/trust-XXXXXX.reg")
trap 'rm -f "$reg"' EXIT
printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"Blob"=hex:%s\r\n' "$key" "$blob" >"$reg"
expected=$(tr -d ',' <<<"$blob" | tr a-f A-F)
# regedit /S says nothing either way: the import counts once reg query shows
# the whole blob in the store.
blob_stored() { [ "$2" -eq 0 ] && tr -d ' \r\n' <"$1" | grep -q "REG_BINARY$expected"; }
import_and_query() {
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 || return $?
  wine reg query "$key" /v Blob 2>&1
}
wine_retried "trust the test CA" blob_stored -- import_and_query >/dev/null
touch "$stamp"
