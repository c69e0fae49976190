#!/usr/bin/env bash
# Times `orvantis maint` on message bases of growing size, beside today's write-through build
# (commit b3d2b0c) and the floor of a crash-safe night, all on the same games.
# For each N, gxhost makes a fresh game whose message base holds N commands to the persona
# (all nine codes, mostly successful, some refused; rented aliens, hired ferrengi, debtors at
# every stage; see gxhost bench), with `backups 0` in orvantis.cfg: the copies kept before a
# maintenance are not the night's work. bench_plan runs Orvantis once in-process on a copy and
# writes down the floor of that night (bench/write_plan.h): each file read once, the changed
# bytes in one journal, synced, each changed range written once, each changed file synced, the
# journal removed, the lock, the console's bytes. Then Orvantis, the b3d2b0c build (on a copy
# whose orvantis.cfg has no backups line: it knows no such key) and the floor program each run
# on fresh copies of the game, one after another: five times for the wall time (the median is
# shown; three times from 1,000,000 messages on) and the peak resident memory (the largest),
# once under strace for the system calls of the whole process; Orvantis once more under
# callgrind (valgrind) for the instructions of the whole process a served message. Orvantis
# runs as many times more with the backups on (the game's default), for what they cost. Each
# copy is synced to the disk before its run, so that a run's syncs write only what that run
# wrote. Then the figures are held against the targets.
# The b3d2b0c build is made once, in BUILD/b3d2b0c (its sources from git archive), and kept.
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

have_callgrind=no
# Without valgrind the instructions are not counted (its column shows -).
if command -v valgrind >/dev/null &&
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=/dev/null true 2>/dev/null; then
  have_callgrind=yes
fi

# Today's write-through build, RelWithDebInfo like ours, made when it is missing.
old_rev=b3d2b0c
old_dir=$build/$old_rev
old=$old_dir/build/orvantis
if [ ! -x "$old" ]; then
  echo "bench: building $old_rev in $old_dir" >&2
  rm -rf "$old_dir"
  mkdir -p "$old_dir/src"
  git -C "$here" archive "$old_rev" | tar -x -C "$old_dir/src"
  cmake -S "$old_dir/src" -B "$old_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$old_dir/build" -j "${JOBS:-4}" --target orvantis >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command "$@" in a fresh copy of game directory $1 (shifted off); prints "seconds
