#!/usr/bin/env bash
# The players' guide quotes real replies: the commands of its examples are posted in games
# that gxhost makes, Orvantis serves them, and every reply (bar its random insult word) must
# stand in docs/players.md, next to its command where the guide shows the two on one line.
# Usage: tests/players_guide_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
guide="$src/docs/players.md"
gx="$build/gxhost"
orvantis="$build/orvantis"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-guide.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
insults='futar|ork|squirm|rat|worm|son of a fed|smurf|alien|stuper|freak|meshugga|sissy'
fail=0

# The reply without the insult word the persona draws at random.
without_insult() {
  sed -E "s/(,| you) ($insults)!\$//; s/ a ($insults) like you\.\$//" <<<"$1"
}

# play NAME SETUP COMMANDS: a new game (default seed), the setup lines run as gxhost commands
# on it, the commands ("SENDER<tab>TEXT" lines) posted, then one run with the words given in
# WORDS (an environment variable); checks every reply from the persona against the guide.
play() {
  local name=$1 setup=$2 commands=$3 dir="$scratch/$1"
  "$gx" new "$dir" >/dev/null
  local line
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    read -r -a words <<<"$line"
    "$gx" "${words[0]}" "$dir" "${words[@]:1}" >/dev/null
  done <<<"$setup"
  local -a posted=()
  while IFS=$'\t' read -r from text; do
    [ -z "$from" ] && continue
    "$gx" post "$dir" "$from" "$text" >/dev/null
    posted+=("$text")
  done <<<"$commands"
  local status=0
  (cd "$dir" && "$orvantis" ${WORDS:-} >/dev/null 2>"$scratch/$name.err") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "players_guide: $name: orvantis ended with status $status:" >&2
    cat "$scratch/$name.err" >&2
    fail=1
    return
  fi
  local -a replies=()
  mapfile -t replies < <("$gx" messages "$dir" --from 2 | sed -n 's/^  //p')
  local i reply key command
  local -A paired=()
  for i in "${!replies[@]}"; do
    reply=${replies[$i]}
    key=$(without_insult "$reply")
    if ! grep -qF -- "$key" "$guide"; then
      echo "players_guide: $name: the reply \"$reply\" is not in the guide" >&2
      fail=1
      continue
    fi
    # The first replies answer the posted commands in order; where the guide shows a
    # command with a reply on one line, it must be this reply.
    # A command posted twice is paired with its first reply only.
    [ "$i" -lt "${#posted[@]}" ] || continue
    command=${posted[$i]}
    [ -z "${paired[$command]:-}" ] || continue
    paired[$command]=1
    local shown
    shown=$(grep -F -- "$command " "$guide" | grep -E "^$(sed 's/[][\.*^$/]/\\&/g' <<<"$command")  " || true)
    [ -z "$shown" ] && continue
    if ! grep -qF -- "$key" <<<"$shown"; then
      echo "players_guide: $name: the guide shows \"$command\" with another reply than \"$reply\":" >&2
      echo "$shown" >&2
      fail=1
    fi
  done
}

# Juno Rasmussen (trader 7) owns planets 2 and 104 in the default game.
WORDS="" play commands "" "$(printf '7\t%s\n' \
  "PO 2 CR 2 Orvantia" "PO 2 OR 2 Orvantia" "PO 2 XX 2 Orvantia" "PO 3 CR 2 Orvantia" \
  "PO 2 CR 3 Orvantia" "PO 2 CR 2" "NE 2 FU 131 Nebula of the Demo" "NE 2 FU 5 Nebula of the Demo" \
  "PL 2 EQ 104 Demohaven" "PL 2 CO 104 Demohaven" "PL 2 SH 104 Demohaven" "PL 2 FT 104 Demohaven" \
  "PL 2 CR 0 Demohaven" "AL 2 OR 104 EQ" "AL 2 OR 104 CR" "AL 2 OR 0 EQ" "FE 2 CR 11 Moreau" \
  "FE 2 CR 5 Moreau" "FE 2 CR 12 Nobodyhere" "FE 2 CR 12 Zor" "FE 2 SH 12 Moreau" \
  "FE 3 CR 12 Moreau" "IT FU 100 2 104" "IT FT 100 2 104" "IT CR 100 2 104" "IT FU 100 2 1" \
  "IT OR 100 2 777" "IT FU 0 2 104" "IN Moreau" "IN" "LO 50000" "LO 0" "LO 2000000" "PB 3" \
  "PB 0" "Hello there")"

# Shortages: Galisora's stocks, Juno Kessler's (trader 8) Corurus without credits, Quill
# Yilmaz's (trader 133) Prauyx with few colonists.
WORDS="" play shortages "" "$(printf '%s\n' "7	IT FU 5000 2 104" "7	IT OR 6000 2 104" \
  "7	IT EQ 5000 2 104" "7	IT FT 1000 2 104" "7	IT SH 300 2 104" \
  "8	PO 46 CR 2 Corusport" "133	NE 54 CO 131 Prauyx Nebula" "133	NE 54 CO 131 Prauyx Nebula")"

# The bank: debts at the stages of collection, paid back in part and in whole.
WORDS="maint" play bank "$(printf '%s\n' "loan 7 5000 268" "loan 143 12345.67 263" \
  "loan 48 20000 278" "loan 44 30000 253")" \
  "$(printf '%s\n' "7	PB 2" "48	PB 9" "48	LO 990000")"

# A debt that takes the planet.
WORDS="maint" play repossession "loan 44 490000 253" ""

exit $fail
