#!/usr/bin/env bash
# Installs what is missing, builds the fuzz targets with clang and runs them over
# their seed corpus, then builds everything with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
stage() { echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

stage "fuzz targets"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs" --no-tests=ignore

stage "sanitizer build"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
stage "tests"
ctest --preset ci -j "$jobs"
