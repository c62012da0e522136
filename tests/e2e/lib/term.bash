# Shared by the end-to-end scripts in tests/e2e (term_*.sh, demo.sh), sourced, not run.
# Every program runs in a pane of its own tmux server (a socket in a temporary folder);
# every wait polls the pane until a deadline, never a fixed sleep.
set -euo pipefail

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

work=$(mktemp -d)
# One tmux server a run, each on a socket of its own: a server that is still going away
# never meets the next run's client.
runs=0
sock="$work/tmux0.sock"
t() { tmux -u -S "$sock" "$@"; }
new_server() {
  t kill-server >/dev/null 2>&1 || true
  runs=$((runs + 1))
  sock="$work/tmux$runs.sock"
}
cleanup() {
  for s in "$work"/tmux*.sock; do
    [ -S "$s" ] && tmux -S "$s" kill-server >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# start <folder> <cols> <rows> <command...>: runs the command in the folder in a pane of
# that size. When the command ends, the pane shell prints "exit=<status>" and writes the
# terminal's modes (stty -a) to $work/stty.txt, then waits.
start() {
  local folder=$1 cols=$2 rows=$3
  shift 3
  new_server
  local cmd=""
  for a in "$@"; do cmd+=" $(printf '%q' "$a")"; done
  t -f /dev/null new-session -d -s e2e -x "$cols" -y "$rows" -c "$folder" \
    "$cmd; echo exit=\$?; stty -a > $(printf '%q' "$work/stty.txt"); sleep 60"
}

# start_bash <folder> <cols> <rows> <bash script>: runs the script in a pane, with job
# control on (set -m), as an interactive shell runs a program.
start_bash() {
  local folder=$1 cols=$2 rows=$3 script=$4
  new_server
  t -f /dev/null new-session -d -s e2e -x "$cols" -y "$rows" -c "$folder" \
    "bash -c $(printf '%q' "set -m; $script"); sleep 60"
}

screen() { t capture-pane -p -t e2e 2>/dev/null || true; }
has_text() { screen | grep -qF -- "$1"; }
keys() { t send-keys -t e2e "$@"; }

# wait_for <what> <test command...>: polls until the test holds, for at most 20 s.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + 20))
  while ! "$@"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "FAIL: timed out waiting for $what; the screen shows:"
      screen | sed 's/^/  | /'
      exit 1
    fi
    sleep 0.05
  done
}

fail() {
  echo "FAIL: $*"
  screen | sed 's/^/  | /'
  exit 1
}

# The terminal's modes after the program ended: line editing and echo back on.
modes_restored() { [ -s "$work/stty.txt" ] && grep -qE '(^| )icanon( |$)' "$work/stty.txt" && grep -qE '(^| )echo( |$)' "$work/stty.txt"; }
check_modes_restored() {
  wait_for "the terminal's modes" modes_restored
  grep -qE '(^| )isig( |$)' "$work/stty.txt" || fail "signals (isig) not back on: $(cat "$work/stty.txt")"
  grep -qE '(^| )icrnl( |$)' "$work/stty.txt" || fail "icrnl not back on"
}
