#!/bin/sh
# Runs a Windows program of the build under Wine, in a Wine prefix of the
# build folder's own (made on first use, about 10 s). A console program needs
# no display; the prefix set-up is told not to install anything.
set -e
build=${LUCOMPAT_WINE_BUILD:-$PWD}
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || build=$PWD
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # One set-up at a time: CTest starts several programs at once.
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  ) 9>"$build/wineprefix.lock"
fi
exec /usr/lib/wine/wine64 "$@"
