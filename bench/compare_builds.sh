#!/usr/bin/env bash
# Builds Orvantis from an older commit and from this tree and runs both on the same busy night
# with the clock held still, then compares every file of the game directory and both console
# streams byte for byte. The night: a game from gxhost new, a message base of N commands of all
# nine codes with rented aliens, hired ferrengi and debtors at every stage (gxhost bench) and
# the demo's nine commands, `orvantis maint debug`, then nine more commands and a plain run.
# Both builds stamp the banner with the same build date (SOURCE_DATE_EPOCH), and the runs go
# through bench/fixed_clock_run.cpp, which holds the clock (and with it the random seed).
# "This tree" is the working tree the script sits in, uncommitted changes included.
# Usage: bench/compare_builds.sh [OLD_COMMIT [N]]   (defaults 38c223d and 2000)
# Prints "identical" and exits 0 when nothing differs; otherwise lists what differs, exits 1.
# KEEP=1 keeps the directory of builds, games and streams and prints its name.
set -euo pipefail
old_rev=${1:-38c223d}
n=${2:-2000}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-compare-XXXXXX")
cleanup() {
  git -C "$here" worktree remove --force "$work/old-src" >/dev/null 2>&1 || true
  if [ "${KEEP:-0}" = 1 ]; then echo "compare: kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
jobs=${JOBS:-4}
epoch=739290151  # the clock of both runs: 5 June 1993, 14:22:31 UTC
export TZ=UTC SOURCE_DATE_EPOCH=$epoch

git -C "$here" worktree add --quiet --detach "$work/old-src" "$old_rev"

# Builds the library of tree $1 in $2 and the fixed-clock runner against it.
build_tree() {
  local src=$1 out=$2
  cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$out" -j "$jobs" --target orvantis_core gxhost >/dev/null
  # A tree with the file layer in a library of its own (libstorage.a) links that after the core,
  # and one with the refusals in their own (librefusals.a, shared with datatrim) links those
  # between the two.
  local libs=("$out/liborvantis_core.a")
  [ -e "$out/librefusals.a" ] && libs+=("$out/librefusals.a")
  [ -e "$out/libstorage.a" ] && libs+=("$out/libstorage.a")
  c++ -std=c++20 -O2 -I"$src" "$here/bench/fixed_clock_run.cpp" "${libs[@]}" \
    -o "$out/fixed_clock_run"
}
echo "compare: building $old_rev and this tree" >&2
build_tree "$work/old-src" "$work/old-build"
build_tree "$here" "$work/new-build"

# One game for both, made by this tree's gxhost.
gx=$work/new-build/gxhost
"$gx" new "$work/game" --seed 7 >/dev/null
"$gx" bench "$work/game" "$n" >/dev/null
# The night after the last maintenance: the persona's last_day (offset 84 of its trader record)
# one before the game's current day, as on a game whose maintenance runs once a night. (gxhost
# makes the game as if maintenance had just run, which later builds warn about.)
rec=$(awk '$1 == "rec" { print $2; exit }' "$work/game/orvantis.cfg")
day=$("$gx" show "$work/game" state | awk '$1 == "current_day:" { print $2 }')
yesterday=$(((day - 1) & 0xffff))
printf "$(printf '\\x%02x\\x%02x' $((yesterday & 0xff)) $((yesterday >> 8)))" |
  dd of="$work/game/gxdata.dat" bs=1 seek=$((rec * 126 + 84)) conv=notrunc status=none
[ "$("$gx" show "$work/game" trader "$rec" | awk '$1 == "last_day:" { print $2 }')" = \
  "$(((day - 1) << 48 >> 48))" ] || { echo "compare: could not set last_day" >&2; exit 2; }
# The demo's commands, one of each kind from a trader who can pay for them: once before the
# first run and once more, as the same bytes for both builds, before the second.
post_samples() {
  (cd "$1" && "$gx" samples . | while IFS=$'\t' read -r from command; do
    "$gx" post . "$from" "$command" >/dev/null
  done)
}
post_samples "$work/game"
cp -r "$work/game" "$work/later"
post_samples "$work/later"
tail -c +$(($(wc -c <"$work/game/gxsmf.dat") + 1)) "$work/later/gxsmf.dat" >"$work/second-batch"

status=0
for side in old new; do
  cp -r "$work/game" "$work/$side-game"
  (
    cd "$work/$side-game"
    run=$work/$side-build/fixed_clock_run
    s=0
    "$run" "$epoch" maint debug >"$work/$side.out1" 2>"$work/$side.err1" || s=$?
    echo "$s" >"$work/$side.status1"
    cat "$work/second-batch" >>gxsmf.dat
    s=0
    "$run" "$epoch" >"$work/$side.out2" 2>"$work/$side.err2" || s=$?
    echo "$s" >"$work/$side.status2"
  )
done

for stream in out1 err1 status1 out2 err2 status2; do
  if ! cmp -s "$work/old.$stream" "$work/new.$stream"; then
    case $stream in
      out*) what="standard output" ;; err*) what="standard error" ;; *) what="exit status" ;;
    esac
    case $stream in *1) run="run 1 (maint debug)" ;; *) run="run 2 (plain)" ;; esac
    echo "differs: $what of $run (the first 4000 bytes compared below)"
    diff <(head -c 4000 "$work/old.$stream") <(head -c 4000 "$work/new.$stream") | head -20 || true
    status=1
  fi
done
if ! diff -r -q "$work/old-game" "$work/new-game"; then status=1; fi

if [ $status -eq 0 ]; then
  # The backups made before a maintenance are in a folder of the game directory: counted too.
  files=$(find "$work/new-game" -type f | wc -l)
  bytes=$(find "$work/new-game" -type f -exec cat {} + | wc -c)
  served1=$(grep -c '^Message to ' "$work/new.out1" || true)
  served2=$(grep -c '^Message to ' "$work/new.out2" || true)
  debug=$(grep -c '^DEBUG : ' "$work/new.err1" || true)
  changed=$(for f in "$work/game"/*; do
    cmp -s "$f" "$work/new-game/$(basename "$f")" || basename "$f"
  done | tr '\n' ' ')
  echo "identical: all $files files of the game ($bytes bytes), stdout and stderr of both runs"
  echo "  run 1 (maint debug): status $(cat "$work/new.status1"), $served1 replies," \
       "$debug DEBUG lines, $(wc -c <"$work/new.out1") + $(wc -c <"$work/new.err1") bytes of stdout + stderr"
  echo "  run 2 (plain): status $(cat "$work/new.status2"), $served2 replies," \
       "$(wc -c <"$work/new.out2") + $(wc -c <"$work/new.err2") bytes of stdout + stderr"
  echo "  files the night changed: $changed"
fi
exit $status
