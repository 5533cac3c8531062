#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (with the address and undefined-
# behaviour checks) and runs the pipe frame reader. FUZZ_SECONDS sets how long
# (default 60); further arguments go to libFuzzer (for example a corpus folder).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh clang libclang-rt-14-dev
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
cmake --build "$build" --target fuzz_pipe_frame
"$build/tests/fuzz/fuzz_pipe_frame" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 "$@"
