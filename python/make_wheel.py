"""Packs the built package lumera into a wheel, with the standard library alone (no network, no
build backend): the package's Python files and stubs, the compiled module and the shared
libraries it loads, beside it, found through an RPATH of $ORIGIN, so that the wheel installs
into any environment of this Python (a venv made with --system-site-packages gets numpy from
the system).

    make_wheel.py --wheel OUT.whl --metadata METADATA --module _lumera.so --cmake CMAKE
                  --files FILE... --libraries LIB...
"""

import argparse
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

_RPATH_SCRIPT = """
file(READ_ELF "${FILE}" RUNPATH runpath RPATH rpath)
if(runpath OR rpath)  # none: the library loads nothing of the build tree
  file(RPATH_SET FILE "${FILE}" NEW_RPATH "$ORIGIN")
endif()
"""


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wheel", required=True)
    parser.add_argument("--metadata", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--files", nargs="+", required=True)
    parser.add_argument("--libraries", nargs="*", default=[])
    args = parser.parse_args()

    name, version, tag = os.path.basename(args.wheel)[:-len(".whl")].split("-", 2)
    dist_info = f"{name}-{version}.dist-info"
    entries = {}  # name in the wheel -> bytes
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "rpath.cmake")
        with open(script, "w") as out:
            out.write(_RPATH_SCRIPT)
        # Each library under the name the module asks for (its SONAME: the path CMake gives).
        for source in [args.module, *args.libraries]:
            copy = os.path.join(scratch, os.path.basename(source))
            shutil.copyfile(os.path.realpath(source), copy)
            subprocess.run([args.cmake, f"-DFILE={copy}", "-P", script], check=True, stdout=subprocess.DEVNULL)
            with open(copy, "rb") as f:
                entries[f"lumera/{os.path.basename(source)}"] = f.read()
    for path in args.files:
        with open(path, "rb") as f:
            entries[f"lumera/{os.path.basename(path)}"] = f.read()
    with open(args.metadata, "rb") as f:
        entries[f"{dist_info}/METADATA"] = f.read()
    entries[f"{dist_info}/WHEEL"] = ("Wheel-Version: 1.0\nGenerator: lumera make_wheel.py\n"
                                     f"Root-Is-Purelib: false\nTag: {tag}\n").encode()
    record = [_record_line(n, data) for n, data in entries.items()] + [f"{dist_info}/RECORD,,"]
    entries[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()

    # Whole or not at all: written beside, then renamed over the old one.
    os.makedirs(os.path.dirname(os.path.abspath(args.wheel)), exist_ok=True)
    partial = args.wheel + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as wheel:
        for n, data in entries.items():
            info = zipfile.ZipInfo(n, date_time=(2000, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if n.endswith(".so") or ".so." in n else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    os.replace(partial, args.wheel)
    return 0


if __name__ == "__main__":
    sys.exit(main())
