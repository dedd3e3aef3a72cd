#!/usr/bin/env bash
# The Windows programs under wine against the simulator, which runs natively: its
# pseudo-terminal is linked as a COM port in a wine prefix made for the tests.
#
#   wine_session.sh init DIR                  a prefix in DIR/prefix (the tests' fixture)
#   wine_session.sh clean DIR                 stops its wine server and removes DIR
#   wine_session.sh upload DIR PORT SIM LMR HOST READ   the recorder upload of HOST (a Windows
#       host, run as HOST COMn FOLDER) under wine and of LMR (Linux lmr) on its own simulator
#       SIM (lmr-sim --recorder builtin): the same files, byte for byte; then READ (a Windows
#       reader, READ FOLDER) reads every one back
#   wine_session.sh lmr DIR PORT SIM LMR LMREXE   `LMREXE --device COMn recorder-upload` under
#       wine writes the files of Linux `LMR recorder-upload`, byte for byte, and a manifest that
#       Linux `LMR verify` accepts
#   wine_session.sh route DIR PORT SIM LMR LMREXE   a route round trip, `LMREXE route-download`
#       of a sample route (written by Linux LMR) then `LMREXE route-upload`, under wine, gives
#       the route upload file of Linux `LMR` doing the same, byte for byte; each simulator
#       measures the route at one fixed time (lmr-sim --measure-time)
#   wine_session.sh interrupt DIR PORT SIM LMR LMREXE   `LMREXE --device COMn recorder-upload`
#       of a large recorder at the wire's pace, on a console (console_interrupt.py), gets Ctrl-C
#       after its second analysis: it cancels with lmr's clean-up and exit status 1, leaves no
#       temporary file, and Linux `LMR verify` takes the folder for the cancelled upload it is
#   wine_session.sh trace DIR PORT SIM LMREXE   `LMREXE --trace NAME status` by the trace
#       file's rules: a regular file at NAME is replaced (its other hard link keeps its content),
#       a POSIX symbolic link at NAME (which wine shows as the file it leads to) and a folder are
#       refused with nothing written, NUL is written as the device it is
#   wine_session.sh installed DIR PORT SIM ZIP SOURCE   unpacks ZIP (the zip target's), checks
#       that it holds what a host needs, builds examples/host of SOURCE against it with the
#       toolchain file, and uploads through that host under wine with only the zip's bin/ on the
#       DLL path
#   wine_session.sh deflib DIR PORT SIM ZIP SOURCE   as a host of another compiler would: an
#       import library made from the zip's lumera.def alone (llvm-dlltool, the format of MSVC's
#       lib /def; else mingw's dlltool), and examples/c/win32_recorder_upload.c of SOURCE built
#       with only the zip's include/ (clang with lld, else mingw's gcc) and linked to that
#       library, uploads under wine with only the zip's bin/ on the DLL path
#   (every command runs in a fresh folder under DIR, with a folder "up" made there)
#   wine_session.sh run DIR PORT SIM -- ARGS  one Windows command under wine against lmr-sim
#       (--recorder builtin) on COM PORT; "@PORT" in ARGS becomes COMn
set -euo pipefail
mode=$1 dir=$2
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The runtime DLLs of the cross compiler (libstdc++, libgcc, winpthread) where wine finds them.
runtime=""
for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  [ -d "$d" ] && runtime="$runtime;$d"
done
export WINEPATH="${WINEPATH:-}$runtime"

case "$mode" in
  init)
    rm -rf "$dir" && mkdir -p "$dir"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    exit 0 ;;
  clean)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    rm -rf "$dir"
    exit 0 ;;
esac

port=$3 sim=$4
shift 4
work=$(mktemp -d "$dir/$mode.XXXXXX")
mkdir "$work/up"
# The simulators' process ids go to files: start_sim runs in a command substitution, a subshell.
cleanup() {
  for f in "$work"/sim*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
}
trap cleanup EXIT

