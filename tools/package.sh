#!/usr/bin/env bash
# Builds the Debian package of chart, datafix and boxfolio:
#   bash tools/package.sh [build folder]     (default build-pkg)
# A release build with Debian's hardening flags (dpkg-buildflags, when there), then CPack;
# the last line printed is the path of boxfolio_<version>_<arch>.deb. What the package
# holds: packaging/package.cmake. Install it with `sudo apt install ./build-pkg/boxfolio_*.deb`.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:-$top/build-pkg}
jobs=${PF_JOBS:-$(nproc 2>/dev/null || echo 2)}
bash "$top/tools/deps.sh" build
cxxflags= ldflags=
if command -v dpkg-buildflags >/dev/null 2>&1; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  ldflags="$(dpkg-buildflags --get LDFLAGS)"
fi
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPF_TESTS=OFF -DPF_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
rm -f "$dir"/boxfolio_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$dir"/boxfolio_*.deb