# peak-KiB served" (served: the "Message to" lines on its standard output). It must end with
# status 0.
timed_run() {
  local game=$1
  shift
  local dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  sync "$dir"/* "$dir"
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

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"
}

# The system calls of one run of "$@" in a fresh copy of game directory $1 (shifted off).
counted_run() {
  local game=$1
  shift
  local dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  sync "$dir"/* "$dir"
  (cd "$dir" && strace -f -c -U name,calls -o "$work/strace" "$@" >/dev/null 2>&1)
  awk '$1 == "total" { print $2 }' "$work/strace"
}

# The instructions of one run of "$@" under callgrind in a fresh copy of game directory $1
# (shifted off), every thread and child counted.
instructions_run() {
  local game=$1
  shift
  local dir=$work/run
  rm -rf "$dir"
  cp -r "$game" "$dir"
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/callgrind" \
    "$@" >/dev/null 2>&1)
  awk '/Collected :/ { gsub(",", "", $NF); print $NF }' "$work/callgrind"
}

# instructions per served message, or - when not counted.
per_message_whole() {
  awk -v c="$1" -v n="$2" 'BEGIN { if (c == "-") print "-"; else printf "%.0f", (n > 0 ? c / n : 0) }'
}

# calls per served message, or - when not counted.
per_message() {
  awk -v c="$1" -v n="$2" 'BEGIN { if (c == "-") print "-"; else printf "%.3f", (n > 0 ? c / n : 0) }'
}

echo "Orvantis benchmark: orvantis maint on N messages to the persona, beside $old_rev and the" \
  "floor of a crash-safe night ($(nproc) CPUs, $(uname -sr))"
printf '%8s %8s %9s %9s %6s %9s %8s %8s %8s %8s %9s %9s %10s %8s\n' N served "ours (s)" \
  "$old_rev" ratio "floor (s)" "sys/msg" "old/msg" "flr/msg" "us/msg" "peak KiB" "old KiB" \
  "backups(s)" "ins/msg"
results=()
for n in "${sizes[@]}"; do
  base=$work/base-$n
  "$gxhost" new "$base" --seed 7 >/dev/null
  "$gxhost" bench "$base" "$n" >/dev/null
  # Ours and the floor's game: no backups. b3d2b0c's: the same without the backups line.
  game=$work/game-$n
  old_game=$work/old-game-$n
  cp -r "$base" "$game"
  grep -q '^backups ' "$game/orvantis.cfg" || { echo "bench: no backups line in orvantis.cfg" >&2; exit 1; }
  sed -i 's/^backups [0-9]*/backups 0/' "$game/orvantis.cfg"
  cp -r "$base" "$old_game"
  sed -i '/^backups /d' "$old_game/orvantis.cfg"
  rm -rf "$work/plan-dir"
  cp -r "$game" "$work/plan-dir"
  "$planner" "$work/plan-dir" >"$work/plan"
  rm -rf "$work/plan-dir"
  runs=5
  [ "$n" -ge 1000000 ] && runs=3
  walls=() old_walls=() floor_walls=() backup_walls=() peak=0 old_peak=0
  for ((i = 0; i < runs; i++)); do
    read -r wall kib served < <(timed_run "$game" "$orvantis" maint)
    walls+=("$wall")
    [ "$kib" -gt "$peak" ] && peak=$kib
    read -r wall kib old_served < <(timed_run "$old_game" "$old" maint)
    old_walls+=("$wall")
    [ "$kib" -gt "$old_peak" ] && old_peak=$kib
    read -r wall _ _ < <(timed_run "$game" "$floor" "$work/plan")
    floor_walls+=("$wall")
    read -r wall _ _ < <(timed_run "$base" "$orvantis" maint)
    backup_walls+=("$wall")
  done
  [ "$served" = "$old_served" ] ||
    echo "bench: at $n messages ours served $served, $old_rev $old_served" >&2
  wall=$(median "${walls[@]}")
  old_wall=$(median "${old_walls[@]}")
  floor_wall=$(median "${floor_walls[@]}")
  backup_wall=$(median "${backup_walls[@]}")
  calls=- old_calls=- floor_calls=-
  if [ $have_strace = yes ]; then
    calls=$(counted_run "$game" "$orvantis" maint)
    old_calls=$(counted_run "$old_game" "$old" maint)
    floor_calls=$(counted_run "$game" "$floor" "$work/plan")
  fi
  instructions=-
  [ $have_callgrind = yes ] && instructions=$(instructions_run "$game" "$orvantis" maint)
  [ -n "$instructions" ] || instructions=-
  ins_per=$(per_message_whole "$instructions" "$served")
  per=$(per_message "$calls" "$served")
  old_per=$(per_message "$old_calls" "$served")
  floor_per=$(per_message "$floor_calls" "$served")
  ratio=$(awk -v w="$wall" -v o="$old_wall" 'BEGIN { printf "%.2f", (o > 0 ? w / o : 0) }')
  awk -v n="$n" -v s="$served" -v w="$wall" -v o="$old_wall" -v r="$ratio" -v f="$floor_wall" \
    -v p="$per" -v op="$old_per" -v fp="$floor_per" -v k="$peak" -v ok="$old_peak" \
    -v b="$backup_wall" -v i="$ins_per" 'BEGIN {
    printf "%8d %8d %9.3f %9.3f %6s %9.3f %8s %8s %8s %8.2f %9d %9d %10.3f %8s\n", n, s, w, o, r,
      f, p, op, fp, (s > 0 ? w * 1e6 / s : 0), k, ok, b, i }'
  results+=("$n $served $wall $old_wall $floor_wall $peak $per $backup_wall $ins_per")
  rm -rf "$base" "$game" "$old_game"
done

