#!/usr/bin/env bash
# Builds the load benchmark of the local service in Release (build/bench) and runs it:
# 50 clients for 10 s against the service in-process on a loopback port. Extra arguments go
# to service_load (--clients, --seconds, --reports, --port).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUENDRIX_BENCH_BUILD:-$root/build/bench}"  # bench/run shares its own
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_BUILD_BENCH=ON \
    -DQUENDRIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target service_load >/dev/null
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores," \
    "load $(cut -d' ' -f1 /proc/loadavg); $(date -u +%Y-%m-%d)"
"$build/bench/service_load" --clients 50 --seconds 10 "$@"
