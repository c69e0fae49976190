#!/usr/bin/env bash
# make configures a build directory again when it is given other CMAKE_FLAGS than the ones the
# directory was configured with, and only then: a flag given to make test after a plain make
# reaches the cache, the same flags again configure nothing, a make without CMAKE_FLAGS uses the
# directory as it is, and a configure step that failed runs again.
# Usage: tests/make_configure_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-configure.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
# This runs under make test: a make of our own must not join the outer make's job server nor
# take its command line's CMAKE_FLAGS.
unset MAKEFLAGS MFLAGS MAKELEVEL CMAKE_FLAGS

fail=0
# Each step: the CMAKE_FLAGS given ("-" for none), whether make is to run cmake ("configure")
# or not ("keep"), whether make succeeds ("ok" or "fails"), and the cache entries expected after it.
steps=(
  "-|configure|ok|ORVANTIS_WERROR:BOOL=OFF CMAKE_BUILD_TYPE:STRING=RelWithDebInfo"
  "-|keep|ok|ORVANTIS_WERROR:BOOL=OFF"
  "-DORVANTIS_WERROR=ON|configure|ok|ORVANTIS_WERROR:BOOL=ON"
  "-DORVANTIS_WERROR=ON|keep|ok|ORVANTIS_WERROR:BOOL=ON"
  "-|keep|ok|ORVANTIS_WERROR:BOOL=ON"
  "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='-O1 -g'|configure|ok|CMAKE_BUILD_TYPE:STRING=Debug CMAKE_CXX_FLAGS:STRING=-O1+-g"
  "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='-O1 -g'|keep|ok|CMAKE_BUILD_TYPE:STRING=Debug"
  "-|keep|ok|CMAKE_BUILD_TYPE:STRING=Debug"
  # cmake takes the -D flags into the cache before it fails on the missing file.
  "-DCMAKE_BUILD_TYPE=Release -C $scratch/missing.cmake|configure|fails|CMAKE_BUILD_TYPE:STRING=Release"
  "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='-O1 -g'|configure|ok|CMAKE_BUILD_TYPE:STRING=Debug"
  "|configure|ok|CMAKE_BUILD_TYPE:STRING=RelWithDebInfo CMAKE_CXX_FLAGS:STRING=-O1+-g"
)
n=0
for step in "${steps[@]}"; do
  n=$((n + 1))
  IFS='|' read -r flags runs outcome entries <<<"$step"
  args=(-C "$src" BUILD="$build" "$build/Makefile")
  [ "$flags" = "-" ] || args+=(CMAKE_FLAGS="$flags")
  case $flags in -) what="step $n (no CMAKE_FLAGS)" ;; *) what="step $n (CMAKE_FLAGS=\"$flags\")" ;; esac
  status=0
  make "${args[@]}" >"$scratch/log" 2>&1 || status=$?
  if [ "$outcome" = ok ] && [ $status -ne 0 ]; then
    cat "$scratch/log" >&2; echo "make_configure: $what: make failed" >&2; fail=1; continue
  fi
  if [ "$outcome" = fails ] && [ $status -eq 0 ]; then
    echo "make_configure: $what: make succeeded" >&2; fail=1
  fi
  ran=keep
  grep -q '^cmake -S \. -B ' "$scratch/log" && ran=configure
  if [ "$ran" != "$runs" ]; then
    cat "$scratch/log" >&2; echo "make_configure: $what: make was to $runs the directory, it did $ran it" >&2
    fail=1
  fi
  for entry in $entries; do
    entry=${entry//+/ }  # a + stands for a space
    grep -qxF "$entry" "$build/CMakeCache.txt" ||
      { echo "make_configure: $what: the cache lacks $entry, it holds" \
          "$(grep "^${entry%%=*}=" "$build/CMakeCache.txt" || echo nothing)" >&2; fail=1; }
  done
done
exit $fail
