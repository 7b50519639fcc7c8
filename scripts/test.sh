#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine (as root), builds
# the release and the sanitizer configurations and runs the whole suite in
# both, then builds the parsers' fuzz targets with clang, replays their seed
# corpora and fuzzes each for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    g++ cmake ninja-build pkg-config libsqlite3-dev libgtest-dev libgmock-dev python3 \
    clang-16 libclang-rt-16-dev
fi

jobs=$(nproc)

# The options are all given every time: a build folder keeps the settings of
# whoever configured it last (scripts/run.sh turns the tests off in
# build/release), and a stage that finds no test must fail, not pass.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACELOT_WERROR=ON -DPACELOT_SANITIZE=OFF \
  -DPACELOT_BUILD_TESTS=ON -DPACELOT_BUILD_BENCH=OFF -DPACELOT_BUILD_FUZZ=OFF
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPACELOT_WERROR=ON -DPACELOT_SANITIZE=ON \
  -DPACELOT_BUILD_TESTS=ON -DPACELOT_BUILD_BENCH=OFF -DPACELOT_BUILD_FUZZ=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$jobs"

# libFuzzer needs clang; the targets replay every committed seed input (a
# crash fails the command) and then run a few seconds each.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
  -DPACELOT_BUILD_FUZZ=ON -DPACELOT_BUILD_TESTS=OFF
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
bash fuzz/run.sh build/fuzz replay
bash fuzz/run.sh build/fuzz smoke 3
echo "test.sh: release and sanitizer suites passed; fuzz targets replayed their corpora and ran 3 s each without a crash"
