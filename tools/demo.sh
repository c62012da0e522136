#!/usr/bin/env bash
# Builds chart and starts it on the demo data (an ASCII-layout folder: press Enter at every
# question to see a chart).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_TESTS=OFF -DPF_BENCH=OFF >/dev/null
cmake --build build --target chart datafix -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cd demo/ascii
exec "$top/build/chart"
