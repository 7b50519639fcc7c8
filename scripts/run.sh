#!/usr/bin/env bash
# Installs what the runner needs on a fresh Debian machine (as root), builds
# it in release mode, generates sample datasets under scripts/bench/out/ when
# there are none, and runs pacelot over them with its default settings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Set-up chatter goes to standard error, so that standard output carries only
# the results document, as pacelot's own does.
exec 3>&1 1>&2

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    g++ cmake ninja-build pkg-config libsqlite3-dev python3
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACELOT_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target pacelot

# bench_results.json lives there too and is not a dataset.
if ! compgen -G "scripts/bench/out/bench_[0-9+]*.json" >/dev/null; then
  python3 scripts/bench/gen_datasets.py --out scripts/bench/out
fi

# The defaults look for ../scripts/bench/out, so run from a folder one level
# below the checkout.
cd "$root/build"
./release/pacelot "$@" >&3
