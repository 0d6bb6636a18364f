#!/usr/bin/env bash
# Renders every window of Kelvra to PNG files in the folder given (default: shots/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/shots}")
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target kelvra_shots
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$root/build/tools/kelvra_shots" "$out"
echo "Screenshots in $out"
