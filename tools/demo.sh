#!/usr/bin/env bash
# Builds chart, datafix and the demo generator, writes the demo data into build/demo/ and
# starts chart in build/demo/ascii (ASCII layout: press Enter at every question to see a
# chart of GM). `bash tools/demo.sh random` starts it in build/demo/random (RANDOM layout)
# instead. The demo data are made afresh on every run; see README.md for what they hold.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
folder=ascii
case "${1:-ascii}" in
  ascii) folder=ascii ;;
  random) folder=random ;;
  *) echo "usage: bash tools/demo.sh [ascii|random]" >&2; exit 2 ;;
esac
bash tools/deps.sh build    # a C++ compiler, CMake and Ninja: nothing the tests need
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_TESTS=OFF -DPF_BENCH=OFF >/dev/null
cmake --build build --target chart datafix demogen -j "${PF_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
"$top/build/demogen" "$top/data/djia_close_1983-1999.csv" "$top/build/demo" >/dev/null
cd "$top/build/demo/$folder"
exec "$top/build/chart"
