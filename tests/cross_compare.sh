#!/usr/bin/env bash
# One seeded night run by the Linux x86-64, Linux aarch64 (under qemu) and Windows x64 (under
# wine) builds, each with its own gxhost, orvantis-fixed-clock and datatrim, the clock held at
# one moment: every game file after every step, and every step's standard output, standard
# error and exit status, must be the same bytes on all three. Only the banner's build time
# ("Compiled at ...") is masked. Prints a summary, or names the first difference and exits 1.
# Usage: tests/cross_compare.sh [NATIVE_BUILD AARCH64_BUILD WINDOWS_BUILD]
#        (default build build-aarch64 build-windows; make compare-platforms)
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s%N)

seed=${SEED:-4700}
moment=1781234567  # Fri 12 Jun 2026 03:22:47 UTC
platforms=(linux-x86-64 linux-aarch64 windows-x64)
builds=("$(realpath -m "${1:-build}")" "$(realpath -m "${2:-build-aarch64}")" \
  "$(realpath -m "${3:-build-windows}")")
exe=("" "" ".exe")
for i in 0 1 2; do
  for program in gxhost orvantis-fixed-clock datatrim; do
    [ -f "${builds[$i]}/$program${exe[$i]}" ] || {
      echo "compare-platforms: ${builds[$i]}/$program${exe[$i]} is missing; run make," \
        "make test-aarch64 and make test-windows first." >&2
      exit 2
    }
  done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-compare.XXXXXX")
wine_started=0
finish() {
  [ $wine_started -eq 0 ] || wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# wine in the Windows build's own prefix (as make test-windows), its own diagnostics off, one
# server up for the whole comparison with its background services started here, their output
# nowhere, so that nothing of wine's reaches a compared stream.
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${builds[2]}/wineprefix}
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1 && wineserver -w
fi
wineserver -p 2>/dev/null && wine_started=1  # or one is up already, and stays
wine cmd /c exit </dev/null >/dev/null 2>&1
runner=("" "qemu-aarch64 -L /usr/aarch64-linux-gnu" "wine")

# The scenario: the nine commands (one of each code, each one that succeeds) that the native
# gxhost's samples picks for the seed; every build posts these same ones.
probe="$work/probe"
mkdir "$probe"
"${builds[0]}/gxhost" new "$probe/game" --seed "$seed" >/dev/null
"${builds[0]}/gxhost" samples "$probe/game" >"$probe/samples"
codes=$(cut -f 2 "$probe/samples" | cut -c 1-2 | tr '\n' ' ')
[ "$codes" = "PO NE PL AL FE IT IN LO PB " ] || {
  echo "compare-platforms: seed $seed gives the samples $codes, not one of each code" >&2
  exit 2
}
mapfile -t posts <"$probe/samples"

# The steps, one a line: a name, then the program and its words (tab-separated), run in the
# game directory (new in the one above it).
steps=("new	gxhost	new	game	--seed	$seed" "samples	gxhost	samples	.")
n=0
for line in "${posts[@]}"; do
  n=$((n + 1))
  steps+=("post-$n-${line:$(expr index "$line" $'\t'):2}	gxhost	post	.	$line")
done
steps+=("maint-debug	orvantis-fixed-clock	maint	debug" "plain-run	orvantis-fixed-clock"
  "datatrim	datatrim" "replies	gxhost	messages	.")

