#!/bin/sh
# Runs a command in a private D-Bus session whose Secret Service is a throwaway
# gnome-keyring, unlocked with a random password, under temporary HOME and
# XDG_RUNTIME_DIR folders. The user's own keyring is never touched.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME GNOME_KEYRING_CONTROL
export QV_THROWAWAY_KEYRING=1
dbus-run-session -- sh -c '
  head -c 24 /dev/urandom | base64 | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$@"
' sh "$@"
