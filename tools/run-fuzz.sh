#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/*_fuzz.cpp) with clang's libFuzzer and
# the address and undefined-behaviour checks, then runs each one from its seed
# corpus for the given number of seconds (default 60), as many at once as there
# are cores (FUZZ_JOBS).
# Fails when a target finds a crash, a leak or undefined behaviour; the input
# that did it is left in <build>/fuzz-artifacts/. Further arguments go to
# libFuzzer.
#
#   tools/run-fuzz.sh [seconds] [libFuzzer options...]
#
# Installs nothing: it needs clang and libclang-rt-14-dev (libFuzzer and the
# sanitizer run-times, which Debian's clang only recommends), which
#   tools/setup-deps.sh clang libclang-rt-14-dev
# adds. FUZZ_BUILD_DIR names the build folder (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
build=${FUZZ_BUILD_DIR:-build-fuzz}
for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "run-fuzz: $tool is missing (tools/setup-deps.sh clang libclang-rt-14-dev)" >&2; exit 2; }
done

# Every library is instrumented too, so the checks see the parsers' own code;
# undefined behaviour ends the run like a crash.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
if ! grep -q '^QL_HAVE_LIBFUZZER:INTERNAL=1' "$build/CMakeCache.txt"; then
  echo "run-fuzz: clang cannot link libFuzzer (tools/setup-deps.sh clang libclang-rt-14-dev)" >&2
  exit 2
fi
cmake --build "$build" --target fuzz -j "${FUZZ_BUILD_JOBS:-4}"

artifacts="$build/fuzz-artifacts"
logs="$build/fuzz-logs"
mkdir -p "$artifacts" "$logs"
jobs=${FUZZ_JOBS:-$(nproc)}
# One target a core at a time; each writes its own log, shown when it fails.
run_target() {
  local target=$1 name work seeds
  name=$(basename "$target")
  # New inputs go to the build folder; the seeds in the tree stay as they are.
  work="$build/fuzz-corpus/$name"
  seeds="tests/fuzz/corpus/$name"
  mkdir -p "$work"
  local corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  shift
  "$target" -max_total_time="$seconds" -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$@" \
    "${corpora[@]}" >"$logs/$name.log" 2>&1
}
declare -A running=()
failed=()
reap() {
  local pid name
  for pid in "${!running[@]}"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      name=${running[$pid]}
      unset "running[$pid]"
      if wait "$pid"; then
        echo "== $name: ${seconds}s, no finding"
      else
        failed+=("$name")
        echo "== $name: finding" >&2
        tail -n 60 "$logs/$name.log" >&2
      fi
    fi
  done
}
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  while [ ${#running[@]} -ge "$jobs" ]; do
    reap
    sleep 1
  done
  run_target "$target" "$@" &
  running[$!]=$(basename "$target")
done
while [ ${#running[@]} -gt 0 ]; do
  reap
  sleep 1
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzz: findings in ${failed[*]} (inputs in $artifacts, logs in $logs)" >&2
  exit 1
fi
echo "run-fuzz: every target ran ${seconds}s without a finding"
