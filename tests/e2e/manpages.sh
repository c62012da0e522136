#!/usr/bin/env bash
# The manual pages against the programs: each page formats without a warning; its
# DIAGNOSTICS name the very failure codes, with the same meanings, that the program's
# --help lists, and every other code of the failure table with its meaning; it names every
# environment variable the program reads, the limits, and word for word every message its
# screens show when something is refused or cut short.
#   bash tests/e2e/manpages.sh <chart> <datafix> <source dir>
set -euo pipefail
chart=$(realpath "$1")
datafix=$(realpath "$2")
src=$(realpath "$3")
fail() { echo "FAIL: $*"; exit 1; }
command -v groff >/dev/null 2>&1 || { echo "SKIP: groff is not installed"; exit 77; }

# The codes and meanings of --help: "  53 file not found   no price file ..." -> "53 file not found".
help_codes() { "$1" --help | sed -n '/^Failure codes:/,/^$/p' | sed -nE 's/^ +([0-9]+) (.+[a-z)])  +.*/\1 \2/p'; }
# The codes of DIAGNOSTICS: ".B 53 file not found".
page_codes() { sed -n '/^\.SH DIAGNOSTICS/,/^\.SH /p' "$1" | sed -nE 's/^\.B ([0-9]+ .+)$/\1/p'; }
# Every code of the failure table with its meaning, "53 file not found", from the enum of
# platform/failure.h and the words of platform/failure.cpp.
table_codes() {
  local name number meaning
  while read -r name number; do
    meaning=$(sed -nE "s/^ *case $name: return \"(.*)\";/\1/p" "$src/platform/failure.cpp")
    [ -n "$meaning" ] || fail "failure.cpp gives $name no meaning"
    echo "$number $meaning"
  done < <(sed -nE 's/^ *(FAIL_[A-Z_]+) = ([1-9][0-9]*),.*/\1 \2/p' "$src/platform/failure.h")
}
# A page as plain text, each paragraph on one line (wide lines, no hyphenation).
page_text() { groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$1" 2>/dev/null | tr -s ' \n' '  '; }
# The sentences a program's screens show when something is refused or cut short: its
# string literals that end in a full stop, outside --help (main.cpp) and the request
# screen's own help (request.cpp), with \" read as ".
screen_messages() {
  find "$src/$1" -name '*.cpp' ! -name main.cpp ! -name request.cpp -print0 | xargs -0 grep -ohP '"(?:[^"\\]|\\.)*\."' |
    sed -e 's/^"//' -e 's/"$//' -e 's/\\"/"/g' | awk 'length > 30'
}
table=$(table_codes)
[ "$(wc -l <<<"$table")" -ge 15 ] || fail "the failure table reads as: $table"

for program in "$chart" "$datafix"; do
  name=$(basename "$program")
  page="$src/docs/$name.1"
  echo "-- $name.1"
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $name.1: $warnings"
  [ -z "$warnings" ] || fail "$name.1 formats with warnings: $warnings"
  help=$(help_codes "$program")
  [ -n "$help" ] || fail "$name --help lists no failure codes"
  diff <(echo "$help") <(page_codes "$page") >/dev/null ||
    fail "$name --help and $name.1 list different failure codes:"$'\n'"$(diff <(echo "$help") <(page_codes "$page"))"
  for code in 53 61 62 70 76; do
    grep -qE "^$code " <<<"$help" || fail "$name lists no failure $code"
  done
  # The codes --help leaves out are the faults of the program itself, named under "Other
  # codes": every code of the table is on the page with the words the report prints.
  diagnostics=" $(sed -n '/^\.SH DIAGNOSTICS/,/^\.SH /p' "$page" | tr -s '(\n' '  ' | tr -s ' ')"
  while read -r code; do
    grep -qF " $code" <<<"$diagnostics" || fail "$name.1 DIAGNOSTICS does not name failure $code"
  done <<<"$table"
  text=$(page_text "$page")
  while IFS= read -r message; do
    grep -qF -- "$message" <<<"$text" || fail "$name.1 does not quote the message: $message"
  done < <(screen_messages "$name")
  [ -n "$(screen_messages "$name")" ] || fail "no messages found in $name's sources"
  for section in SYNOPSIS OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" DIAGNOSTICS "THE CALENDAR"; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "$name.1 has no section $section"
  done
  # Every variable the programs read, in the ENVIRONMENT section.
  env_section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
  for var in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$src/platform" "$src/common" "$src/chart" "$src/datafix" | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u); do
    grep -q "$var" <<<"$env_section" || fail "$name.1 says nothing of $var under ENVIRONMENT"
  done
done

page="$src/docs/boxfolio.1"
echo "-- boxfolio.1"
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on boxfolio.1: $warnings"
[ -z "$warnings" ] || fail "boxfolio.1 formats with warnings: $warnings"
for section in SYNOPSIS COMMANDS OPTIONS FILES ENVIRONMENT "EXIT STATUS" DIAGNOSTICS; do
  grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "boxfolio.1 has no section $section"
done
env_section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
for var in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$src/boxfolio" | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u); do
  grep -q "$var" <<<"$env_section" || fail "boxfolio.1 says nothing of $var under ENVIRONMENT"
done
for command in import draw columns text; do
  grep -q "^\.SS $command$" "$page" || fail "boxfolio.1 has no part on $command"
done

limits=$(sed -n '/^\.SH LIMITS/,/^\.SH /p' "$src/docs/chart.1")
for limit in "600 columns" "2,000 lines" "2,861 days"; do
  grep -q "$limit" <<<"$limits" || fail "chart.1 LIMITS says nothing of $limit"
done
echo "PASS"
