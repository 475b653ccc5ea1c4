#!/usr/bin/env bash
# Runs the fuzz targets of a libFuzzer build for a set time each, a few at once, and prints
# what each did. New inputs a target finds are kept in <build>/corpus/<target> for the next run
# (its seed corpus is read too but never written), a crashing input in
# <build>/artifacts/<target>/, each run's output in <build>/logs/<target>.log.
#
# run-fuzz.sh <build> <seconds> <parallel> "<more libFuzzer flags>" [target ...]
set -euo pipefail
build=$1 seconds=$2 parallel=$3 flags=$4
shift 4
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/nerevo_fuzz_*; do
    targets+=("${program##*/nerevo_fuzz_}")
  done
fi

run_one() {
  local name=$1
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name" "$build/logs"
  rm -f "$build/logs/$name.status"
  # shellcheck disable=SC2086 # the flags are separate words
  if "$build/fuzz/nerevo_fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" $flags \
    "$build/corpus/$name" "$build/fuzz/seeds/$name" >"$build/logs/$name.log" 2>&1; then
    echo ok >"$build/logs/$name.status"
  else
    echo "FAILED (exit $?)" >"$build/logs/$name.status"
  fi
}
export -f run_one
export build seconds flags

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $parallel at once; logs in $build/logs"
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$1"' _ {}

failed=0
printf '%-20s %14s %10s %8s  %s\n' target executions "exec/s" corpus outcome
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  outcome=$(cat "$build/logs/$name.status" 2>/dev/null || echo "did not run")
  [ "$outcome" = ok ] || failed=1
  printf '%-20s %14s %10s %8s  %s\n' "$name" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "$(find "$build/corpus/$name" -type f | wc -l)" "$outcome"
done
exit "$failed"