# Starts lmr-sim --recorder $recorder (builtin unless set) and the options in sim_options,
# and prints the pseudo-terminal it serves.
recorder=builtin
sim_options=()
start_sim() {
  local out="$work/sim$1.out"
  "$sim" --recorder "$recorder" "${sim_options[@]}" >"$out" 2>&1 &
  echo $! >"$work/sim$1.pid"
  # Up to 60 s, as the Linux tests wait: on a loaded machine lmr-sim can be slow to start.
  for _ in $(seq 1 1200); do
    [ -s "$out" ] && break
    sleep 0.05
  done
  readlink -f "$(head -1 "$out")"
}

# COM PORT of the prefix leads to a fresh simulator.
link_port() {
  local pty
  pty=$(start_sim "$1")
  [ -c "$pty" ] || { echo "wine_session: lmr-sim gave no pseudo-terminal" >&2; exit 1; }
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com$port"
}

# Unpacks the zip $1 into the work folder, checks that it holds what a host needs, and prints
# its top folder.
unpack() {
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$1")
  local top="$work/unpacked/$(basename "$1" .zip)" f
  for f in bin/lumera.dll bin/lumera-files.dll bin/lmr.exe bin/libstdc++-6.dll \
           bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll lib/liblumera.dll.a \
           lib/liblumera-files.dll.a lib/lumera.def lib/lumera-files.def include/lumera/lumera.h \
           include/lumera/LMRService.h lib/cmake/lumera/lumeraConfig.cmake; do
    [ -f "$top/$f" ] || { echo "wine_session: $1 holds no $f" >&2; exit 1; }
  done
  echo "$top"
}