# run_all I: every step by build I, each step's streams and status kept, and the game
# directory after it.
run_all() {
  local i=$1 dir="$work/${platforms[$1]}" k=0 name program words step
  mkdir -p "$dir/top"
  for step in "${steps[@]}"; do
    k=$((k + 1))
    IFS=$'\t' read -r -a words <<<"$step"
    name=$(printf '%02d-%s' "$k" "${words[0]}")
    program="${builds[$i]}/${words[1]}${exe[$i]}"
    words=("${words[@]:2}")
    local where="$dir/top/game"
    [ $k -eq 1 ] && where="$dir/top"
    local status=0
    (cd "$where" && ORVANTIS_FIXED_CLOCK=$moment ${runner[$i]} "$program" "${words[@]}" \
      </dev/null >"$dir/$name.out" 2>"$dir/$name.err") || status=$?
    echo "$status" >"$dir/$name.status"
    sed -i -E 's/^(Version .*, Compiled at ).*\.$/\1(build time)./' "$dir/$name.out" \
      "$dir/$name.err"
    # The game directory, which each build names in its own way (a path of its own here, and
    # Windows's drive letter and backslashes), on the summary line and in the history.
    sed -i -E 's/^(orvantis: [0-9-]+ [0-9:]+ ).*(: [0-9]+ commands? served)/\1(game directory)\2/' \
      "$dir/$name.err"
    cp -r "$dir/top/game" "$dir/$name.files"
    if [ -f "$dir/$name.files/orvantis-history.csv" ]; then
      sed -i -E '2,$ s/^([^,]*,[^,]*,)("([^"]|"")*"|[^,]*)/\1(game directory)/' \
        "$dir/$name.files/orvantis-history.csv"
    fi
  done
}
pids=()
for i in 0 1 2; do
  run_all "$i" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The comparison, step by step, in the order the steps ran: the statuses, the streams, the
# names of the game's files and then each file.
first_difference() {
  local a=$1 b=$2 what=$3
  echo "compare-platforms: FAILED: $what differs between ${platforms[0]} and ${platforms[$b]}:" >&2
  cd "$work"
  cmp "${platforms[0]}/$a" "${platforms[$b]}/$a" >&2 || true
  case $a in
    *.files/*) cmp -l "${platforms[0]}/$a" "${platforms[$b]}/$a" | head -n 8 >&2 || true ;;
    *) diff -a "${platforms[0]}/$a" "${platforms[$b]}/$a" | head -n 20 >&2 || true ;;
  esac
  exit 1
}
declare -A part_name=([status]="the exit status" [out]="standard output" [err]="standard error")
# The names under a game directory (its folders too, the backups'), one a line, sorted.
names_in() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
# The regular files under it.
files_in() { (cd "$1" && find . -type f | LC_ALL=C sort); }
files=0
bytes=0
k=0
for step in "${steps[@]}"; do
  k=$((k + 1))
  name=$(printf '%02d-%s' "$k" "${step%%	*}")
  base="$work/${platforms[0]}"
  for b in 1 2; do
    other="$work/${platforms[$b]}"
    for part in status out err; do
      cmp -s "$base/$name.$part" "$other/$name.$part" ||
        first_difference "$name.$part" "$b" "step $name: ${part_name[$part]}"
    done
    [ "$(names_in "$base/$name.files")" = "$(names_in "$other/$name.files")" ] || {
      echo "compare-platforms: FAILED: step $name: the game's files differ by name:" >&2
      diff <(names_in "$base/$name.files") <(names_in "$other/$name.files") >&2 || true
      exit 1
    }
    while IFS= read -r f; do
      f=${f#./}
      cmp -s "$base/$name.files/$f" "$other/$name.files/$f" ||
        first_difference "$name.files/$f" "$b" "step $name: the game file $f"
    done < <(files_in "$base/$name.files")
  done
  for part in status out err; do
    files=$((files + 1))
    bytes=$((bytes + $(stat -c %s "$base/$name.$part")))
  done
  while IFS= read -r f; do
    files=$((files + 1))
    bytes=$((bytes + $(stat -c %s "$base/$name.files/$f")))
  done < <(files_in "$base/$name.files")
done
tenths=$((($(date +%s%N) - started) / 100000000))
printf 'compare-platforms: %s, %s and %s identical: %d steps (seed %s, clock at %s), %d files (game files after each step, the streams and status of each) of %d bytes on each, in %d.%d s\n' \
  "${platforms[@]}" "${#steps[@]}" "$seed" "$moment" "$files" "$bytes" $((tenths / 10)) $((tenths % 10))
