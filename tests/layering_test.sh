#!/usr/bin/env bash
# The folders include one another one way only: the run (run) above the sysop's tools (sysop),
# those above the passes (service, hands, bank; hands and bank may use service), the run's
# shared state (context) below them, the game's file formats (gamedb) below that, and the files
# (storage) at the bottom, knowing nothing of the game. datatrim shares storage and two headers
# of context (the refusals and storage's lines, which include storage alone); the host tool (gxhost) stands above
# the run, and the benchmark (bench) above the host tool. No two folders include each other,
# and no program folder reaches into the test doubles and fixtures (tests/support), the
# fuzzers or the end-to-end tests. Test files (*_test.cpp) may include anything.
# Usage: tests/layering_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
declare -A allowed=(
  [storage]="storage"
  [gamedb]="gamedb storage"
  [context]="context gamedb storage"
  [service]="service context gamedb storage"
  [hands]="hands service context gamedb storage"
  [bank]="bank service context gamedb storage"
  [sysop]="sysop bank hands service context gamedb storage"
  [run]="run sysop bank hands service context gamedb storage"
  [datatrim]="datatrim storage"
  [gxhost]="gxhost run sysop bank hands service context gamedb storage"
  [bench]="bench gxhost run sysop bank hands service context gamedb storage"
)
# Headers a folder may include beyond the folders above: context/refusals.h and
# context/storage_lines.h phrase storage's outcomes for datatrim as for Orvantis, and include
# storage alone, or one another and context/counted.h, which includes nothing (checked below).
declare -A also=(
  [datatrim]="context/refusals.h context/storage_lines.h"
)
declare -A alone_on_storage=(
  [context/refusals.h]=1
  [context/refusals.cpp]=1
  [context/storage_lines.h]=1
  [context/storage_lines.cpp]=1
  [context/counted.h]=1
)
fail=0
for f in "${!alone_on_storage[@]}"; do
  while IFS= read -r target; do
    case $target in storage/* | context/refusals.h | context/storage_lines.h | context/counted.h) ;; *)
      echo "layering: $f includes $target: it may include storage alone" >&2
      fail=1
      ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
done
for folder in "${!allowed[@]}"; do
  for f in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$f" ] || continue
    case $f in *_test.cpp) continue ;; esac
    while IFS= read -r target; do
      top=${target%%/*}
      [ "$top" = "$target" ] && continue  # a header beside it, named without its folder
      [[ " ${also[$folder]:-} " == *" $target "* ]] && continue
      if [[ " ${allowed[$folder]} " != *" $top "* ]]; then
        echo "layering: $f includes $target: $folder may include only ${allowed[$folder]}" >&2
        fail=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
  done
done
[ $fail -eq 0 ] && echo "layering: every include runs downward"
exit $fail
