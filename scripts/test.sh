#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest (GUI tests offscreen),
# then makes the Debian package and tests it (scripts/test-package.sh; its fresh Debian 12 needs root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_TEST_SEAMS=ON >/dev/null
cmake --build "$root/build" -j"$(nproc)"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j"$(nproc)"
"$root/scripts/test-package.sh"
