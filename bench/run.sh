#!/usr/bin/env bash
# Measures the runner and its floor on generated datasets and prints one
# table (Markdown) on standard output; progress goes to standard error.
#
# usage: bench/run.sh [--huge] [--runs N]
#   --huge    also a dataset of about 1 000 000 snapshots (slow: about 300 MB of JSON)
#   --runs N  timed runs per scenario and per floor measurement (default 5)
#
# Builds a release tree in build/bench-release with the benchmarks on, writes
# datasets and results under build/bench-data (both git-ignored), runs pacelot
# once per dataset under /usr/bin/time -v (so the peak resident memory is that
# dataset's), runs the floor program and, when it was built, the JSON
# reader's benchmark on each dataset, and hands everything to bench/table.py.
# The floor also checks that its import leaves the same portfolio as the
# library's; a difference stops the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

huge=0
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --huge) huge=1 ;;
    --runs) runs=${2:?--runs needs a number}; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    g++ cmake ninja-build pkg-config libsqlite3-dev libbenchmark-dev libsimdjson-dev python3 time >&2
fi

build="$root/build/bench-release"
work="$root/build/bench-data"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACELOT_BUILD_TESTS=OFF -DPACELOT_BUILD_BENCH=ON >&2
cmake --build "$build" -j "$(nproc)" >&2

sizes="1000,10000,100000"
[ "$huge" = 1 ] && sizes="$sizes,1000000"

# The generator is deterministic, so the datasets are made again only when
# the sizes asked for change.
datasets="$work/datasets"
if [ "$(cat "$datasets/.sizes" 2>/dev/null)" != "$sizes" ]; then
  rm -rf "$datasets"
  mkdir -p "$datasets"
  python3 scripts/bench/gen_datasets.py --sizes "$sizes" --out "$datasets" >&2
  echo "$sizes" > "$datasets/.sizes"
fi

results="$work/results"
rm -rf "$results"
mkdir -p "$results"

for file in "$datasets"/bench_*.json; do
  name=$(basename "$file" .json)
  # One data folder per dataset, so that each pacelot process sees one
  # dataset and its peak memory belongs to it alone.
  one="$results/$name.data"
  mkdir -p "$one"
  ln "$file" "$one/" 2>/dev/null || cp "$file" "$one/"
  echo "== pacelot $name" >&2
  /usr/bin/time -v -o "$results/$name.time" \
    "$build/pacelot" --data-dir "$one" --out "$results/$name.results.json" --db-dir "$results/db" --runs "$runs" \
    >/dev/null 2> "$results/$name.stderr" || { cat "$results/$name.stderr" >&2; exit 1; }
  rm -rf "$one"
  echo "== floor $name" >&2
  "$build/bench/floor/pacelot_floor" "$file" --runs "$runs" --db "$results/floor.db" --check > "$results/$name.floor.json"
done

# The JSON reader's benchmark, when it was built, on each dataset file: its
# typed read into records, its scanner's skip, and simdjson with a reused
# parser. One size argument is enough, since the file replaces the generated
# document.
reader="$build/bench/reader_bench"
if [ -x "$reader" ]; then
  for file in "$datasets"/bench_*.json; do
    name=$(basename "$file" .json)
    echo "== reader_bench $name" >&2
    PACELOT_BENCH_DOCUMENT="$file" "$reader" --benchmark_filter='/10000$' --benchmark_format=json \
      > "$results/$name.reader.json" 2> "$results/$name.reader.stderr" || echo "reader_bench failed on $name" >&2
  done
fi

python3 "$root/bench/table.py" "$results"
