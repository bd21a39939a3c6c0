#!/bin/sh
# Runs a Windows program of the build under Wine, in a Wine prefix of the
# build folder's own (made on first use, about 10 s). A console program needs
# no display; the prefix set-up is told not to install anything.
#
#   wine-run.sh PROGRAM [ARGUMENT...]   runs the program
#   wine-run.sh --start-server          sets the prefix up and starts its Wine
#                                       server and services, kept until
#                                       --stop-server
#   wine-run.sh --stop-server           ends that server
#
# A Wine server left to itself ends a few seconds after its last program; a
# program that starts just then can meet a server already on its way out,
# and fails at once. CTest therefore starts one server before the programs
# of a run and ends it after them (the "wine" fixture, tests/CMakeLists.txt).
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
case "$1" in
  --start-server)
    # A server still ending its last run (the set-up's, or the programs
    # CTest ran to list their tests) is waited for, then one is started that
    # stays until it is told to end, or 5 minutes after its last program if
    # it never is. Wine's own services start with the first program and live
    # as long as the server: they are started here, away from the output
    # CTest reads (which they would otherwise hold open to the end).
    /usr/lib/wine/wineserver -w
    /usr/lib/wine/wineserver -p300 </dev/null >/dev/null 2>&1
    exec /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1 ;;
  --stop-server)
    exec /usr/lib/wine/wineserver -k ;;
esac
exec /usr/lib/wine/wine64 "$@"
