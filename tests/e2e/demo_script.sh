#!/usr/bin/env bash
# End-to-end: the README's first command. `bash tools/demo.sh`, run by a user who is not
# root on a copy of the source tree, needs only the build set (a C++ compiler, CMake,
# Ninja): tools/deps.sh asks for nothing more, the build is configured without tests and
# benchmarks, and chart starts on the demo data in a real terminal (tmux).
#   bash tests/e2e/demo_script.sh <chart> <datafix> <source dir>
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"

# A user who is not root: as root, nobody (through setpriv); otherwise the user running.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null 2>&1 || { echo "SKIP: root without setpriv"; exit 77; }
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 755 "$work"
copy="$work/src"
mkdir "$copy"
# The tracked files (and new ones not ignored) when the tree is a git checkout; else all
# but the build folders.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 cp --parents -t "$copy" 2>/dev/null) || true
else
  tar -C "$src" --exclude='./build*' -cf - . | tar -C "$copy" -xf -
fi
[ -f "$copy/tools/demo.sh" ] || fail "the copy of the source tree has no tools/demo.sh"
[ "$(id -u)" -eq 0 ] && chown -R nobody "$copy"

echo "-- tools/deps.sh build: met by the commands alone, as a user who is not root"
# A PATH of nothing but the build set (the compiler with its assembler, linker and
# archiver) and the few commands the scripts use: no dpkg-query, pkg-config or tmux.
mkdir "$work/bin"
for c in bash id dirname nproc cmake ninja c++ as ld ar ranlib; do
  p=$(command -v "$c") || { echo "SKIP: $c is not installed"; exit 77; }
  ln -s "$p" "$work/bin/$c"
done
run_deps() { "${as_user[@]}" env PATH="$work/bin" bash "$copy/tools/deps.sh" build; }
out=$(run_deps 2>&1) || fail "deps.sh build asked for more than the build set: $out"
rm "$work/bin/ninja"
set +e
out=$(run_deps 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "deps.sh build without ninja ended with $status (want 1): $out"
grep -q "ninja-build" <<<"$out" || fail "deps.sh build without ninja does not name ninja-build: $out"
grep -qE "gtest|tmux|clang" <<<"$out" && fail "deps.sh build names test packages: $out"
ln -s "$(command -v ninja)" "$work/bin/ninja"

echo "-- bash tools/demo.sh: builds and starts chart on the demo data"
start "$copy" 100 30 "${as_user[@]}" env PATH="$work/bin" HOME="$copy" PF_JOBS="${PF_JOBS:-2}" bash tools/demo.sh
deadline=$((SECONDS + 240))  # a whole build of the programs
until has_text "Company ticker symbol" || has_text "exit="; do
  [ $SECONDS -lt $deadline ] || fail "the demo did not start"
  sleep 0.2
done
has_text "exit=" && fail "the demo ended instead of starting chart"
has_text "Beginning date" && fail "the demo did not start in the ASCII folder"
cache="$copy/build/CMakeCache.txt"
grep -q '^PF_TESTS:BOOL=OFF$' "$cache" || fail "the demo configured the tests"
grep -q '^PF_BENCH:BOOL=OFF$' "$cache" || fail "the demo configured the benchmarks"
keys Enter Enter Enter
# The chart: the request screen gone, braille cells (U+2800 to U+28FF) in its place.
chart_shown() { ! has_text "Company ticker symbol" && screen | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; }
wait_for "the chart" chart_shown
keys C-c
wait_for "chart to end" has_text "exit=0"
echo "PASS"
