#!/usr/bin/env bash
# Sets up what is missing, builds the game and runs it: in a window when there
# is a display, else the headless demo. Arguments go to kovalux as they are
# (./run.sh --help lists them).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$repo/build"

# Installs only what is missing; as a user it asks sudo for that alone, so a
# machine that has everything never prompts for a password.
"$repo/scripts/setup.sh"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kovalux -j "$(nproc)"

game="$build/src/app/kovalux"
if [ $# -gt 0 ]; then
  exec "$game" "$@"
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$game"
else
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); running the 10 s headless demo" >&2
  exec "$game" --headless
fi
