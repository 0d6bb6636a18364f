#!/usr/bin/env bash
# Builds a release of Kelvra, lays out its program folder in dist/Kelvra and starts it there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKELVRA_BENCH=OFF -DKELVRA_TEST_SEAMS=OFF >/dev/null
cmake --build "$root/build-release" -j"$(nproc)"
dist="$root/dist/Kelvra"
mkdir -p "$dist/DB" "$dist/Back"
# The clinic's databases in dist/Kelvra/DB are kept; only programs and skins are replaced.
for f in "$root"/build-release/program/*; do
  [ -f "$f" ] && cp -f "$f" "$dist/"
done
exec "$dist/Kelvra" "$@"
