#!/bin/sh
# Runs a command in a private D-Bus session whose Secret Service is a fresh
# gnome-keyring, unlocked with QV_KEYRING_PASSWORD (random when unset; give the
# same one to reopen the keyring of an earlier run). The keyring lives under the
# caller's HOME / XDG_DATA_HOME, so callers point those at temporary folders.
set -eu
password=${QV_KEYRING_PASSWORD:-$(head -c 24 /dev/urandom | base64)}
unset QV_KEYRING_PASSWORD GNOME_KEYRING_CONTROL
export QV_THROWAWAY_KEYRING=1 QV_KEYRING_UNLOCK="$password"
exec dbus-run-session -- sh -c '
  printf %s "$QV_KEYRING_UNLOCK" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset QV_KEYRING_UNLOCK
  exec "$@"
' sh "$@"
