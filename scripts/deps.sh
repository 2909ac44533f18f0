#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the app.
# Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake make g++ pkg-config git
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev qt6-webchannel-dev qtkeychain-qt6-dev
  libqt6webenginecore6-bin libqt6svg6
  nlohmann-json3-dev libsqlite3-dev libbrotli-dev libxcb1-dev
  libgtest-dev libgmock-dev clang-format
  libgl1-mesa-dri xvfb xauth x11-utils xdotool wmctrl openbox imagemagick trayer fonts-noto-cjk
  dbus dbus-x11 gnome-keyring libsecret-tools
  python3
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end packages, exactly as locked. better-sqlite3 (the tests' SQLite) compiles
# against the installed node's headers when no prebuilt binary can be fetched.
if [[ -z "${npm_config_nodedir:-}" && "$(command -v node)" == /usr/bin/node && -f /usr/include/node/node.h ]]; then
  export npm_config_nodedir=/usr
fi
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
