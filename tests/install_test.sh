#!/usr/bin/env bash
# make install into scratch DESTDIRs: with a PREFIX and with the default one, every file lands
# in its place (the programs, the manual pages, the documentation with the sample
# orvantis.cfg), byte for byte the ones of the source and the build, the programs stripped of
# their symbols as distributions install them, and nothing else lands; and a build without the
# tests (-DBUILD_TESTING=OFF) sets up without GoogleTest.
# Usage: tests/install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The strip the build's install uses (cmake --install --strip): binutils' strip for g++,
# llvm-strip for clang; their output differs.
strip_tool=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
[ -n "$strip_tool" ] || strip_tool=strip
command -v "$strip_tool" >/dev/null || { echo "install: $strip_tool is missing (apt-get install binutils)" >&2; exit 1; }
# This runs under make test: a make of our own must not join the outer make's job server.
unset MAKEFLAGS MFLAGS MAKELEVEL

fail=0
complain() { echo "install: $*" >&2; fail=1; }

# Checks the tree under $1 (DESTDIR + PREFIX) inside DESTDIR $2.
check_tree() {
  local root=$1 destdir=$2
  local -A want=(
    [bin/orvantis]=$build/orvantis
    [bin/datatrim]=$build/datatrim
    [bin/gxhost]=$build/gxhost
    [share/man/man1/orvantis.1]=$build/man/orvantis.1
    [share/man/man1/datatrim.1]=$build/man/datatrim.1
    [share/man/man1/gxhost.1]=$build/man/gxhost.1
    [share/doc/orvantis/README.md]=$src/README.md
    [share/doc/orvantis/players.md]=$src/docs/players.md
    [share/doc/orvantis/scheduling.md]=$src/docs/scheduling.md
    [share/doc/orvantis/orvantis.cfg]=$src/docs/orvantis.cfg
  )
  local f
  for f in "${!want[@]}"; do
    if [ ! -f "$root/$f" ]; then
      complain "$root/$f is missing"
    elif [[ $f == bin/* ]]; then
      [ -x "$root/$f" ] || complain "$root/$f is not executable"
      # The installed program is the one built, stripped (and nothing else done to it).
      "$strip_tool" -o "$scratch/stripped" "${want[$f]}"
      cmp -s "$root/$f" "$scratch/stripped" || complain "$root/$f is not ${want[$f]} stripped"
      if readelf -S --wide "$root/$f" | grep -Eq ' \.(debug_[a-z]+|symtab) '; then
        complain "$root/$f keeps its symbols"
      fi
    else
      cmp -s "$root/$f" "${want[$f]}" || complain "$root/$f differs from ${want[$f]}"
    fi
  done
  # Nothing lands anywhere else.
  local found
  found=$(cd "$destdir" && find . -type f | sort)
  local expected
  expected=$(for f in "${!want[@]}"; do echo ".${root#"$destdir"}/$f"; done | sort)
  [ "$found" = "$expected" ] || complain "unexpected files under $destdir:"$'\n'"$(diff <(echo "$expected") <(echo "$found"))"
}

# With PREFIX and DESTDIR, as a package build does.
make -s -C "$src" install BUILD="$build" JOBS=1 PREFIX=/opt/orvantis DESTDIR="$scratch/pkg" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log" >&2; complain "make install PREFIX=/opt/orvantis DESTDIR=... failed"; }
check_tree "$scratch/pkg/opt/orvantis" "$scratch/pkg"

# The default prefix is /usr/local.
make -s -C "$src" install BUILD="$build" JOBS=1 DESTDIR="$scratch/default" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log" >&2; complain "make install DESTDIR=... failed"; }
check_tree "$scratch/default/usr/local" "$scratch/default"

# A build without the tests, as the README gives it to a sysop who wants only the programs: it
# sets up without GoogleTest and holds no test.
cmake -S "$src" -B "$scratch/programs" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; complain "cmake -DBUILD_TESTING=OFF without GoogleTest failed"; }
tests=$(ctest --test-dir "$scratch/programs" -N 2>&1 | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || complain "a build with -DBUILD_TESTING=OFF still has tests (${tests:-none counted})"

# The installed programs run from where they were put.
"$scratch/pkg/opt/orvantis/bin/orvantis" --version >/dev/null || complain "installed orvantis --version failed"
"$scratch/pkg/opt/orvantis/bin/gxhost" --help >/dev/null || complain "installed gxhost --help failed"

exit $fail
