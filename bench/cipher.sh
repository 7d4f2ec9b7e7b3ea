#!/usr/bin/env bash
# Builds the cipher benchmark in Release (build/bench) and runs it twice: with OpenSSL as the
# machine offers it, and with AES-NI masked, OpenSSL's software path. Prints the rates and
# the ratios ours/OpenSSL of each run as Markdown tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUENDRIX_BENCH_BUILD:-$root/build/bench}"  # bench/run shares its own
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_BUILD_BENCH=ON \
    -DQUENDRIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_cipher >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
    "$build/bench/bench_cipher" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/$1.json" --benchmark_out_format=json >/dev/null 2>"$out/$1.log" ||
        { cat "$out/$1.log" >&2; exit 1; }
}
run native
OPENSSL_ia32cap='~0x200000200000000' run masked

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores;" \
    "$(openssl version | cut -d' ' -f1-2); $(date -u +%Y-%m-%d)"
python3 - "$out/native.json" "$out/masked.json" <<'PY'
import json, sys

def medians(path):
    rates = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, units = b["run_name"].split("/")
            rates[(name, int(units))] = b["bytes_per_second"] / 1e6
    return rates

titles = ["OpenSSL as the machine has it (AES-NI)", "AES-NI masked: OPENSSL_ia32cap=~0x200000200000000"]
for title, path in zip(titles, sys.argv[1:]):
    r = medians(path)
    print(f"\n{title}, median of 5, MB/s of framed image:\n")
    print("| units | bytes | EncryptText | OpenSSL enc | ratio | DecryptText | OpenSSL dec | ratio |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for units in sorted({u for _, u in r}):
        e, oe = r[("EncryptText", units)], r[("OpenSslEncrypt", units)]
        d, od = r[("DecryptText", units)], r[("OpenSslDecrypt", units)]
        print(f"| {units} | {16 * (units // 8 + 1)} | {e:.0f} | {oe:.0f} | {e / oe:.2f} "
              f"| {d:.0f} | {od:.0f} | {d / od:.2f} |")
PY
