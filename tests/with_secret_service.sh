#!/bin/sh
# Runs a test binary against a real Secret Service: gnome-keyring in a private D-Bus session,
# over a throw-away home, so the user's own keyring is never touched.
set -eu
test_bin="$1"
shift
missing=""
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  QUENLOW_SECRET_SERVICE_MISSING="not installed:$missing" exec "$test_bin" "$@"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 0700 "$scratch/run"
# No display: an unlock prompt fails at once instead of waiting for a person.
unset DISPLAY WAYLAND_DISPLAY
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
# A throw-away password creates and unlocks the "login" keyring, which becomes the default
# collection (an empty one creates no keyring, and storing would then wait for a prompt).
dbus-run-session -- sh -c '
  printf "scratch" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  QUENLOW_SECRET_SERVICE=1 "$@"' sh "$test_bin" "$@"
