#!/usr/bin/env bash
# Times `orvantis maint` on message bases of growing size, beside the floor of the same run.
# For each N, gxhost makes a fresh game whose message base holds N commands to the persona
# (all nine codes, mostly successful, some refused; rented aliens, hired ferrengi, debtors at
# every stage; see gxhost bench). bench_plan runs Orvantis once in-process on a copy and writes
# down the least file work that run must do: each file read once, each changed record written
# once, the syncs, renames and the lock, the console's bytes. Then Orvantis and the floor
# program (those steps as bare system calls) each run on fresh copies of the game: five times
# for the wall time (the median is shown; three times from 1,000,000 messages on) and
# Orvantis's peak resident memory (the largest), once under strace for the system calls of the
# whole process. Then the figures are held against the targets.
# Usage: bench/run.sh [build-dir] [N ...]    (make bench runs it on build/)
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 32767 100000 1000000)
here=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build=$here/$build ;; esac
orvantis=$build/orvantis
gxhost=$build/gxhost
planner=$build/bench_plan
floor=$build/floor
for tool in "$orvantis" "$gxhost" "$planner" "$floor"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; run make first." >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench: GNU time (/usr/bin/time) is needed for the peak memory." >&2; exit 1; }
have_strace=no
# -U needs strace 5.9 or later; without it the system calls are not counted.
if command -v strace >/dev/null && strace -c -U name,calls -o /dev/null true 2>/dev/null; then
  have_strace=yes
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command "$@" in a fresh copy of game directory $game; prints "seconds peak-KiB
# served" (served: the "Message to" lines on its standard output). It must end with status 0.
timed_run() {
  local dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  # The clock is read in the subshell, right around the run, so that no fork is counted.
  local status=0
  (
    cd "$dir"
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f '%M' "$@" >"$work/out" 2>"$work/err" || exit $?
    echo "$start $EPOCHREALTIME" >"$work/clock"
  ) || status=$?
  if [ $status -ne 0 ]; then
    echo "bench: $* ended with status $status on $game:" >&2
    tail -n 5 "$work/err" >&2
    exit 1
  fi
  local served
  served=$(grep -c '^Message to ' "$work/out" || true)
  local start end
  read -r start end <"$work/clock"
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$work/time")" -v n="$served" \
    'BEGIN { printf "%.4f %d %d\n", e - s, m, n }'
}

# The median wall time of $1 timed runs of "${@:2}", the largest peak memory and the served
# count: "seconds peak-KiB served".
median_run() {
  local runs=$1
  shift
  local walls=() peak=0 wall kib served
  for ((i = 0; i < runs; i++)); do
    read -r wall kib served < <(timed_run "$@")
    walls+=("$wall")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$((runs / 2 + 1))p")
  echo "$wall $peak $served"
}

# The system calls of one run of "$@" in a fresh copy of the game.
counted_run() {
  local dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  (cd "$dir" && strace -f -c -U name,calls -o "$work/strace" "$@" >/dev/null 2>&1)
  awk '$1 == "total" { print $2 }' "$work/strace"
}

echo "Orvantis benchmark: orvantis maint on N messages to the persona, and its floor" \
  "($(nproc) CPUs, $(uname -sr))"
printf '%8s %8s %9s %9s %6s %10s %10s %9s %9s %10s %9s\n' N served "wall (s)" "floor (s)" \
  ratio syscalls "floor sys" "per msg" "floor/msg" "us/message" "peak KiB"
results=()
for n in "${sizes[@]}"; do
  game=$work/game-$n
  "$gxhost" new "$game" --seed 7 >/dev/null
  "$gxhost" bench "$game" "$n" >/dev/null
  rm -rf "$work/plan-dir"
  cp -r "$game" "$work/plan-dir"
  "$planner" "$work/plan-dir" >"$work/plan"
  rm -rf "$work/plan-dir"
  runs=5
  [ "$n" -ge 1000000 ] && runs=3
  read -r wall peak served < <(median_run $runs "$orvantis" maint)
  read -r floor_wall _ _ < <(median_run $runs "$floor" "$work/plan")
  calls=- floor_calls=- per=- floor_per=-
  if [ $have_strace = yes ]; then
    calls=$(counted_run "$orvantis" maint)
    floor_calls=$(counted_run "$floor" "$work/plan")
    per=$(awk -v c="$calls" -v n="$served" 'BEGIN { printf "%.3f", (n > 0 ? c / n : 0) }')
    floor_per=$(awk -v c="$floor_calls" -v n="$served" 'BEGIN { printf "%.3f", (n > 0 ? c / n : 0) }')
  fi
  ratio=$(awk -v w="$wall" -v f="$floor_wall" 'BEGIN { printf "%.2f", (f > 0 ? w / f : 0) }')
  awk -v n="$n" -v s="$served" -v w="$wall" -v f="$floor_wall" -v r="$ratio" -v c="$calls" \
    -v fc="$floor_calls" -v p="$per" -v fp="$floor_per" -v k="$peak" 'BEGIN {
    printf "%8d %8d %9.3f %9.3f %6s %10s %10s %9s %9s %10.2f %9d\n", n, s, w, f, r, c, fc, p,
      fp, (s > 0 ? w * 1e6 / s : 0), k }'
  results+=("$n $served $wall $floor_wall $ratio $peak $per")
  rm -rf "$game"
done

# The targets: at 32,767 messages at most 2.5 system calls per served message and a wall time
# at most 2.5 times the floor's; peak memory under 8 MiB at every N and flat (the largest
# within 1 MiB of the smallest); the time per message at the largest N (1,000,000 by default)
# no higher than at 10,000.
printf '%s\n' "${results[@]}" | awk -v counted=$have_strace '
  { n[NR] = $1; served[NR] = $2; wall[NR] = $3; floor[NR] = $4; ratio[NR] = $5; peak[NR] = $6
    per[NR] = $7 }
  END {
    ok_calls = "not measured"; ok_ratio = "not measured"; lo = 1e18; hi = 0; at10k = 0
    top = 0
    for (i = 1; i <= NR; i++) {
      if (n[i] == 32767) {
        ok_ratio = sprintf("%s (%.2fx)", (ratio[i] <= 2.5 ? "met" : "NOT met"), ratio[i])
        if (counted == "yes")
          ok_calls = sprintf("%s (%.3f)", (per[i] <= 2.5 ? "met" : "NOT met"), per[i])
      }
      if (peak[i] < lo) lo = peak[i]
      if (peak[i] > hi) hi = peak[i]
      us = wall[i] * 1e6 / served[i]
      if (n[i] == 10000) at10k = us
      if (n[i] > 10000 && n[i] >= top) { top = n[i]; last = us }
    }
    if (counted != "yes") ok_calls = "not measured (strace 5.9 or later is needed)"
    printf "\nTargets on this machine:\n"
    printf "  32,767 messages: at most 2.5 system calls a message:  %s\n", ok_calls
    printf "  32,767 messages: wall at most 2.5x the floor:         %s\n", ok_ratio
    printf "  peak memory under 8 MiB at every N, and flat:         %s (%d to %d KiB)\n",
      (hi < 8192 && hi - lo <= 1024 ? "met" : "NOT met"), lo, hi
    flat = "not measured"
    if (at10k > 0 && top > 0)
      flat = sprintf("%s (%.2f against %.2f)", (last <= at10k ? "met" : "NOT met"), last, at10k)
    printf "  us/message at the largest N no higher than at 10,000: %s\n", flat
  }'
