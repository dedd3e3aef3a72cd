#!/usr/bin/env bash
# The cross-compiling emulator of the portable suite: runs one Windows test program under wine in
# the suite's own prefix, which the first run makes (under a lock, as ctest runs many at once).
#
#   wine_run.sh PREFIX PROGRAM.exe ARGS...
set -euo pipefail
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The runtime DLLs of the cross compiler (libstdc++, libgcc, winpthread) where wine finds them.
runtime=""
for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  [ -d "$d" ] && runtime="$runtime;$d"
done
export WINEPATH="${WINEPATH:-}$runtime"
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
) 9>"$prefix.lock"
exec wine "$@"
