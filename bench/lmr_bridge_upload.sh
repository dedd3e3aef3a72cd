#!/bin/bash
# A whole `lmr recorder-upload` of a recording, paced at 3,000,000 bit/s, over the plain paced
# pseudo-terminal and through modelled bridges that the library sees as such (lmr-sim --bridge
# with its system root), side by side: every run at once, each with its own simulator.
#
#   bench/lmr_bridge_upload.sh BUILD OUT [RECORDER]
#
# BUILD holds lmr and lmr-sim (e.g. build-perf), OUT receives one folder per run and a line per
# run in OUT/times.txt: the wall time of lmr, its CPU, and the simulator's wire summary.
# RECORDER is an lmr-sim --recorder value (default max, the largest; about two minutes).
set -euo pipefail
build=$1
out=$2
recorder=${3:-max}
mkdir -p "$out"

run() {
    local name=$1
    shift
    local dir=$out/$name
    rm -rf "$dir" && mkdir -p "$dir"
    "$build/lmr-sim" --throttle --recorder "$recorder" "$@" >"$dir/sim.out" 2>&1 &
    local sim=$!
    local seen=()
    for _ in $(seq 100); do
        if [ -s "$dir/sim.out" ] && { [ $# -eq 0 ] || [ "$(wc -l <"$dir/sim.out")" -ge 2 ]; }; then break; fi
        sleep 0.1
    done
    local device
    device=$(head -1 "$dir/sim.out")
    if [ $# -gt 0 ]; then seen=("$(sed -n 2p "$dir/sim.out")"); fi
    local started ended
    started=$(date +%s.%N)
    env "${seen[@]}" /usr/bin/time -f '%U %S' -o "$dir/cpu" "$build/lmr" --device "$device" \
        recorder-upload "$dir/upload" >"$dir/lmr.out" 2>&1 || echo "$name: lmr failed" >>"$dir/lmr.out"
    ended=$(date +%s.%N)
    kill -USR1 "$sim"
    sleep 0.5
    local wire
    wire=$(grep '^transactions=' "$dir/sim.out" | tail -1)
    kill "$sim"
    wait "$sim" || true
    printf '%s wall_s=%.1f cpu_user_sys=%s %s\n' "$name" "$(echo "$ended - $started" | bc)" \
        "$(tr ' ' '/' <"$dir/cpu")" "$wire" >>"$out/times.txt"
}

run plain &
run ft232r-1ms --bridge ft232r --latency-timer 1 &
run ft232h-1ms --bridge ft232h --latency-timer 1 &
run ft232h-16ms --bridge ft232h --latency-timer 16 --latency-fixed &
wait
cat "$out/times.txt"
