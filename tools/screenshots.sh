#!/usr/bin/env bash
# Makes the README's screenshots: builds demogen and shots (tools/shots.cpp) in
# build-shots/, writes the demo data there, runs chart on the headless double with a key
# script for each picture and copies the PNGs into docs/. The PBM canvas dumps and console
# text dumps stay in build-shots/pictures/. The pictures of the README's boxfolio section are
# drawn by boxfolio itself (draw and plot), from the Microsoft CSV download.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash tools/deps.sh test    # zlib for the PNGs is in the test set
cmake -S . -B build-shots -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_TOOLS=ON -DPF_TESTS=OFF -DPF_BENCH=OFF >/dev/null
cmake --build build-shots --target demogen shots boxfolio -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf build-shots/demo build-shots/pictures
mkdir -p build-shots/pictures
build-shots/demogen data/djia_close_1983-1999.csv build-shots/demo >/dev/null
build-shots/shots build-shots/demo build-shots/pictures
cp data/msft_hlc_2000-2001.csv build-shots/pictures/MSFT.csv
(cd build-shots/pictures && ../boxfolio draw MSFT.csv -o boxfolio-msft.png)
(cd build-shots/pictures && ../boxfolio plot MSFT.csv --title "Microsoft (MSFT)" -o boxfolio-plot.png)
# boxfolio draws chart's very canvas: the crash picture again, from the same demo file.
(cd build-shots/demo/random && ../../boxfolio draw DJ --from 1/1/87 --to 12/31/88 --box 25 -o ../../pictures/dj-crash-boxfolio.pbm)
cmp build-shots/pictures/dj-crash.pbm build-shots/pictures/dj-crash-boxfolio.pbm
cp build-shots/pictures/*.png docs/
echo "Screenshots written to docs/: $(cd build-shots/pictures && ls *.png | tr '\n' ' ')"
