#!/usr/bin/env bash
# Builds skingen and redraws the committed skin pictures.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SKINGEN_BUILD:-$root/build/skin}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target skingen -j2
"$build/tools/skingen/skingen" "$root/skin"
echo "skin pictures written to $root/skin"
