#!/usr/bin/env bash
# Starts the app; without a display it starts a virtual one first.
set -euo pipefail
app=$1
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$app"
fi
echo "no display found: starting the app on a virtual display (Xvfb)"
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
