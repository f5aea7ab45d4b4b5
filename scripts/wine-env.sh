# Sourced by the scripts that run Windows programs: the project's own Wine
# prefix and settings. Never the user's ~/.wine.
: "${TESMARIND_BUILD:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/windows}"
export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$TESMARIND_BUILD/wineprefix}"
export WINEDEBUG=-all
# Wine must never try to download or install Mono or Gecko, nor touch the host desktop menus.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64
