#!/bin/sh
# Starts the window on a D-Bus session of its own, where the accessibility
# bus a screen reader uses is started on demand, and checks through that
# service (pyatspi) what a screen reader is told.
#   accessibility_test.sh KESTROVE_BINARY
set -eu
test_py="$(dirname "$0")/accessibility_test.py"
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "FAIL: no Python with pyatspi (python3-pyatspi)" >&2; exit 1; }
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# Not exec'd: the trap removes the settings folder afterwards.
dbus-run-session -- sh -c '
  XDG_CONFIG_HOME="$3" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" &
  window=$!
  status=0
  "$4" "$2" || status=$?
  kill "$window" 2>/dev/null
  wait "$window" 2>/dev/null || true
  exit "$status"' sh "$1" "$test_py" "$config" "$python"
