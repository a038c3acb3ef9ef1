#!/bin/sh
# Runs a command on an X display of its own (Xvfb), with openbox managing
# its windows as a desktop's window manager would.
set -eu
tmp=$(mktemp -d)
wm=
# -noreset: by default the server starts afresh whenever its last client
# leaves. The readiness check below is such a client; had it left while
# openbox was still connecting, openbox's connection went with the reset and
# openbox stopped with "Failed to open the display".
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$tmp/display" \
  2>"$tmp/xvfb.log" &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
# openbox is ready once the window its check property names carries its
# name: it has then taken over the root window.
ready=
for _ in $(seq 400); do
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  if [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q Openbox; then
    ready=yes
    break
  fi
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "openbox did not start on display $DISPLAY:" >&2
  cat "$tmp/openbox.log" >&2
  echo "Xvfb said:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
QT_QPA_PLATFORM=xcb "$@"
