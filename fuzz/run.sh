#!/usr/bin/env bash
# Drives the fuzz targets of a build made with -DPACELOT_BUILD_FUZZ=ON.
#
#   fuzz/run.sh BUILD_DIR replay              every seed input once; fails on a crash
#   fuzz/run.sh BUILD_DIR smoke SECONDS       each target for SECONDS, one after another,
#                                             on a throw-away copy of its corpus
#   fuzz/run.sh BUILD_DIR long SECONDS [JOBS] each target for SECONDS, JOBS at a time
#                                             (default 6), growing fuzz/corpus-work/<target>
#                                             and logging to fuzz/corpus-work/<target>.log
#
# FUZZ_TARGETS (space-separated names) picks some of the targets. A crash
# leaves its input in the artifact directory printed with the failure;
# replay it with BUILD_DIR/fuzz/<target>_fuzz <file>.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: fuzz/run.sh BUILD_DIR replay|smoke SECONDS|long SECONDS [JOBS]}"
mode="${2:?usage: fuzz/run.sh BUILD_DIR replay|smoke SECONDS|long SECONDS [JOBS]}"
targets=(${FUZZ_TARGETS:-backup_from_json json_value decimal uuid date datetime args})

binary() { echo "$build/fuzz/$1_fuzz"; }

# "N runs, cov: C ft: F corp: ..." from libFuzzer's closing lines.
summary() {
  local log=$1 final runs
  final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 | sed -E 's/^#[0-9]+[[:space:]]+DONE +//; s/ lim:.*//')
  runs=$(awk '/^stat::number_of_executed_units/ {print $2}' "$log")
  echo "${runs:-?} runs, ${final:-no closing line}"
}

# The options every run shares: a per-input time limit well above any sane
# parse, and the target's dictionary when it has one.
options() {
  local target=$1
  echo -n "-timeout=10 -rss_limit_mb=2048 -print_final_stats=1"
  if [ -f "$here/dict/$target.dict" ]; then echo -n " -dict=$here/dict/$target.dict"; fi
}

for target in "${targets[@]}"; do
  [ -x "$(binary "$target")" ] || { echo "fuzz: $(binary "$target") is not built" >&2; exit 1; }
done

case "$mode" in
  replay)
    inputs=0
    for target in "${targets[@]}"; do
      corpus="$here/corpus/$target"
      count=$(find "$corpus" -type f | wc -l)
      if ! "$(binary "$target")" -runs=0 -artifact_prefix="$build/fuzz/replay-" "$corpus" \
          >"$build/fuzz/$target.replay.log" 2>&1; then
        echo "fuzz: $target crashed on its seed corpus; see $build/fuzz/$target.replay.log" >&2
        tail -n 30 "$build/fuzz/$target.replay.log" >&2
        exit 1
      fi
      inputs=$((inputs + count))
    done
    echo "fuzz: replayed $inputs seed inputs through ${#targets[@]} targets, no crash"
    ;;
  smoke)
    seconds="${3:?smoke needs SECONDS}"
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    for target in "${targets[@]}"; do
      mkdir -p "$scratch/$target" "$scratch/artifacts-$target"
      # New inputs go to the scratch folder; the committed corpus is only read.
      # shellcheck disable=SC2046
      if ! "$(binary "$target")" $(options "$target") -max_total_time="$seconds" \
          -artifact_prefix="$scratch/artifacts-$target/" "$scratch/$target" "$here/corpus/$target" \
          >"$build/fuzz/$target.smoke.log" 2>&1; then
        mkdir -p "$build/fuzz/artifacts"
        cp -r "$scratch/artifacts-$target/." "$build/fuzz/artifacts/" 2>/dev/null || true
        echo "fuzz: $target found a crash in its smoke run; input kept in $build/fuzz/artifacts," \
          "log in $build/fuzz/$target.smoke.log" >&2
        tail -n 30 "$build/fuzz/$target.smoke.log" >&2
        exit 1
      fi
      echo "fuzz: $target: $(summary "$build/fuzz/$target.smoke.log")"
    done
    echo "fuzz: smoked ${#targets[@]} targets for ${seconds} s each, no crash"
    ;;
  long)
    seconds="${3:?long needs SECONDS}"
    jobs="${4:-6}"
    work="$here/corpus-work"
    mkdir -p "$work"
    pids=()
    names=()
    for target in "${targets[@]}"; do
      # Keep at most $jobs running: wait for the oldest before starting more.
      if [ "${#pids[@]}" -ge "$jobs" ]; then
        wait "${pids[0]}" || true
        pids=("${pids[@]:1}")
      fi
      mkdir -p "$work/$target" "$work/artifacts-$target"
      # shellcheck disable=SC2046
      "$(binary "$target")" $(options "$target") -max_total_time="$seconds" \
        -artifact_prefix="$work/artifacts-$target/" "$work/$target" "$here/corpus/$target" \
        >"$work/$target.log" 2>&1 &
      pids+=("$!")
      names+=("$target")
    done
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    status=0
    for target in "${names[@]}"; do
      crashes=$(find "$work/artifacts-$target" -type f | wc -l)
      echo "fuzz: $target: $(summary "$work/$target.log"), $crashes crash inputs"
      [ "$crashes" -eq 0 ] || status=1
    done
    exit "$status"
    ;;
  *)
    echo "fuzz: unknown mode $mode (replay, smoke or long)" >&2
    exit 2
    ;;
esac
