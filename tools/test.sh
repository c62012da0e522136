#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a bounded time.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash tools/deps.sh test    # the build set and the test set
jobs=${PF_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${PF_FUZZ_SECONDS:-20}

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_TESTS=ON -DPF_BENCH=ON -DPF_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== release build, warnings as errors"
# The optimiser of a Release build warns where the others do not (GCC's -Wrestrict on string
# appends), so the whole tree is built once that way too.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPF_TESTS=ON -DPF_BENCH=ON -DPF_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs" >/dev/null

echo "== sanitizers (address, undefined behaviour)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPF_SANITIZE=ON -DPF_TESTS=ON -DPF_BENCH=OFF -DPF_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -f fuzz/CMakeLists.txt ] && [ "$fuzz_seconds" != 0 ]; then
  echo "== fuzzing, ${fuzz_seconds} s a target"
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_FUZZ=ON -DPF_TESTS=OFF -DPF_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    echo "-- $name"
    if ! "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$work" >"$work.log" 2>&1; then
      tail -40 "$work.log" >&2
      echo "fuzz target $name found a failure" >&2
      exit 1
    fi
    grep -E 'stat::number_of_executed_units' "$work.log" || true
    rm -f "$work.log"
    rm -rf "$work"
  done
fi
echo "== all tests passed"
