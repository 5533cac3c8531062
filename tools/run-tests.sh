#!/usr/bin/env bash
# Builds the tree and runs the whole test suite under CTest.
#   BUILD_DIR              build folder (default build)
#   QL_SANITIZE            "address,undefined" or "thread": a sanitizer build
#   QL_WARNINGS_AS_ERRORS  ON: any compiler warning fails the build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQL_SANITIZE="${QL_SANITIZE:-}" -DQL_WARNINGS_AS_ERRORS="${QL_WARNINGS_AS_ERRORS:-OFF}"
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
