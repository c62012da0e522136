#!/usr/bin/env bash
# Makes the README's screenshots: builds demogen and shots (tools/shots.cpp) in
# build-shots/, writes the demo data there, runs chart on the headless double with a key
# script for each picture and copies the PNGs into docs/. The PBM canvas dumps and console
# text dumps stay in build-shots/pictures/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash tools/deps.sh test    # zlib for the PNGs is in the test set
cmake -S . -B build-shots -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_TOOLS=ON -DPF_TESTS=OFF -DPF_BENCH=OFF >/dev/null
cmake --build build-shots --target demogen shots -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf build-shots/demo build-shots/pictures
mkdir -p build-shots/pictures
build-shots/demogen data/djia_close_1983-1999.csv build-shots/demo >/dev/null
build-shots/shots build-shots/demo build-shots/pictures
cp build-shots/pictures/*.png docs/
echo "Screenshots written to docs/: $(cd build-shots/pictures && ls *.png | tr '\n' ' ')"
