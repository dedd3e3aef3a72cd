#!/usr/bin/env bash
# The C example against lmr-sim with its built-in recorder: it connects, shows the status and
# uploads the recorder; every file comes out, none fails, and it lists each one it wrote. The reading example then reads
# each of them back, and says where a damaged one is damaged.
#   c_example_test.sh LMR_SIM EXAMPLE WORK_DIR READ_EXAMPLE
set -euo pipefail
sim=$1 example=$2 work=$3 reader=$4
rm -rf "$work" && mkdir -p "$work/upload"
exec {from_sim}< <(exec "$sim" --recorder builtin)
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
read -r -t 30 device <&"$from_sim"
"$example" "$device" "$work/upload" | tee "$work/output.txt"
grep -q '^recorder test: OK$' "$work/output.txt"
grep -Eq '^recorder upload: OK, [1-9][0-9]* files, 0 failed$' "$work/output.txt"
test -n "$(find "$work/upload" -name '*.DSF' -print -quit)"
test -n "$(find "$work/upload" -name '*.ODM' -print -quit)"
diff <(sed -n 's/^wrote \(.*\) (\([0-9]*\) bytes)$/\1 \2/p' "$work/output.txt" | sort) \
     <(find "$work/upload" -type f -printf '%p %s\n' | sort)

mapfile -d '' files < <(find "$work/upload" -type f -print0)
"$reader" "${files[@]}" | tee "$work/read.txt"
test "$(wc -l < "$work/read.txt")" -eq "${#files[@]}"
for kind in ESP FDO ORB TRD VCT ODM; do grep -q ": $kind " "$work/read.txt"; done
head -c 100 "$work/upload/Trend.DSF" > "$work/cut.DSF"
if "$reader" "$work/cut.DSF" 2> "$work/cut.txt"; then exit 1; fi
grep -q "cut.DSF: offset [0-9]*: " "$work/cut.txt"
