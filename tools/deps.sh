#!/usr/bin/env bash
# Installs what building (and testing) needs, on Debian, in two sets:
#
#   bash tools/deps.sh build   the build set: what building and running chart, datafix,
#                              boxfolio and the demo need (tools/demo.sh)
#   bash tools/deps.sh test    the build set and the test set (tools/test.sh); the default
#
# As root it installs what is missing with apt-get; otherwise it says what to install and
# fails. The build set is looked for as commands (a C++ compiler, cmake, ninja) and files
# (boxfolio's libraries), so a user who has them from anywhere needs nothing else; the test
# set is looked for as Debian packages.
set -euo pipefail

# ---- The build set: command to look for, and the Debian package that brings it.
build_commands=(cmake ninja)
build_packages=(cmake ninja-build)
# A C++ compiler: $CXX, c++, g++ or clang++; g++ when there is none.
compiler_package=g++
# And the libraries boxfolio builds on, looked for as the files the build and the program use
# (so that, like the commands, they may come from anywhere): plot's pixel renderer draws with
# cairo and writes PNG through zlib, and DejaVu Sans Mono is the font of its labels. A fresh
# machine that only runs the programs needs libcairo2, zlib1g and fonts-dejavu-core (the
# Debian package depends on the first two and recommends the font).
build_library_files=(cairo/cairo.h zlib.h fonts/truetype/dejavu/DejaVuSansMono.ttf)
build_library_packages=(libcairo2-dev zlib1g-dev fonts-dejavu-core)
build_library_roots=(/usr/include /usr/local/include /usr/share /usr/local/share)

# ---- The test set: Debian packages the tests add. Add a test's packages here, one line
# each, saying what needs them.
test_packages=(
  libgtest-dev                     # tests/: the unit and whole-program tests
  libbenchmark-dev                 # bench/: the speed checks
  hyperfine                        # tools/bench_boxfolio.sh: whole runs of boxfolio, timed
  libvterm-dev pkg-config          # tests/terminal_*: a terminal emulator inside the tests
  zlib1g-dev                       # tests/terminal_*, tools/shots.cpp: PNG inflate and deflate
  tmux                             # tests/e2e/: the real programs in a real pseudo-terminal
  man-db                           # the manual pages (man ./docs/chart.1)
  clang libclang-rt-dev            # fuzz/: libFuzzer and the sanitizer runtime
  dpkg-dev lintian                 # tests/e2e/package_deb.sh: the .deb built, unpacked and checked
  xvfb xdotool imagemagick         # tests/e2e/x11_terminals.sh: an X server, XTEST keys, photos
  librsvg2-bin                     # tests/e2e/boxfolio_svg.sh: boxfolio's SVG rendered by a real renderer
  acl attr                         # tests/boxfolio_outputs_test.cpp: ACLs (setfacl, getfacl) and extended
                                   #   attributes (setfattr, getfattr) a replaced file must keep
  poppler-utils                    # tests/boxfolio_plot_test.cpp: plot's PDF read back as text (pdftotext)
  xterm mlterm kitty               #   ... and the real terminals it runs chart in
  alacritty                        # tests/e2e/x11_view.sh: boxfolio view in a terminal without images
  xfonts-base fonts-dejavu-core    #   ... with xterm's bitmap fonts and DejaVu Sans Mono
)

set_name=${1:-test}
case "$set_name" in
  build|test) ;;
  *) echo "usage: bash tools/deps.sh [build|test]" >&2; exit 2 ;;
esac

missing=()
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
add_missing() {
  local p
  for p in "$@"; do
    [[ " ${missing[*]-} " == *" $p "* ]] || missing+=("$p")
  done
}

for i in "${!build_commands[@]}"; do
  command -v "${build_commands[$i]}" >/dev/null 2>&1 || add_missing "${build_packages[$i]}"
done
compiler=
for c in "${CXX:-}" c++ g++ clang++; do
  if [ -n "$c" ] && command -v "$c" >/dev/null 2>&1; then compiler=$c; break; fi
done
[ -n "$compiler" ] || add_missing "$compiler_package"
for i in "${!build_library_files[@]}"; do
  found=
  for root in "${build_library_roots[@]}"; do
    [ -f "$root/${build_library_files[$i]}" ] && found=1
  done
  [ -n "$found" ] || add_missing "${build_library_packages[$i]}"
done

if [ "$set_name" = test ]; then
  for p in "${test_packages[@]}"; do
    have_package "$p" || add_missing "$p"
  done
fi

if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing (the $set_name set): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing for the $set_name set: ${missing[*]}" >&2
  echo "On Debian, install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
