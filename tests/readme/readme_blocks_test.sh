#!/usr/bin/env bash
# Runs every sh and python block of README.md as it stands there, in order, in a scratch folder
# that looks like the checkout (build/ is this build, the rest of the tree is linked, examples/
# copied, HOME a folder of its own), against one lmr-sim with the built-in recorder behind a
# simulated USB bridge (LUMERA_SYSTEM_ROOT), which the blocks find as "the first FTDI device".
# A block preceded by the line "<!-- not run by the README test: REASON -->" is listed, not run.
# The python blocks are written to example.py first: the README runs them by that name.
#
#   readme_blocks_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
readme="$source_dir/README.md"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumera-readme-XXXXXX")
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
    name=$(basename "$entry")
    case "$name" in build | build-* | examples | .git) continue ;; esac
    [ -e "$entry" ] && ln -s "$entry" "$scratch/$name"
done
ln -s "$build_dir" "$scratch/build"
cp -r "$source_dir/examples" "$scratch/examples"
mkdir "$scratch/home" "$scratch/blocks"

# The blocks, one file each: NNN.sh, NNN.py, or NNN.skip holding the reason.
awk -v out="$scratch/blocks" '
    /^<!-- not run by the README test: / { reason = $0; sub(/^<!-- not run by the README test: /, "", reason); sub(/ -->$/, "", reason); next }
    /^```(sh|python)$/ && !inside {
        inside = 1; n++; kind = substr($0, 4) == "sh" ? "sh" : "py"
        file = sprintf("%s/%03d.%s", out, n, reason != "" ? "skip" : kind)
        if (reason != "") print reason > file
        printf "" > file ".text"
        next
    }
    /^```/ && inside { inside = 0; reason = ""; close(file); close(file ".text"); next }
    inside { print > (file ".text") }
    !inside && !/^[[:space:]]*$/ { reason = reason != "" && /^<!--/ ? reason : "" }
' "$readme"

count=$(ls "$scratch/blocks" | grep -c '\.text$')
if [ "$count" -lt 10 ]; then
    echo "README.md: only $count sh and python blocks found" >&2
    exit 1
fi
for block in "$scratch"/blocks/*.py.text; do
    [ -e "$block" ] && cp "$block" "$scratch/example.py"
done

"$build_dir/lmr-sim" --recorder builtin --bridge ft232r >"$scratch/sim.out" &
sim_pid=$!
for _ in $(seq 600); do
    grep -q '^LUMERA_SYSTEM_ROOT=' "$scratch/sim.out" 2>/dev/null && break
    sleep 0.1
done
root=$(sed -n 's/^LUMERA_SYSTEM_ROOT=//p' "$scratch/sim.out")
if [ -z "$root" ]; then
    echo "lmr-sim did not start" >&2
    exit 1
fi

failed=0
for text in "$scratch"/blocks/*.text; do
    block=${text%.text}
    name=$(basename "$block")
    first=$(head -n1 "$text")
    case "$block" in
    *.skip)
        echo "--- $name, not run ($(cat "$block")): $first"
        continue
        ;;
    *.py)
        echo "--- $name: written to example.py: $first"
        continue
        ;;
    esac
    echo "--- $name: $first"
    (cd "$scratch" && env HOME="$scratch/home" LUMERA_SYSTEM_ROOT="$root" MPLBACKEND=Agg \
        timeout 600 bash -e -o pipefail "$text" </dev/null) >"$block.log" 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        echo "FAILED with status $status:" >&2
        cat "$text" >&2
        echo "--- its output:" >&2
        tail -n 40 "$block.log" >&2
        failed=1
    fi
done
exit $failed
