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

# field KIND N KEY: the value of one "KEY: value" line of gxhost show.
field() {
  "$gx" show . "$1" "$2" | awk -v k="$3" 'index($0, k ": ") == 1 { print substr($0, length(k) + 3); exit }'
}
# at_least A B: true when the number A is at least B.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }

persona=$(awk '$1 == "rec" { print $2; exit }' orvantis.cfg)
off_limits=$(field header 0 off_limits_sector)
no_rename=$(field header 0 no_rename_sector)

# The sender: the first trader in play who owns two planets, the first of which can pay for
# the paid commands below (credits for PO and FE, fuel ore for NE and IT, equipment for PL,
# organics for AL, at the prices of orvantis.cfg).
sender="" p1="" p2=""
for t in $(seq 3 151); do
  [ "$t" = "$persona" ] && continue
  [ "$(field trader "$t" location)" = "0 (empty slot)" ] && continue
  read -r -a owned <<<"$(field trader "$t" planets)"
  [ "${#owned[@]}" -ge 2 ] || continue
  info=$("$gx" show . planet "${owned[0]}")
  value() { awk -v k="$1" 'index($0, k ": ") == 1 { print substr($0, length(k) + 3); exit }' <<<"$info"; }
  at_least "$(value credits)" 40000 && at_least "$(value fuel_ore)" 1200 &&
    at_least "$(value organics)" 600 && at_least "$(value equipment)" 200 || continue
  sender=$t p1=${owned[0]} p2=${owned[1]}
  break
done
[ -n "$sender" ] || { echo "demo: no trader in this game can pay for the commands." >&2; exit 1; }
sender_name=$(field trader "$sender" name)

# A sector with a port (for PO), the paying planet's sector unless NE may not name it, a
# sector a ferrengi will guard (no fighters), and another player to hunt and ask about.
port_sector=$(field port 1 sector)
ne_sector=$(field planet "$p1" sector)
if [ "$ne_sector" = "$off_limits" ] || [ "$ne_sector" = "$no_rename" ]; then ne_sector=11; fi
guard=""
for s in $(seq 11 1000); do
  [ "$s" = "$off_limits" ] && continue
  if [ "$(field sector "$s" fighters)" = "0" ]; then guard=$s; break; fi
done
hunted=""
for t in $(seq 151 -1 3); do
  [ "$t" = "$persona" ] || [ "$t" = "$sender" ] && continue
  if [ "$(field trader "$t" location)" != "0 (empty slot)" ]; then hunted=$t; break; fi
done
hunted_word=$(field trader "$hunted" name | awk '{ print $NF }')

echo
echo "== The player commands, from trader $sender ($sender_name) =="
commands=(
  "PO $p1 CR $port_sector Orvantia"
  "NE $p1 FU $ne_sector Nebula of the Demo"
  "PL $p1 EQ $p2 Demohaven"
  "AL $p1 OR $p2 EQ"
  "FE $p1 CR $guard $hunted_word"
  "IT FU 100 $p1 $p2"
  "IN $hunted_word"
  "LO 50000"
  "PB $p2"
)
for c in "${commands[@]}"; do
  echo "  $c"
  "$gx" post . "$sender" "$c" >/dev/null
done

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
"$gx" show . planet "$p1"
"$gx" show . planet "$p2"
