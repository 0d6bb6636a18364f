#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize and runs every
# test through ctest, the suites on a PostgreSQL server included. Fails on a failed test and on any report,
# also one from a program a test starts (Kelvra, kelvra-export...), whose exit status a test may not look at:
# each report goes to a file of its own, and any such file fails the run.
#   scripts/sanitize.sh [-jN] [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"
jobs=-j8
if [[ ${1:-} == -j* ]]; then
  jobs=$1
  shift
fi
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" "$jobs"

reports="$build/reports"
rm -rf "$reports"
mkdir -p "$reports"
# The modules (libkelvra_records.so, libkelvra_tablets.so) carry copies of the constant tables of the
# classes they share with the program that loads them (meta-objects, vtables, type information), which the
# dynamic loader binds to the program's own: ODR reports are asked for only where two definitions differ.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:detect_odr_violation=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
status=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error "$jobs" "$@") || status=1
if compgen -G "$reports/*" >/dev/null; then
  for f in "$reports"/*; do
    echo "== $f"
    cat "$f"
  done
  echo "sanitize.sh: $(ls "$reports" | wc -l) report(s), above" >&2
  status=1
fi
exit $status