# The targets: a wall time at most 0.25 times b3d2b0c's at 32,767 messages and 0.15 times at
# 1,000,000, and at most 2.5 times the floor's at 32,767 and 4 times at 1,000,000; at 32,767
# at most 0.5 system calls and at most 4,000 instructions (callgrind's count of the whole
# process) a served message; peak memory under 8 MiB at every N, and at 1,000,000 within
# 1.1 times the figure at 32,767; the time per message at 1,000,000 no higher than at 10,000.
# Beside them, for what it is worth: the backups' cost at 32,767.
printf '%s\n' "${results[@]}" | awk -v counted=$have_strace -v old="$old_rev" \
  -v instructions_counted=$have_callgrind '
  # "met" or "NOT met" with the figures: ours against the other at size i, at most most times.
  function against(i, other, most) {
    r = wall[i] / other
    return sprintf("%s (%.2fx: %.3f s against %.3f s)", (r <= most ? "met" : "NOT met"), r,
      wall[i], other)
  }
  { n[NR] = $1; served[NR] = $2; wall[NR] = $3; owall[NR] = $4; fwall[NR] = $5; peak[NR] = $6
    per[NR] = $7; bwall[NR] = $8; ins[NR] = $9 }
  END {
    ok_old = "not measured"; ok_old1m = "not measured"; ok_floor = "not measured"
    ok_floor1m = "not measured"; ok_calls = "not measured"; ok_peak = "not measured"
    ok_ins = "not measured"; ok_flat = "not measured"; backups_line = "not measured"
    hi = 0; p32 = 0; p1m = 0; at10k = 0; at1m = 0
    for (i = 1; i <= NR; i++) {
      us = wall[i] * 1e6 / served[i]
      if (peak[i] > hi) hi = peak[i]
      if (n[i] == 10000) at10k = us
      if (n[i] == 1000000) {
        at1m = us; p1m = peak[i]
        ok_old1m = against(i, owall[i], 0.15)
        ok_floor1m = against(i, fwall[i], 4)
      }
      if (n[i] == 32767) {
        p32 = peak[i]
        ok_old = against(i, owall[i], 0.25)
        ok_floor = against(i, fwall[i], 2.5)
        if (counted == "yes")
          ok_calls = sprintf("%s (%.3f)", (per[i] <= 0.5 ? "met" : "NOT met"), per[i])
        else
          ok_calls = "not measured (strace 5.9 or later is needed)"
        if (instructions_counted == "yes" && ins[i] != "-")
          ok_ins = sprintf("%s (%d)", (ins[i] <= 4000 ? "met" : "NOT met"), ins[i])
        else
          ok_ins = "not measured (valgrind is needed)"
        backups_line = sprintf("%.3f s against %.3f s without (+%.3f s)", bwall[i], wall[i],
          bwall[i] - wall[i])
      }
    }
    if (p32 > 0 && p1m > 0)
      ok_peak = sprintf("%s (largest %d KiB; %d KiB at 1,000,000 against %d at 32,767: %.2fx)",
        (hi < 8192 && p1m <= 1.1 * p32 ? "met" : "NOT met"), hi, p1m, p32, p1m / p32)
    else if (hi > 0)
      ok_peak = sprintf("%s under 8 MiB (largest %d KiB); the 1.1x not measured",
        (hi < 8192 ? "met" : "NOT met"), hi)
    if (at10k > 0 && at1m > 0)
      ok_flat = sprintf("%s (%.2f against %.2f)", (at1m <= at10k ? "met" : "NOT met"), at1m, at10k)
    mark = "'"'"'s"
    printf "\nTargets on this machine:\n"
    printf "  32,767 messages: wall at most 0.25x %s%s:  %s\n", old, mark, ok_old
    printf "  1,000,000 messages: wall at most 0.15x %s%s:  %s\n", old, mark, ok_old1m
    printf "  32,767 messages: wall at most 2.5x the floor of a crash-safe night:  %s\n", ok_floor
    printf "  1,000,000 messages: wall at most 4x the floor:  %s\n", ok_floor1m
    printf "  32,767 messages: at most 0.5 system calls a served message:  %s\n", ok_calls
    printf "  32,767 messages: at most 4,000 instructions a served message:  %s\n", ok_ins
    printf "  peak memory under 8 MiB, at 1,000,000 within 1.1x of 32,767:  %s\n", ok_peak
    printf "  us/message at 1,000,000 no higher than at 10,000:  %s\n", ok_flat
    printf "Beside them (no target):\n"
    printf "  32,767 messages: wall with the backups on (the default):  %s\n", backups_line
  }'
