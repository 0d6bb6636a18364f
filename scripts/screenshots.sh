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
# The tablet page at phone and tablet sizes, where the browser the tests use is installed.
if command -v chromedriver >/dev/null && /usr/bin/python3 -c "import selenium" 2>/dev/null; then
  cmake --build "$root/build" -j"$(nproc)" --target kelvra_tablethost
  (cd "$root/build" && QT_QPA_PLATFORM=offscreen KELVRA_SKIN_DIR="$root/build/program" \
    KELVRA_PROGRAM_DIR="$root/build/program" /usr/bin/python3 "$root/tools/tablet_page_shots.py" \
    "$root/build/tests/kelvra_tablethost" "$out")
fi
echo "Screenshots in $out"
