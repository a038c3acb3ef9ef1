#!/usr/bin/env bash
# Runs one of the README's run commands as a newcomer does, on the X display
# it is given (with a window manager): starts it, waits for a window titled
# "Kestrove", closes that window as a user would (the window manager's close,
# which asks the program to close), and checks the program then ended by
# itself with status 0.
#   check_run.sh SECONDS COMMAND [ARGUMENT]...
# SECONDS bounds the whole run, building included.
set -uo pipefail
limit=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "what it printed:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

command -v wmctrl >/dev/null || { echo "FAIL: wmctrl is missing" >&2; exit 1; }
wmctrl -m >/dev/null || { echo "FAIL: no window manager on display ${DISPLAY:-(none)}" >&2; exit 1; }

# A process group of its own, so that the build and the program (Wine's
# too) can be stopped together.
setsid "$@" >"$log" 2>&1 </dev/null &
pid=$!
stop() { kill -TERM -- -"$pid" 2>/dev/null; sleep 1; kill -KILL -- -"$pid" 2>/dev/null; }

shown=
for ((waited = 0; waited < limit * 5; waited++)); do
  if wmctrl -l 2>/dev/null | awk '{$1 = $2 = $3 = ""; sub(/^ +/, ""); print}' | grep -qx Kestrove; then
    shown=yes
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    fail "$* ended with status $status before it showed a window titled Kestrove"
  fi
  sleep 0.2
done
[ -n "$shown" ] || { stop; fail "$* showed no window titled Kestrove in $limit seconds"; }
echo "$*: the window titled Kestrove is shown"

wmctrl -F -c Kestrove || { stop; fail "the window manager could not close the window"; }
for ((waited = 0; waited < 300; waited++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  stop
  fail "$* was still running 30 seconds after its window was closed"
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "$* ended with status $status after its window was closed"
echo "$*: closed, and the program ended with status 0"
