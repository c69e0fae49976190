#!/usr/bin/env bash
# Times `orvantis maint` on message bases of growing size. For each N, gxhost makes a fresh
# game whose message base holds N commands to the persona (all nine codes, mostly successful,
# some refused; rented aliens, hired ferrengi, debtors at every stage; see gxhost bench), and
# Orvantis runs on copies of it: five times for the wall time (the median is shown) and the
# peak resident memory (the largest), once under strace for the system calls of the whole
# process. Then the figures are held against the targets.
# Usage: bench/run.sh [build-dir] [N ...]    (make bench runs it on build/)
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 4000 16000 32767 100000)
here=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build=$here/$build ;; esac
orvantis=$build/orvantis
gxhost=$build/gxhost
for tool in "$orvantis" "$gxhost"; do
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

# Runs orvantis maint in a fresh copy of game directory $1; prints "seconds peak-KiB served".
# The run must end with status 0.
timed_run() {
  local game=$1 dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  # The clock is read in the subshell, right around the run, so that no fork is counted.
  local status=0
  (
    cd "$dir"
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f '%M' "$orvantis" maint >"$work/out" 2>"$work/err" || exit $?
    echo "$start $EPOCHREALTIME" >"$work/clock"
  ) || status=$?
  if [ $status -ne 0 ]; then
    echo "bench: orvantis maint ended with status $status on $game:" >&2
    tail -n 5 "$work/err" >&2
    exit 1
  fi
  local served
  served=$(grep -c '^Message to ' "$work/out" || true)
  local start end
  read -r start end <"$work/clock"
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$work/time")" -v n="$served" \
    'BEGIN { printf "%.3f %d %d\n", e - s, m, n }'
}

# The system calls of one run of orvantis maint in a fresh copy of game directory $1.
counted_run() {
  local game=$1 dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  (cd "$dir" && strace -f -c -U name,calls -o "$work/strace" "$orvantis" maint >/dev/null 2>&1)
  awk '$1 == "total" { print $2 }' "$work/strace"
}

echo "Orvantis benchmark: orvantis maint on N messages to the persona ($(nproc) CPUs, $(uname -sr))"
printf '%8s %8s %10s %12s %10s %10s %10s %12s\n' N served "wall (s)" "served/s" "us/message" \
  "peak KiB" syscalls "per message"
results=()
for n in "${sizes[@]}"; do
  game=$work/game-$n
  "$gxhost" new "$game" --seed 7 >/dev/null
  "$gxhost" bench "$game" "$n" >/dev/null
  walls=()
  peak=0
  for _ in 1 2 3 4 5; do
    read -r wall kib served < <(timed_run "$game")
    walls+=("$wall")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n 3p)
  calls=-
  per=-
  if [ $have_strace = yes ]; then
    calls=$(counted_run "$game")
    per=$(awk -v c="$calls" -v n="$served" 'BEGIN { printf "%.2f", (n > 0 ? c / n : 0) }')
  fi
  awk -v n="$n" -v s="$served" -v w="$wall" -v k="$peak" -v c="$calls" -v p="$per" 'BEGIN {
    printf "%8d %8d %10.3f %12d %10.2f %10d %10s %12s\n", n, s, w, (w > 0 ? s / w : 0),
      (s > 0 ? w * 1e6 / s : 0), k, c, p }'
  results+=("$n $served $wall $peak $per")
  rm -rf "$game"
done

# The targets: 32,767 messages in under 1 s; peak memory under 8 MiB at every N and flat (the
# largest within 1 MiB of the smallest); cost linear in N (the time per message at the
# largest N within 1.5 times that at 4,000 or more, where start-up no longer counts); at
# most 10 system calls per served message on average.
printf '%s\n' "${results[@]}" | awk -v counted=$have_strace '
  { n[NR] = $1; served[NR] = $2; wall[NR] = $3; peak[NR] = $4; per[NR] = $5 }
  END {
    ok_time = "not measured"; lo = 1e18; hi = 0; per_max = 0; base = 0
    for (i = 1; i <= NR; i++) {
      if (n[i] == 32767) ok_time = wall[i] < 1.0 ? "met" : "NOT met"
      if (peak[i] < lo) lo = peak[i]
      if (peak[i] > hi) hi = peak[i]
      if (per[i] + 0 > per_max) per_max = per[i] + 0
      us = wall[i] * 1e6 / served[i]
      if (n[i] >= 4000 && (base == 0 || us < base)) base = us
      last = us
    }
    printf "\nTargets on this machine:\n"
    printf "  32,767 messages with maintenance in under 1 s:       %s\n", ok_time
    printf "  peak memory under 8 MiB at every N, and flat:        %s (%d to %d KiB)\n",
      (hi < 8192 && hi - lo <= 1024 ? "met" : "NOT met"), lo, hi
    printf "  cost linear in N (us/message within 1.5x):           %s\n",
      (base == 0 ? "not measured" : (last <= 1.5 * base ? "met" : "NOT met"))
    calls = sprintf(per_max <= 10 ? "met (at most %.2f)" : "NOT met (%.2f)", per_max)
    if (counted != "yes") calls = "not measured (strace 5.9 or later is needed)"
    printf "  at most 10 system calls per served message:          %s\n", calls
  }'
