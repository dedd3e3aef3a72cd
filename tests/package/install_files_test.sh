#!/usr/bin/env bash
# Every file that `cmake --install` lays out goes into exactly one Debian package: each line of
# debian/<package>.install claims what it matches (a folder: everything under it), and
# debian/not-installed what no package takes. A new installed file that no package claims would
# fail the package build (dh_missing); one that two packages claim, its installation; a line
# that matches nothing, dh_install.
#   install_files_test.sh SOURCE_DIR BUILD_DIR LIBDIR WORK_DIR
# LIBDIR is the build's CMAKE_INSTALL_LIBDIR, which stands for lib/${DEB_HOST_MULTIARCH} here.
set -euo pipefail
source=$1 build=$2 libdir=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/usr" >"$work.log"
cd "$work"
shopt -s nullglob
status=0
declare -A owner
for list in "$source"/debian/*.install "$source"/debian/not-installed; do
  name=$(basename "$list")
  name=${name%.install}
  while read -r pattern _; do
    case $pattern in '' | '#'*) continue ;; esac
    pattern=${pattern//lib\/\$\{DEB_HOST_MULTIARCH\}/$libdir}
    # shellcheck disable=SC2206  # the pattern is a glob, expanded here on purpose
    globbed=($pattern)
    matches=()
    for m in "${globbed[@]}"; do
      if [ -e "$m" ] || [ -L "$m" ]; then matches+=("$m"); fi
    done
    if ((${#matches[@]} == 0)); then
      echo "debian/$(basename "$list"): '$pattern' matches no installed file"
      status=1
    fi
    for m in "${matches[@]}"; do
      while IFS= read -r -d '' f; do
        if [ -n "${owner[$f]:-}" ] && [ "${owner[$f]}" != "$name" ]; then
          echo "$f: in both ${owner[$f]} and $name"
          status=1
        fi
        owner[$f]=$name
      done < <(find "$m" \( -type f -o -type l \) -print0)
    done
  done <"$list"
done
count=0
while IFS= read -r -d '' f; do
  f=${f#./}
  count=$((count + 1))
  if [ -z "${owner[$f]:-}" ]; then
    echo "$f: installed, but in no Debian package (add it to a debian/<package>.install)"
    status=1
  fi
done < <(find . \( -type f -o -type l \) -print0)
[ "$status" = 0 ] && echo "$count installed files, each in one Debian package"
exit $status
