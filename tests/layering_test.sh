#!/usr/bin/env bash
# The folders include one another one way only: the driver above the passes (service, hands,
# bank; hands and bank may use service), the run's shared state (context) below them, the game's
# file formats (gamedb) at the bottom. datatrim shares no code at all, and no program folder
# reaches into the stand-in game, the fuzzers or the end-to-end tests. Test files (*_test.cpp
# and the fixtures named testing.h) may include anything.
# Usage: tests/layering_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
declare -A allowed=(
  [gamedb]="gamedb"
  [context]="context gamedb"
  [service]="service context gamedb"
  [hands]="hands service context gamedb"
  [bank]="bank service context gamedb"
  [driver]="driver bank hands service context gamedb"
  [datatrim]="datatrim"
)
fail=0
for folder in "${!allowed[@]}"; do
  for f in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$f" ] || continue
    case $f in *_test.cpp | */testing.h) continue ;; esac
    while IFS= read -r target; do
      top=${target%%/*}
      [ "$top" = "$target" ] && continue  # a header beside it, named without its folder
      if [[ " ${allowed[$folder]} " != *" $top "* ]]; then
        echo "layering: $f includes $target: $folder may include only ${allowed[$folder]}" >&2
        fail=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
  done
done
[ $fail -eq 0 ] && echo "layering: every include runs downward"
exit $fail