case "$mode" in
  upload)
    lmr=$1 host=$2 read=$3
    link_port 1
    (cd "$work" && mkdir win && wine "$host" "COM$port" win)
    linux_pty=$(start_sim 2)
    "$lmr" --device "$linux_pty" recorder-upload "$work/linux" >"$work/linux.out"
    rm -f "$work/linux/upload.json" "$work/win/upload.json"
    diff -r "$work/linux" "$work/win"
    echo "wine_session: $(find "$work/win" -type f | wc -l) files the same as on Linux"
    (cd "$work" && wine "$read" win) | tee "$work/read.out"
    grep -q ' files read, 0 failed' "$work/read.out"
    ;;
  lmr)
    lmr=$1 exe=$2
    link_port 1
    (cd "$work" && wine "$exe" --device "COM$port" recorder-upload win)
    linux_pty=$(start_sim 2)
    "$lmr" --device "$linux_pty" recorder-upload "$work/linux" >"$work/linux.out"
    diff -r -x upload.json "$work/linux" "$work/win"
    "$lmr" verify "$work/win"
    ;;
  route)
    lmr=$1 exe=$2
    sim_options=(--measure-time "2026-06-01 12:00:00")
    "$lmr" sample-route "$work/route.lrf"
    link_port 1
    (cd "$work" && wine "$exe" --device "COM$port" route-download route.lrf &&
       wine "$exe" --device "COM$port" route-upload win.lrm)
    linux_pty=$(start_sim 2)
    "$lmr" --device "$linux_pty" route-download "$work/route.lrf"
    "$lmr" --device "$linux_pty" route-upload "$work/linux.lrm"
    cmp "$work/linux.lrm" "$work/win.lrm"
    echo "wine_session: the route upload files are the same, $(stat -c %s "$work/win.lrm") bytes"
    ;;
  interrupt)
    lmr=$1 exe=$2
    recorder=max sim_options=(--throttle)
    link_port 1
    status=0
    (cd "$work" && "$(dirname "$0")/console_interrupt.py" "$work/win.out" "analysis 2 of" -- \
       wine "$exe" --verbose --device "COM$port" recorder-upload up) || status=$?
    [ "$status" = 1 ] || { echo "wine_session: lmr.exe ended with $status, not 1" >&2; exit 1; }
    grep -q "cancelling the recorder upload" "$work/win.out"
    grep -q "result: Cancel" "$work/win.out"
    leftovers=$(find "$work/up" -name '.part-*')
    [ -z "$leftovers" ] || { echo "wine_session: left behind: $leftovers" >&2; exit 1; }
    verify=0
    "$lmr" verify "$work/up" >"$work/verify.out" || verify=$?
    cat "$work/verify.out"
    [ "$verify" = 1 ] && grep -q "incomplete upload: it ended with Cancel" "$work/verify.out"
    echo "wine_session: Ctrl-C cancelled the upload as on Linux"
    ;;
  trace)
    exe=$1
    link_port 1
    cd "$work/up"
    echo kept >kept.log && ln kept.log other.log
    echo target >target.log && ln -s target.log link.log
    mkdir folder.log
    trace() {  # NAME EXPECTED-STATUS [TEXT the error must hold]
      local status=0
      wine "$exe" --device "COM$port" --trace "$1" status >"$1.out" 2>&1 || status=$?
      [ "$status" = "$2" ] || { cat "$1.out"; echo "wine_session: --trace $1 gave $status" >&2; exit 1; }
      [ -z "${3:-}" ] || grep -q "$3" "$1.out" || { cat "$1.out"; exit 1; }
    }
    trace kept.log 0
    trace link.log 3 "it is a link, which a trace does not follow"
    trace folder.log 3 "neither a regular file nor a device"
    trace NUL 0
    grep -q "read address=0x00000001" kept.log
    [ "$(cat other.log)" = kept ] && [ "$(cat target.log)" = target ] && [ -L link.log ] &&
      [ -z "$(ls folder.log)" ] || { echo "wine_session: a trace went where it must not" >&2; exit 1; }
    echo "wine_session: the trace file keeps its rules"
    ;;
  installed)
    zip=$1 source=$2
    top=$(unpack "$zip")
    cmake -S "$source/examples/host" -B "$work/host" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
      -Dlumera_DIR="$top/lib/cmake/lumera" >/dev/null
    cmake --build "$work/host" >/dev/null
    link_port 1
    # Only the zip's own bin folder on the DLL path: the host finds everything there.
    (cd "$work" && WINEPATH="$top/bin" wine host/lumera-host.exe "COM$port" up)
    ;;
  deflib)
    zip=$1 source=$2
    top=$(unpack "$zip")
    if command -v llvm-dlltool >/dev/null; then
      llvm-dlltool -m i386:x86-64 -d "$top/lib/lumera.def" -D lumera.dll -l "$work/lumera.lib"
    else
      x86_64-w64-mingw32-dlltool -d "$top/lib/lumera.def" -D lumera.dll -l "$work/lumera.lib"
    fi
    flags=(-std=c99 -Wall -Wextra -pedantic -Werror -I "$top/include")
    if command -v clang >/dev/null && command -v ld.lld >/dev/null; then
      # clang finds the mingw-w64 headers and C runtime, but not the posix-threads gcc's libgcc.
      gcc_dir=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")
      clang --target=x86_64-w64-mingw32 -fuse-ld=lld -L "$gcc_dir" "${flags[@]}" \
        "$source/examples/c/win32_recorder_upload.c" "$work/lumera.lib" -o "$work/c-host.exe"
    else
      x86_64-w64-mingw32-gcc "${flags[@]}" "$source/examples/c/win32_recorder_upload.c" \
        "$work/lumera.lib" -o "$work/c-host.exe"
    fi
    link_port 1
    (cd "$work" && WINEPATH="$top/bin" wine c-host.exe "COM$port" up)
    ;;
  run)
    [ "$1" = "--" ] && shift
    link_port 1
    args=()
    for a in "$@"; do args+=("${a//@PORT/COM$port}"); done
    (cd "$work" && wine "${args[@]}")
    ;;
  *) echo "wine_session: unknown mode $mode" >&2; exit 2 ;;
esac
