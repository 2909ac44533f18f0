#!/bin/sh
# Runs a command in a throwaway keyring (in-keyring-session.sh) under temporary
# HOME and XDG_RUNTIME_DIR folders, so the user's own keyring is never touched.
set -eu
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
"$here/in-keyring-session.sh" "$@"
