#!/usr/bin/env bash
# A short fuzz pass for continuous integration: builds the fuzz targets in the clang sanitizer
# build that `make sanitize` made (default build-sanitize; only the targets' own code carries
# coverage there) and runs each over its seeds, the deeply nested ones included, for SECONDS
# (default 2), two at a time. About a minute on two cores once the sanitizer build exists.
#   fuzz/ci.sh [SANITIZE_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-build-sanitize}
seconds=${2:-2}
case $dir in /*) ;; *) dir="$here/../$dir" ;; esac
if [ ! -f "$dir/CMakeCache.txt" ]; then
  echo "fuzz/ci.sh: no sanitizer build in $dir (run make sanitize first)" >&2
  exit 2
fi
targets=()
for src in "$here"/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$dir" -j 2 --target "${targets[@]}"
# Leaks in the targets' process-wide state are not what this pass looks for.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$here/run.sh" -t "$seconds" -j 2 -b "$dir/fuzz"
