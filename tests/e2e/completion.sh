#!/usr/bin/env bash
# boxfolio's bash completion (packaging/boxfolio.bash-completion) in a real bash: its
# commands and each command's options (every one its help lists), the values of options
# that take one of a few, and file names by kind.
#   bash tests/e2e/completion.sh <chart> <datafix> <source dir>
set -euo pipefail
chart=$(realpath "$1")
src=$(realpath "$3")
bindir=$(dirname "$chart")
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sub"
touch "$work/msft.csv" "$work/DJ.DAT" "$work/gm.dat" "$work/old.png" "$work/chart.svg" "$work/notes.md"

# complete <words...>: what bash offers for the last word, sorted, one a line.
complete_words() {
  (cd "$work" && PATH="$bindir:$PATH" bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _boxfolio
    printf "%s\n" "${COMPREPLY[@]}"' bash "$src/packaging/boxfolio.bash-completion" "$@") | sed '/^$/d' | sort
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "boxfolio ${*:2} <Tab>: '$got', not '$want'"
}

bash -n "$src/packaging/boxfolio.bash-completion" || fail "the completion is no valid bash"
echo "-- commands"
commands=$("$bindir/boxfolio" --help | sed -n '/^commands:/,/^$/p' | sed -nE 's/^  ([a-z]+) .*/\1/p')
got=$(complete_words boxfolio "")
for c in $commands help --help --version; do
  grep -qxF -- "$c" <<<"$got" || fail "boxfolio <Tab> does not offer $c: $got"
done
expect "draw" boxfolio dr
expect "columns" boxfolio help co

echo "-- every option of every command's help"
for c in $commands; do
  options=$("$bindir/boxfolio" help "$c" | sed -nE 's/^  (-[^ ].*)$/\1/p' | sed -E 's/   .*//' | grep -oE -- '--?[a-z][-a-z]*')
  [ -n "$options" ] || fail "boxfolio help $c lists no options"
  got=$(complete_words boxfolio "$c" x.csv -)
  for o in $options; do
    grep -qxF -- "$o" <<<"$got" || fail "boxfolio $c - <Tab> does not offer $o"
  done
done
expect "--ticker" boxfolio draw x.csv --tic

echo "-- the values of options"
expect "pbm png svg" boxfolio draw x.csv --format ""
expect "csv json" boxfolio columns x.csv --format ""
expect "ascii random" boxfolio import x.csv --layout ""
expect "always auto never" boxfolio text x.csv --color ""
expect "close highlow" boxfolio draw x.csv --method ""
expect "left" boxfolio draw x.csv --keys le
expect "left,right" boxfolio draw x.csv --keys left,ri

echo "-- file names by kind"
expect "msft.csv sub" boxfolio import ""
expect "DJ.DAT gm.dat msft.csv sub" boxfolio columns ""
expect "chart.svg old.png sub" boxfolio draw msft.csv -o ""
expect "msft.csv sub" boxfolio columns msft.csv -o ""
expect "sub" boxfolio draw msft.csv --folder ""
echo "PASS"
