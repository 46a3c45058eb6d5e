#!/bin/sh
# Runs a test binary on a desktop of its own: a virtual X display with an EWMH window manager
# (openbox sets _NET_ACTIVE_WINDOW, which a bare X server never does) and a private session
# bus, so it neither sees nor disturbs the display other tests share.
set -eu
test_bin="$1"
shift
exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  rc=0
  "$@" || rc=$?
  kill $wm 2>/dev/null || true
  exit $rc' sh "$test_bin" "$@"
