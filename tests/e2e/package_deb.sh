#!/usr/bin/env bash
# The Debian package: tools/package.sh builds it; unpacked into a scratch root (dpkg -x) the
# programs run from there, the manual pages and the documents are where Debian puts them,
# and lintian has nothing to say about it.
#   bash tests/e2e/package_deb.sh <chart> <datafix> <source dir>
set -euo pipefail
src=$(realpath "$3")
fail() { echo "FAIL: $*"; exit 1; }
for tool in dpkg-deb lintian gzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

echo "-- bash tools/package.sh"
deb=$(PF_JOBS="${PF_JOBS:-2}" bash "$src/tools/package.sh" "$work/build" | tail -1)
[ -f "$deb" ] || fail "no package: $deb"
version=$(sed -nE 's/^project\(boxfolio VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
[ "$(basename "$deb")" = "boxfolio_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = boxfolio ] || fail "the package is not called boxfolio"
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
[ -z "$long" ] || fail "description lines longer than 80: $long"

echo "-- unpacked into a scratch root"
root="$work/root"
dpkg-deb -x "$deb" "$root"
out=$("$root/usr/bin/chart" --version </dev/null) || fail "chart --version failed"
[ "$out" = "chart (boxfolio) $version" ] || fail "chart --version says: $out"
"$root/usr/bin/datafix" --help </dev/null | grep -q "^usage: datafix" || fail "datafix --help"
"$root/usr/bin/boxfolio" --help </dev/null | grep -q "^usage: boxfolio" || fail "boxfolio --help"

for page in chart datafix boxfolio; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$gz" ] || fail "no manual page $page.1.gz"
  cmp -s <(gzip -dc "$gz") "$src/docs/$page.1" || fail "$page.1.gz is not docs/$page.1"
done
[ -z "$(find "$root/usr/share/man" -name '*.1')" ] || fail "an uncompressed manual page"
doc="$root/usr/share/doc/boxfolio"
for f in copyright changelog.gz README.md README.data.md examples/ascii/CORVALE \
         examples/ascii/GM.DAT examples/random/CORVALE examples/random/DJ.DAT; do
  [ -f "$doc/$f" ] || fail "no /usr/share/doc/boxfolio/$f"
done
# The README of the installed programs: what the package holds and how to try it, none of
# the source tree's commands.
cmp -s "$doc/README.md" "$src/packaging/README.installed.md" || fail "README.md is not packaging/README.installed.md"
if grep -nE 'tools/|build/|cmake|ctest|docs/|\./docs|data/' "$doc/README.md"; then
  fail "the installed README names the source tree"
fi
grep -qF "/usr/share/doc/boxfolio/examples" "$doc/README.md" || fail "the installed README does not name the examples"
# The two CSV downloads, as the source has them.
for csv in djia_close_1983-1999.csv msft_hlc_2000-2001.csv; do
  cmp -s "$doc/examples/$csv" "$src/data/$csv" || fail "examples/$csv is not data/$csv"
done
# The manual pages name the examples' folder.
for page in chart datafix boxfolio; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -qF "/usr/share/doc/boxfolio/examples" ||
    fail "$page.1 does not name /usr/share/doc/boxfolio/examples"
done
# The README's commands work on the installed examples.
try="$work/try"
cp -r "$doc/examples/ascii" "$try"
chmod -R u+w "$try"
(cd "$try" && "$root/usr/bin/boxfolio" draw "$doc/examples/msft_hlc_2000-2001.csv" --box 2 -o msft.png) ||
  fail "boxfolio draw on the installed example failed"
(cd "$try" && "$root/usr/bin/boxfolio" import "$doc/examples/djia_close_1983-1999.csv" --ticker DOW --layout ascii >/dev/null) ||
  fail "boxfolio import of the installed example failed"
# bash completion, where bash-completion looks for it.
completion="$root/usr/share/bash-completion/completions/boxfolio"
[ -f "$completion" ] || fail "no /usr/share/bash-completion/completions/boxfolio"
cmp -s "$completion" "$src/packaging/boxfolio.bash-completion" || fail "the completion is not packaging/boxfolio.bash-completion"
got=$(PATH="$root/usr/bin:$PATH" bash --norc -c 'source "$1"; COMP_WORDS=(boxfolio dr); COMP_CWORD=1; _boxfolio; echo "${COMPREPLY[*]}"' bash "$completion")
[ "$got" = draw ] || fail "the installed completion of 'boxfolio dr' gives '$got'"
# The copyright file carries the licence of LICENSE, every line of it.
while IFS= read -r line; do
  [ -z "$line" ] && continue
  grep -qF -- "$line" "$doc/copyright" || fail "copyright lacks the LICENSE line: $line"
done < <(sed -n '/^Permission/,$p' "$src/LICENSE")
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^boxfolio ($version)" ||
  fail "the changelog does not start with boxfolio ($version)"

echo "-- lintian"
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work")
fi
# From the scratch folder: the user lintian runs as may not enter the one the tests run in.
said=$(cd "$work" && "${as_user[@]}" lintian "$deb" 2>&1) || true
[ -z "$said" ] || fail "lintian says:"$'\n'"$said"
echo "PASS"
