#!/usr/bin/env bash
# The manual pages against the programs: each page formats without a warning; its
# DIAGNOSTICS name the very failure codes, with the same meanings, that the program's
# --help lists; it names every environment variable the programs read and the limits.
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
  for section in SYNOPSIS OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" DIAGNOSTICS "THE CALENDAR"; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "$name.1 has no section $section"
  done
  # Every variable the programs read, in the ENVIRONMENT section.
  env_section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
  for var in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$src/platform" "$src/common" "$src/chart" "$src/datafix" | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u); do
    grep -q "$var" <<<"$env_section" || fail "$name.1 says nothing of $var under ENVIRONMENT"
  done
done
limits=$(sed -n '/^\.SH LIMITS/,/^\.SH /p' "$src/docs/chart.1")
for limit in "600 columns" "2,000 lines" "2,861 days"; do
  grep -q "$limit" <<<"$limits" || fail "chart.1 LIMITS says nothing of $limit"
done
echo "PASS"
