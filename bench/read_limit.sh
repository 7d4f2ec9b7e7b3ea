#!/usr/bin/env bash
# Builds the read time-out benchmark in Release (build/bench) and runs it: how long after a
# loopback server's last byte the HTTP client hangs up on it. Extra arguments go to read_limit
# (--runs N).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUENDRIX_BENCH_BUILD:-$root/build/bench}"  # bench/run shares its own
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_BUILD_BENCH=ON \
    -DQUENDRIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target read_limit >/dev/null
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores," \
    "load $(cut -d' ' -f1 /proc/loadavg); $(date -u +%Y-%m-%d)"
"$build/bench/read_limit" "$@"
