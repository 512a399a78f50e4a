#!/usr/bin/env bash
# Runs every fuzz target of the fuzzing build for FUZZ_SECONDS (default 60), FUZZ_JOBS (default 6) at a time.
# New corpus entries go to build/fuzz/corpus/<target>/, crash, leak and time-out inputs to
# build/fuzz/crashes/<target>/, each run's output to build/fuzz/logs/<target>.log. Targets named as arguments
# run alone. Exits 1 when any target found an input.
set -uo pipefail

build=${FUZZ_BUILD:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-6}
bin=$build/fuzz

targets=()
if [ $# -gt 0 ]; then
  targets=("$@")
else
  for run in "$bin"/*.run; do
    [ -e "$run" ] && targets+=("$(basename "$run" .run)")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built in $bin" >&2; exit 1; }

mkdir -p "$build/corpus" "$build/crashes" "$build/logs"

fuzz_one() {
  local name=$1 SEEDS='' DICT='' OPTIONS=''
  # shellcheck disable=SC1090
  . "$bin/$name.run"
  local corpus=$build/corpus/$name crashes=$build/crashes/$name
  mkdir -p "$corpus" "$crashes"
  local seeds=()
  for s in $SEEDS; do [ -e "$s" ] && seeds+=("$s"); done
  # The readers log to stdout; closing it keeps the status lines on stderr readable and the logs small.
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=1
              -artifact_prefix="$crashes/")
  [ -n "$DICT" ] && args+=(-dict="$DICT")
  # shellcheck disable=SC2206
  args+=($OPTIONS)
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$bin/${name}_fuzz" "${args[@]}" "$corpus" "${seeds[@]}" >"$build/logs/$name.log" 2>&1
}

running=0
for name in "${targets[@]}"; do
  [ -e "$bin/$name.run" ] || { echo "unknown fuzz target $name" >&2; exit 1; }
  fuzz_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

passed=0
failed=0
for name in "${targets[@]}"; do
  log=$build/logs/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  entries=$(find "$build/corpus/$name" -type f | wc -l)
  inputs=$(find "$build/crashes/$name" -type f | wc -l)
  result=ok
  if [ "$inputs" -gt 0 ] || [ -z "$done_line" ]; then
    result="FOUND $inputs input(s), see $log"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  printf '%-22s %10s execs  cov %-6s ft %-6s corpus %-5s %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    "$entries" "$result"
done
echo "fuzz: $passed passed, $failed failed (${seconds}s each)"
[ "$failed" -eq 0 ]
