#!/usr/bin/env bash
# The cross-compiling emulator of the portable suite: runs one Windows test program under wine in
# the suite's own prefix, which the first run makes (under a lock, as ctest runs many at once).
# With --sim, the program talks to a simulator of its own: SIM (a native lmr-sim) serves a
# pseudo-terminal, which becomes a free COM port of the prefix, named to the program by
# LUMERA_TEST_DEVICE; both go when the program ends.
#
#   wine_run.sh PREFIX [--sim SIM] PROGRAM.exe ARGS...
set -euo pipefail
prefix=$1
shift
sim=""
if [ "${1:-}" = --sim ]; then
  sim=$2
  shift 2
fi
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
[ -z "$sim" ] && exec wine "$@"

work=$(mktemp -d)
link=""
cleanup() {
  [ -f "$work/sim.pid" ] && kill "$(cat "$work/sim.pid")" 2>/dev/null || true
  [ -n "$link" ] && rm -f "$link"
  rm -rf "$work"
}
trap cleanup EXIT
"$sim" >"$work/sim.out" 2>&1 &
echo $! >"$work/sim.pid"
for _ in $(seq 1 400); do  # up to 20 s for the first line, the device path
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
pty=$(readlink -f "$(head -1 "$work/sim.out")")
[ -c "$pty" ] || { echo "wine_run: lmr-sim gave no pseudo-terminal" >&2; cat "$work/sim.out" >&2; exit 1; }
# The first of COM20..COM99 whose lock this run takes; the lock goes with the process.
port=""
for n in $(seq 20 99); do
  exec 8>"$prefix.com$n.lock"
  if flock -n 8; then port=$n; break; fi
done
[ -n "$port" ] || { echo "wine_run: no free COM port" >&2; exit 1; }
link="$prefix/dosdevices/com$port"
ln -sfn "$pty" "$link"
status=0
LUMERA_TEST_DEVICE="COM$port" wine "$@" 8>&- || status=$?
exit $status
