#!/usr/bin/env bash
# make install into scratch DESTDIRs: with a PREFIX and with the default one, every file lands
# in its place (the programs, the manual pages, the documentation with the sample
# orvantis.cfg), byte for byte the ones of the build and the source, and nothing else lands.
# Usage: tests/install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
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
    [share/man/man1/orvantis.1]=$src/docs/orvantis.1
    [share/man/man1/datatrim.1]=$src/docs/datatrim.1
    [share/man/man1/gxhost.1]=$src/docs/gxhost.1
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
      # The installed program is the one built (cmake may strip nothing, rewrite nothing).
      cmp -s "$root/$f" "${want[$f]}" || complain "$root/$f differs from ${want[$f]}"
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

# The installed programs run from where they were put.
"$scratch/pkg/opt/orvantis/bin/orvantis" --version >/dev/null || complain "installed orvantis --version failed"
"$scratch/pkg/opt/orvantis/bin/gxhost" --help >/dev/null || complain "installed gxhost --help failed"

exit $fail
