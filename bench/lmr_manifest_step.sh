#!/bin/bash
# A whole `lmr recorder-upload` of the largest recording against the unpaced simulator, RUNS
# times: lmr's wall time and CPU (user, system), and how long after the last DSF or ODM file was
# opened the manifest's temporary was (strace, which only stops lmr at openat).
#
#   bench/lmr_manifest_step.sh BUILD [RUNS]
#
# BUILD holds lmr and lmr-sim (e.g. build). Scratch folders go under a temporary folder.
set -euo pipefail
build=$1
runs=${2:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for i in $(seq "$runs"); do
    out=$scratch/$i
    mkdir -p "$out"
    "$build/lmr-sim" --recorder max >"$out/sim.out" 2>&1 &
    sim=$!
    for _ in $(seq 100); do [ -s "$out/sim.out" ] && break; sleep 0.1; done
    device=$(head -1 "$out/sim.out")
    /usr/bin/time -f '%e %U %S' -o "$out/cpu" "$build/lmr" --device "$device" recorder-upload "$out/a" >/dev/null 2>&1
    strace -f --seccomp-bpf -ttt -e trace=openat -o "$out/strace" \
        "$build/lmr" --device "$device" recorder-upload "$out/b" >/dev/null 2>&1
    kill "$sim"
    wait "$sim" 2>/dev/null || true
    step=$(awk '/O_CREAT/ {
                   t = $2; n = $0; sub(/^[^"]*"/, "", n); sub(/".*/, "", n)
                   if (n ~ /^\.part-/) man = t; else if (n ~ /\.(DSF|ODM)$/) last = t
               } END { printf "%.1f", (man - last) * 1000 }' "$out/strace")
    read -r wall user sys <"$out/cpu"
    echo "run $i: wall ${wall} s, user ${user} s, sys ${sys} s; manifest ${step} ms after the last file"
done
