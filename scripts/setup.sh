#!/usr/bin/env bash
# Installs what Kelvra needs to build and run on Debian 12, and with --tests what its tests need too;
# installs only what is missing.
set -euo pipefail
packages=(
  build-essential cmake
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6svg6 libgl-dev
  libsqlite3-dev libjpeg-dev
  libssl-dev openssl curl
  libxlsxwriter-dev libreadstat-dev
  fonts-farsiweb fonts-noto-core fonts-liberation fonts-dejavu-core
  poppler-utils
)
# Readers of the exported files that nobody here wrote, for the tests.
if [ "${1:-}" = "--tests" ]; then
  packages+=(python3 python3-openpyxl pspp r-cran-haven)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  # sudo resets the environment; the front end is passed on the command line.
  run=(sudo -n env DEBIAN_FRONTEND=noninteractive)
else
  echo "Cannot install the missing packages: this needs root or password-less sudo." >&2
  echo "Install them by hand and run this again:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
"${run[@]}" apt-get update -q
"${run[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
