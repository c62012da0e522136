#!/usr/bin/env bash
# End-to-end: boxfolio replacing a file among other users and on mounts, as root sets them
# up: a second user cannot open the new file while it is written; a shared file keeps its
# owner and group; a writable file in a folder its writer may not write is written in
# place; a read-only file system and a bind-mounted file are named for what they are.
#   bash tests/e2e/replace_users.sh <chart> <datafix> <source dir>
set -euo pipefail
chart=$(realpath "$1")
src=$(realpath "$3")
boxfolio=$(dirname "$chart")/boxfolio
fault=$(dirname "$chart")/tests/libpfreplacefault.so
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making users and mounts needs root"; exit 77; }
command -v useradd >/dev/null && command -v runuser >/dev/null || { echo "SKIP: no useradd or runuser"; exit 77; }

# Two users of one group, made for the test and removed after it.
eve=pfeve$$ bob=pfbob$$ staff=pfstaff$$
work=$(mktemp -d /tmp/pfusers.XXXXXX)
mounts=()
writer=
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  [ -n "${writer:-}" ] && kill "$writer" 2>/dev/null && wait "$writer" 2>/dev/null
  userdel -f "$eve" 2>/dev/null || true
  userdel -f "$bob" 2>/dev/null || true
  groupdel "$staff" 2>/dev/null || true
  groupdel "$eve" 2>/dev/null || true
  groupdel "$bob" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
groupadd "$staff" || { echo "SKIP: groupadd failed"; exit 77; }
useradd -M -N -g "$staff" -s /bin/sh "$eve" 2>/dev/null && useradd -M -U -G "$staff" -s /bin/sh "$bob" ||
  { echo "SKIP: useradd failed"; exit 77; }
chmod 755 "$work"
# The other users run copies in the scratch folder: the build folder lies wherever the clone
# does, perhaps inside a folder only root may enter.
cp "$boxfolio" "$work/boxfolio" && cp "$fault" "$work/libpfreplacefault.so"
chmod 755 "$work/boxfolio" "$work/libpfreplacefault.so"
boxfolio=$work/boxfolio
fault=$work/libpfreplacefault.so
cp "$src/data/msft_hlc_2000-2001.csv" "$work/msft.csv"
chmod 644 "$work/msft.csv"
want=$("$boxfolio" columns "$work/msft.csv")
as() { local who=$1; shift; runuser -u "$who" -- "$@"; }
ASAN_OPTIONS=verify_asan_link_order=0
export ASAN_OPTIONS

echo "-- a private file's new contents: no other user can open them while they are written"
shared=$work/shared
mkdir "$shared"
chmod 1777 "$shared"
# A private file replaced, and a new one made, with umask 000.
as "$eve" sh -c "umask 000; echo secret > '$shared/thesis.csv'; chmod 600 '$shared/thesis.csv'"
for name in thesis.csv fresh.csv; do
  as "$eve" env LD_PRELOAD="$fault" PF_SLOW_PARTIAL=2 sh -c "umask 000; exec '$boxfolio' columns '$work/msft.csv' -o '$shared/$name'" &
  writer=$!
  partial=
  for _ in $(seq 200); do
    partial=$(find "$shared" -name ".$name.pf-partial.*" | head -1)
    [ -n "$partial" ] && break
    sleep 0.02
  done
  [ -n "$partial" ] || fail "no new file seen for $name"
  as "$bob" cat "$partial" >/dev/null 2>&1 && fail "$bob read the new file of $name (mode $(stat -c %a "$partial"))"
  as "$bob" sh -c "echo x >> '$partial'" 2>/dev/null && fail "$bob wrote into the new file of $name"
  wait "$writer" || fail "the writer of $name failed"
  [ "$(cat "$shared/$name")" = "$want" ] || fail "$name does not hold the columns"
done
[ "$(stat -c '%a %U' "$shared/thesis.csv")" = "600 $eve" ] || fail "thesis.csv is now $(stat -c '%a %U' "$shared/thesis.csv")"
[ "$(stat -c '%a %U' "$shared/fresh.csv")" = "666 $eve" ] || fail "fresh.csv is $(stat -c '%a %U' "$shared/fresh.csv") (umask 000)"

echo "-- a shared file keeps its owner and group when another member writes it"
as "$eve" sh -c "echo old > '$shared/shared.csv'; chmod 664 '$shared/shared.csv'"
chgrp "$staff" "$shared/shared.csv"
err=$(as "$bob" "$boxfolio" columns "$work/msft.csv" -o "$shared/shared.csv" 2>&1) || fail "bob's write failed: $err"
[ "$(stat -c '%U:%G %a' "$shared/shared.csv")" = "$eve:$staff 664" ] ||
  fail "shared.csv became $(stat -c '%U:%G %a' "$shared/shared.csv")"
[ "$(cat "$shared/shared.csv")" = "$want" ] || fail "shared.csv does not hold the columns"
grep -q "written in place, not replaced: its owner or group" <<<"$err" || fail "the message does not say it was written in place: $err"

echo "-- a writable file in a folder its writer may not write: written in place"
mkdir "$work/locked"
echo old > "$work/locked/mine.csv"
chown "$bob" "$work/locked/mine.csv"
chmod 755 "$work/locked"
err=$(as "$bob" "$boxfolio" columns "$work/msft.csv" -o "$work/locked/mine.csv" 2>&1) || fail "refused: $err"
[ "$(cat "$work/locked/mine.csv")" = "$want" ] || fail "mine.csv does not hold the columns"
grep -q "its folder may not be written" <<<"$err" || fail "the message does not say why: $err"
[ -z "$(find "$work/locked" -name '*.pf-partial.*')" ] || fail "a new file was left in the locked folder"

echo "-- a read-only file system is named"
mkdir "$work/ro"
if mount -t tmpfs -o size=1m pfro "$work/ro" 2>/dev/null; then
  mounts+=("$work/ro")
  echo old > "$work/ro/out.csv"
  mount -o remount,ro "$work/ro"
  set +e
  err=$("$boxfolio" columns "$work/msft.csv" -o "$work/ro/out.csv" 2>&1)
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "status $status on a read-only file system"
  grep -q "read-only file system" <<<"$err" || fail "the read-only file system is not named: $err"
  [ "$(cat "$work/ro/out.csv")" = old ] || fail "the file on the read-only file system changed"
else
  echo "   (skipped: tmpfs cannot be mounted here)"
fi

echo "-- a bind-mounted file is written in place, not refused as a device fault"
echo old > "$work/bound.csv"
echo source > "$work/source.csv"
if mount --bind "$work/source.csv" "$work/bound.csv" 2>/dev/null; then
  mounts+=("$work/bound.csv")
  err=$("$boxfolio" columns "$work/msft.csv" -o "$work/bound.csv" 2>&1) || fail "refused: $err"
  grep -q "written in place, not replaced" <<<"$err" || fail "the message does not say it was written in place: $err"
  [ "$(cat "$work/bound.csv")" = "$want" ] || fail "bound.csv does not hold the columns"
  [ -z "$(find "$work" -maxdepth 1 -name '.bound.csv.pf-partial.*')" ] || fail "a new file was left"
else
  echo "   (skipped: no bind mounts here)"
fi
echo "PASS"
