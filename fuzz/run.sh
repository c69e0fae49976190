#!/usr/bin/env bash
# Builds the libFuzzer programs in build-fuzz (clang) and runs each target for a bounded time
# over the kept corpus and the regression inputs, printing executions and time per target.
#
#   fuzz/run.sh [seconds] [target...]     seconds per target (default 60); targets default to
#                                         config real6 message journal
#
# New inputs go to a scratch directory (printed at the end), never into fuzz/corpus; an input
# that crashes a target is left in the scratch directory and named on the error stream, and
# the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(config real6 message journal)
build=${FUZZ_BUILD:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is needed to build the fuzzers" >&2
  exit 1
fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DORVANTIS_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}" >/dev/null

scratch=$(mktemp -d /tmp/orvantis-fuzz-XXXXXX)
failed=0
printf '%-8s %12s %8s %10s %s\n' target executions seconds exec/s result
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t/new" "$scratch/$t/crash"
  cp fuzz/corpus/"$t"/* "$scratch/$t/new/" 2>/dev/null || true
  opts=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/$t/crash/")
  [ -f "fuzz/$t.dict" ] && opts+=(-dict="fuzz/$t.dict")
  [ "$t" = message ] && opts+=(-max_len=200)  # room past the 160 characters a text can hold
  start=$(date +%s)
  status=0
  "$build/${t}_fuzzer" "${opts[@]}" "$scratch/$t/new" "fuzz/corpus/$t" "fuzz/regressions/$t" \
    >"$scratch/$t/log" 2>&1 || status=$?
  took=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t/log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$t/log" | tail -n 1)
  result=ok
  if [ "$status" -ne 0 ]; then
    result="CRASH (status $status)"
    failed=1
  fi
  printf '%-8s %12s %8s %10s %s\n' "$t" "${runs:-?}" "$took" "${rate:-?}" "$result"
  if [ "$status" -ne 0 ]; then
    echo "  log: $scratch/$t/log" >&2
    for a in "$scratch/$t/crash"/*; do
      [ -e "$a" ] && echo "  crashing input: $a (keep it in fuzz/regressions/$t/)" >&2
    done
  fi
done
echo "new inputs and logs: $scratch"
exit $failed
