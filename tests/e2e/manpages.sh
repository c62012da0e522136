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

# Every option of every subcommand, as its --help lists it, has an entry under OPTIONS, and
# every entry there is an option some subcommand takes. The subcommands are the ones
# boxfolio --help lists; the options, the lines of a subcommand's help that begin with a
# dash ("  -o, --output OUT   ...", "  --from, --to DATE ..."), up to the gap before their
# words.
boxfolio=$(dirname "$chart")/boxfolio
commands=$("$boxfolio" --help | sed -n '/^commands:/,/^$/p' | sed -nE 's/^  ([a-z]+) .*/\1/p')
[ -n "$commands" ] || fail "boxfolio --help lists no commands"
# The tag of each option line of a help ("-o, --output OUT", "--close adj"): up to the gap
# before its words, or, where a single space parts them, the names and an upper-case value.
help_tags() {
  sed -nE 's/^  (-[^ ].*)$/\1/p' | while IFS= read -r line; do
    if [[ "$line" == *"  "* ]]; then echo "${line%%  *}"
    else grep -oE -- '^(--?[a-z][-a-z]*(, )?)+( [A-Z][A-Z.|]*)?' <<<"$line"; fi
  done
}
help_options() { help_tags | grep -oE -- '--?[a-z][-a-z]*'; }
# The tags of the OPTIONS entries (the line after each .TP), as text: "-o OUT, --output OUT".
page_tags() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' |
    sed -E 's/^\.B[IR]? //; s/\\f[BIRP]//g; s/\\-/-/g; s/"//g'  | tr -s ' '
}
page_options=$(page_tags | grep -oE -- '(^|[ ,])--?[a-z][-a-z]*' | sed -E 's/^[ ,]//' | sort -u)
[ -n "$page_options" ] || fail "boxfolio.1 OPTIONS has no entries"
all_options=""
for command in $commands; do
  options=$("$boxfolio" help "$command" | help_options | sort -u)
  [ -n "$options" ] || fail "boxfolio help $command lists no options"
  for option in $options; do
    grep -qxF -- "$option" <<<"$page_options" || fail "boxfolio.1 OPTIONS has no entry for $command's $option"
  done
  all_options+="$options"$'\n'
done
for option in $page_options; do
  case "$option" in -h|--help|-V|--version) continue ;; esac  # every subcommand's, and boxfolio's
  grep -qxF -- "$option" <<<"$all_options" || fail "boxfolio.1 OPTIONS has $option, which no subcommand's --help lists"
done
# An option that takes a value in --help takes one in its entry too (and the other way).
while IFS= read -r line; do
  for option in $(grep -oE -- '--?[a-z][-a-z]*' <<<"$line"); do
    tag=$(page_tags | grep -E -- "(^|[ ,])$option( |,|$)" | head -1)
    help_value=no page_value=no
    grep -qE -- ' [^-, ][^ ]*$' <<<"$line" && help_value=yes  # "-o, --output OUT": both take OUT
    grep -qE -- "(^|[ ,])$option [^-, ]" <<<"$tag" && page_value=yes
    [ "$help_value" = "$page_value" ] ||
      fail "$option: a value in --help: $help_value ('$line'), in boxfolio.1: $page_value ('$tag')"
  done
done < <(for command in $commands; do "$boxfolio" help "$command" | help_tags; done | sort -u)

limits=$(sed -n '/^\.SH LIMITS/,/^\.SH /p' "$src/docs/chart.1")
for limit in "600 columns" "2,000 lines" "2,861 days"; do
  grep -q "$limit" <<<"$limits" || fail "chart.1 LIMITS says nothing of $limit"
done
echo "PASS"
