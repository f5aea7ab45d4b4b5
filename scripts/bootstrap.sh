#!/usr/bin/env bash
# Installs every package the project needs. Idempotent: quiet and quick when
# everything is already there; runs `apt-get update` at most once.
set -euo pipefail
cd "$(dirname "$0")/.."

debs=(
  cmake ninja-build g++ pkg-config                              # native build
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev                 # Windows build
  googletest libbenchmark-dev                                   # tests (built from source), benchmarks
  libssl-dev libsodium-dev zlib1g-dev nlohmann-json3-dev
  wine wine64 xvfb xdotool imagemagick nsis                     # running and looking at the program
  wine64-preloader                                              # reserves Wine's fixed addresses first (see below)
  chromium python3-fonttools python3-brotli python3-pil         # browser tests, page font and artwork
  curl openssl                                                  # test certificates, download benchmark
  libcurl4-openssl-dev                                          # the publisher tool's preflight requests
  osslsigncode                                                  # Authenticode signature of the release exe (scripts/release.sh)
  clang-16 libclang-rt-16-dev                                   # fuzz targets (libFuzzer)
  clang-format-16                                               # the one code format
  locales                                                       # a Turkish locale for the ASCII helpers' test
)

# Without wine64-preloader, Wine reserves its fixed addresses only after the C
# library has set up its heap, which starts at a random place up to 1 GiB
# above the loader: about 1 start in 15,000 found the heap over the shared
# user data page (0x7ffe0000) and ended at once with exit code 1 and, with
# WINEDEBUG=-all, no message ("failed to map the shared user data: c0000018").

sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Turkish single-byte locale, where the C library folds 'I' to a dotless i:
# the ASCII helpers' test proves they do not.
if ! locale -a 2>/dev/null | grep -qix 'tr_TR\.iso88599'; then
  echo "bootstrap: making the tr_TR.ISO-8859-9 locale" >&2
  $sudo localedef -i tr_TR -f ISO-8859-9 tr_TR.ISO-8859-9
fi

# Node.js and npm come with the machine (the archive's nodejs conflicts with them).
command -v node >/dev/null && command -v npm >/dev/null || { echo 'bootstrap: node and npm are required' >&2; exit 1; }

# npm packages for the browser tests and the font, pinned by package-lock.json.
if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "bootstrap: installing npm packages" >&2
    npm ci --silent --no-audit --no-fund >/dev/null
  fi
fi

# The WebView2 SDK's header, from NuGet, at the pinned version (cmake/webview2).
cmake/webview2/restore.sh
