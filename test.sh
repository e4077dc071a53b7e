#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test: the unit
# tests of each src/ folder and the end-to-end scenarios, which start the
# real game headless. Arguments go to ctest (./test.sh -L e2e runs those only).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$repo/build"

# Installs only what is missing; as a user it asks sudo for that alone, so a
# machine that has everything never prompts for a password.
"$repo/scripts/setup.sh"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$log" || status=$?
echo
grep -E "tests passed|No tests were found" "$log" | tail -n 1 || echo "test.sh: ctest printed no summary"
exit "$status"
