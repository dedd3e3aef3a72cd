#!/usr/bin/env bash
# The C++ example host against lmr-sim with its built-in recorder: its exit status is 0 only
# when the upload is Ok and no file failed.
#   host_example_test.sh LMR_SIM LUMERA_HOST WORK_DIR
set -euo pipefail
sim=$1 host=$2 work=$3
rm -rf "$work" && mkdir -p "$work"

# run NAME FOLDER: runs the host on a fresh simulator; its status in $status, its output in NAME.txt
run() {
  local name=$1 folder=$2 sim_pid device
  exec {from_sim}< <(exec "$sim" --recorder builtin)
  sim_pid=$!
  read -r -t 30 device <&"$from_sim"
  status=0
  "$host" "$device" "$folder" > "$work/$name.txt" 2>&1 || status=$?
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  exec {from_sim}<&-
  cat "$work/$name.txt"
}

mkdir "$work/upload"
run whole "$work/upload"
test "$status" -eq 0
grep -Eq '^Ok: 15 files into .*, 0 errors$' "$work/whole.txt"

# A folder where the trend file's name is taken by a folder: that one file fails, the other
# 14 are written and the result is Ok, but the host says so and exits 1.
mkdir -p "$work/taken/Trend.DSF"
run taken "$work/taken"
test "$status" -eq 1
grep -Eq '^Ok: 14 files into .*, 1 errors$' "$work/taken.txt"

# A folder that does not exist: FileFailed, nothing read, exit 1.
run missing "$work/missing"
test "$status" -eq 1
grep -Eq '^FileFailed: 0 files into .*, 0 errors$' "$work/missing.txt"
test ! -e "$work/missing"
