#!/usr/bin/env bash
# make demo: a fresh sample game in demo/, one player command of each of the nine kinds
# (PO NE PL AL FE IT IN LO PB) from a real trader who owns the planets he pays from, a
# maintenance run of Orvantis with its debug lines, then the replies and the news.
# Usage: docs/demo.sh [BUILD_DIR]   (default build; make demo passes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
gx="$build/gxhost"
orvantis="$build/orvantis"
for program in "$gx" "$orvantis"; do
  [ -x "$program" ] || { echo "demo: $program is missing; run make first." >&2; exit 1; }
done

rm -rf demo
echo "== A new game =="
"$gx" new demo --seed 4700
cd demo

persona=$(awk '$1 == "rec" { print $2; exit }' orvantis.cfg)

# One command of each kind that fits this game: from a trader in play who owns the planets he
# pays from and can afford the prices of orvantis.cfg (gxhost samples chooses them).
samples=$("$gx" samples .)
sender=$(head -n 1 <<<"$samples" | cut -f 1)
echo
echo "== The player commands, from trader $sender ($("$gx" show . trader "$sender" | sed -n 's/^name: //p')) =="
while IFS=$'\t' read -r from command; do
  echo "  $command"
  "$gx" post . "$from" "$command" >/dev/null
done <<<"$samples"
paying=$(sed -n 's/^PO \([0-9]*\) .*/\1/p' <<<"$(cut -f 2 <<<"$samples")")
second=$(sed -n 's/^PB \([0-9]*\)$/\1/p' <<<"$(cut -f 2 <<<"$samples")")

# The callers' bulletins: the night's run writes zormenth.ans and zormenth.asc.
printf 'bulletin zormenth\n' >>orvantis.cfg

echo
echo "== orvantis maint debug =="
status=0
"$orvantis" maint debug || status=$?
echo "(exit status $status)"

echo
echo "== The replies: the messages from the persona =="
"$gx" messages . --from "$persona"
echo
echo "== The news (gxopeng.dat) =="
"$gx" news .
echo
echo "== The persona's conversation (convo.dat) =="
"$gx" convo .
echo
echo "== The paying planets after the run =="
"$gx" show . planet "$paying"
"$gx" show . planet "$second"

echo
echo "== One player's standing: orvantis --player =="
name=$("$gx" show . trader "$sender" | sed -n 's/^name: //p')
"$orvantis" --player "$name" || echo "(exit status $?)"

echo
echo "== The callers' bulletin the night wrote (zormenth.asc; zormenth.ans for ANSI terminals) =="
tr -d '\r' <zormenth.asc
