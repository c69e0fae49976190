#!/usr/bin/env bash
# Times `orvantis maint` on message bases of growing size. For each N, gxhost makes a fresh
# universe whose message base holds N commands to the persona (all nine codes, mostly
# successful, some refused; rented aliens, hired ferrengi, debtors at every stage), then
# Orvantis runs on it: once for the wall time and peak memory, once under strace to count
# the system calls. Usage: bench/run.sh [build-dir] [N ...]
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 4000 16000 32767 100000)
here=$(cd "$(dirname "$0")/.." && pwd)
orvantis=$here/$build/orvantis
gxhost=$here/$build/gxhost
work=$(mktemp -d /tmp/orvantis-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

have_strace=yes
command -v strace >/dev/null || have_strace=no

printf '%8s %10s %12s %10s %12s %12s\n' N "wall (s)" "served/s" "peak (KiB)" "syscalls" "per message"
for n in "${sizes[@]}"; do
  dir=$work/game-$n
  "$gxhost" new "$dir" --seed 7 >/dev/null
  "$gxhost" bench "$dir" "$n" >/dev/null
  cp -r "$dir" "$dir.strace"
  # Wall time and peak resident memory of one run.
  (cd "$dir" && /usr/bin/time -o "$work/time-$n" -f '%e %M' "$orvantis" maint >/dev/null 2>&1) || true
  stats=$(tail -n 1 "$work/time-$n")
  wall=${stats% *}
  peak=${stats#* }
  served=$(awk -v n="$n" -v w="$wall" 'BEGIN { if (w > 0) printf "%d", n / w; else print "-" }')
  calls=-
  per=-
  if [ $have_strace = yes ]; then
    (cd "$dir.strace" && strace -f -c -o "$work/strace-$n" "$orvantis" maint >/dev/null 2>&1) || true
    calls=$(awk '$NF == "total" { print $3 }' "$work/strace-$n" | tail -n 1)
    per=$(awk -v c="$calls" -v n="$n" 'BEGIN { printf "%.2f", c / n }')
  fi
  printf '%8s %10s %12s %10s %12s %12s\n' "$n" "$wall" "$served" "$peak" "$calls" "$per"
  rm -rf "$dir" "$dir.strace"
done
