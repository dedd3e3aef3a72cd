#!/usr/bin/env bash
# The package as cmake --install lays it out: under a fresh prefix, Python imports it from the
# prefix's site folder with no build tree on its path, finds its metadata there, and the module
# loads the prefix's library.
#   installed_test.sh BUILD_DIR PYTHON WORK_DIR
set -euo pipefail
build=$1 python=$2 work=$3
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" > "$work.log"
mapfile -t site < <(find "$work/prefix" -name __init__.py -path '*/lumera/*' -printf '%h\n')
test "${#site[@]}" -eq 1
cd "$work" && env -u PYTHONPATH "$python" -c '
import sys
sys.path.insert(0, sys.argv[1])
import importlib.metadata, lumera
assert lumera.__file__.startswith(sys.argv[2]), lumera.__file__
meta = importlib.metadata.distribution("lumera")
assert str(meta.locate_file("")).startswith(sys.argv[2]) and meta.version == lumera.__version__
try:
    lumera.read("no-such-file.DSF")
    raise SystemExit("read a missing file")
except lumera.ReadError as e:
    assert e.offset is None
maps = open("/proc/self/maps").read()
assert sys.argv[2] + "/lib" in maps and "liblumera.so" in maps, "not the prefix library"
print("installed package imports from", lumera.__file__)
' "$(dirname "${site[0]}")" "$work/prefix"
