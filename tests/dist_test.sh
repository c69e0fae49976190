#!/usr/bin/env bash
# The release packages of `make dist` as a sysop gets them. Each Debian package, unpacked into a
# scratch root as dpkg -x does, holds exactly the programs, the manual pages (compressed with
# gzip -9n), the docs and the changelog (changelog.gz, as a native package has it, of this
# version) under /usr, has its control fields right for its architecture, needs no library and
# no symbol version beyond its Depends, passes lintian where it is installed (but for the two
# findings known below), and runs from there (arm64 under qemu-aarch64): --version, a new game
# and a maintenance run on it. The Windows zip holds exactly the three .exe files, which
# need no DLL but Windows' own, and the sample orvantis.cfg, the README, the players' guide and
# the scheduling recipes as text with CR LF line ends; under wine, the unpacked orvantis.exe
# runs a maintenance with that orvantis.cfg and warns of nothing.
# Usage: tests/dist_test.sh SOURCE_DIR DIST_DIR [TARGET...]
#   TARGET: amd64, arm64 or windows (all three when none is given). WINEPREFIX, when set to an
#   existing prefix, is used for the Windows run; otherwise one is made in the scratch directory.
set -euo pipefail
src=$(cd "$1" && pwd)
dist=$(cd "$2" && pwd)
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(amd64 arm64 windows)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-dist.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Nothing that a program run here might do touches the caller's directory.
cd "$scratch"

version=$(sed -n 's/^project(Orvantis VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "dist: no version in $src/CMakeLists.txt" >&2; exit 1; }

fail=0
complain() { echo "dist: $*" >&2; fail=1; }

# version_le A B: whether version A is at most version B.
version_le() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$1" ]; }

# The newest of the symbol versions PREFIX_x.y.z that the ELF programs $2... need.
newest_needed() {
  local prefix=$1
  shift
  readelf -V --wide "$@" | grep -o "Name: ${prefix}_[0-9.]*" | sed "s/^Name: ${prefix}_//" |
    sort -V | tail -n 1
}

# The libstdc++ symbol versions of each GCC release: what libstdc++6 (>= GCC) gives at most.
declare -A glibcxx_of_gcc=([12]=3.4.30) cxxabi_of_gcc=([12]=1.3.13)

check_deb() {
  local arch=$1 machine run=()
  case $arch in
    amd64) machine="Advanced Micro Devices X86-64" ;;
    arm64)
      machine="AArch64"
      run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
      ;;
  esac
  local deb=$dist/orvantis_${version}_${arch}.deb
  [ -f "$deb" ] || { complain "$deb is missing"; return; }

  # The control fields a sysop's apt reads.
  local field want
  local -A fields=([Package]=orvantis [Version]=$version [Architecture]=$arch [Section]=games)
  for field in "${!fields[@]}"; do
    want=${fields[$field]}
    [ "$(dpkg-deb -f "$deb" "$field")" = "$want" ] || complain "$deb: $field is not $want"
  done
  dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' ||
    complain "$deb: the Maintainer is no name and address"
  # (sed reads the whole field: a head that stopped early would kill dpkg-deb with SIGPIPE,
  # which pipefail takes for a failure, now and then.)
  [[ $(dpkg-deb -f "$deb" Description | sed -n 1p) == *GX4700* ]] ||
    complain "$deb: the Description does not say what Orvantis is for"

  # Exactly these files, nothing else.
  local files expected
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
  expected=$(printf '%s\n' ./usr/bin/orvantis ./usr/bin/datatrim ./usr/bin/gxhost \
    ./usr/share/man/man1/orvantis.1.gz ./usr/share/man/man1/datatrim.1.gz \
    ./usr/share/man/man1/gxhost.1.gz ./usr/share/doc/orvantis/README.md \
    ./usr/share/doc/orvantis/players.md ./usr/share/doc/orvantis/scheduling.md \
    ./usr/share/doc/orvantis/orvantis.cfg ./usr/share/doc/orvantis/changelog.gz | sort)
  [ "$files" = "$expected" ] ||
    complain "$deb holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"

  local root=$scratch/$arch
  dpkg-deb -x "$deb" "$root"
  # Compressed as gzip -9n does: the header (ID 1f 8b, deflate 08, no flags, so no file name,
  # time stamp 0, "best compression" 02, Unix 03), then the page or changelog of the source.
  local f gz
  for f in man/man1/orvantis.1 man/man1/datatrim.1 man/man1/gxhost.1 doc/orvantis/changelog; do
    gz=$root/usr/share/$f.gz
    [ -f "$gz" ] || continue
    [ "$(head -c 10 "$gz" | od -An -tx1 | tr -d ' \n')" = 1f8b0800000000000203 ] ||
      complain "$deb: $f.gz has not the header of gzip -9n: $(head -c 10 "$gz" | od -An -tx1)"
    # A page is its source with the version filled in.
    local source=$src/docs/${f##*/}
    [[ $f == man/* ]] && source=$source.in
    gzip -dc "$gz" | cmp -s - <(sed "s/@PROJECT_VERSION@/$version/g" "$source") ||
      complain "$deb: $f.gz is not ${source#"$src"/} with version $version"
  done
  local logged
  logged=$(dpkg-parsechangelog -l "$src/docs/changelog" -S Version 2>&1) || logged="unreadable: $logged"
  [ "$logged" = "$version" ] ||
    complain "docs/changelog: its newest entry is for version $logged, not for $version"
  if command -v lintian >/dev/null; then
    # Known and left: the package has no copyright file (the sources hold no licence to put in
    # it), and its section is games with the programs in /usr/bin rather than /usr/games.
    lintian --no-cfg --suppress-tags no-copyright-file,package-section-games-but-contains-no-game \
      "$deb" >"$scratch/lintian" 2>&1 || true
    if grep -Ev '^running with root privileges' "$scratch/lintian" | grep -q .; then
      complain "$deb: lintian says:"$'\n'"$(cat "$scratch/lintian")"
    fi
  else
    echo "dist: lintian is not installed; the Debian packages are not checked with it" >&2
  fi
  for f in players.md scheduling.md orvantis.cfg; do
    cmp -s "$root/usr/share/doc/orvantis/$f" "$src/docs/$f" || complain "$deb: $f differs from docs/$f"
  done
  cmp -s "$root/usr/share/doc/orvantis/README.md" "$src/README.md" || complain "$deb: README.md differs"

  local bins=("$root/usr/bin/orvantis" "$root/usr/bin/datatrim" "$root/usr/bin/gxhost") b
  for b in "${bins[@]}"; do
    [ -x "$b" ] || { complain "$b is not executable"; continue; }
    readelf -h "$b" | grep -q "Machine: *$machine" || complain "$b is not built for $arch"
    if readelf -S --wide "$b" | grep -q ' \.debug_'; then complain "$b keeps its debugging symbols"; fi
  done

  # The Depends cover what the programs link: every library and symbol version.
  local depends needed lib
  depends=$(dpkg-deb -f "$deb" Depends)
  needed=$(readelf -d "${bins[@]}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
  for lib in $needed; do
    case $lib in
      libc.so.6 | libm.so.6) [[ $depends == *"libc6 "* ]] || complain "$deb: $lib without libc6 in Depends" ;;
      libstdc++.so.6) [[ $depends == *"libstdc++6 "* ]] || complain "$deb: $lib without libstdc++6 in Depends" ;;
      libgcc_s.so.1) [[ $depends == *"libgcc-s1 "* ]] || complain "$deb: $lib without libgcc-s1 in Depends" ;;
      *) complain "$deb: the programs need $lib, which no Depends provides" ;;
    esac
  done
  local libc gcc gcc_s have
  libc=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")
  gcc=$(sed -n 's/.*libstdc++6 (>= \([0-9]*\)[0-9.]*).*/\1/p' <<<"$depends")
  gcc_s=$(sed -n 's/.*libgcc-s1 (>= \([0-9]*\)[0-9.]*).*/\1/p' <<<"$depends")
  have=$(newest_needed GLIBC "${bins[@]}")
  version_le "$have" "$libc" || complain "$deb: the programs need GLIBC_$have, newer than libc6 $libc"
  if [ -z "${glibcxx_of_gcc[$gcc]:-}" ]; then
    complain "$deb: no libstdc++ symbol versions known for libstdc++6 $gcc"
  else
    have=$(newest_needed GLIBCXX "${bins[@]}")
    version_le "$have" "${glibcxx_of_gcc[$gcc]}" ||
      complain "$deb: the programs need GLIBCXX_$have, newer than libstdc++6 $gcc"
    have=$(newest_needed CXXABI "${bins[@]}")
    version_le "$have" "${cxxabi_of_gcc[$gcc]}" ||
      complain "$deb: the programs need CXXABI_$have, newer than libstdc++6 $gcc"
  fi
  have=$(newest_needed GCC "${bins[@]}")
  version_le "$have" "$gcc_s" || complain "$deb: the programs need GCC_$have, newer than libgcc-s1 $gcc_s"

  # The programs run from where the package put them.
  local out
  out=$("${run[@]}" "$root/usr/bin/orvantis" --version 2>&1) || complain "$deb: orvantis --version failed"
  [[ $out == "Orvantis $version,"* ]] || complain "$deb: orvantis --version says: $out"
  out=$("${run[@]}" "$root/usr/bin/datatrim" --version 2>&1) || complain "$deb: datatrim --version failed"
  [[ $out == "datatrim $version,"* ]] || complain "$deb: datatrim --version says: $out"
  local game=$scratch/$arch-game
  "${run[@]}" "$root/usr/bin/gxhost" new "$game" --seed 1234 >"$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; complain "$deb: gxhost new failed"; return; }
  (cd "$game" && "${run[@]}" "$root/usr/bin/orvantis" maint) >"$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; complain "$deb: orvantis maint in a new game failed"; }
  (cd "$game" && "${run[@]}" "$root/usr/bin/datatrim") >"$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; complain "$deb: datatrim in a new game failed"; }
}

check_zip() {
  local name=orvantis-${version}-windows-x64
  local zip=$dist/$name.zip
  [ -f "$zip" ] || { complain "$zip is missing"; return; }
  local files expected
  files=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  expected=$(printf "$name/%s\n" orvantis.exe datatrim.exe gxhost.exe orvantis.cfg README.txt \
    players.txt scheduling.txt | sort)
  [ "$files" = "$expected" ] ||
    complain "$zip holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"
  unzip -q "$zip" -d "$scratch/windows"
  local dir=$scratch/windows/$name

  # Text with CR LF: every line ends in CR LF (no bare LF, no CR CR LF), and without the CRs it
  # is the file of the source.
  local -A text=([README.txt]=README.md [players.txt]=docs/players.md
    [scheduling.txt]=docs/scheduling.md [orvantis.cfg]=docs/orvantis.cfg)
  local f
  for f in "${!text[@]}"; do
    [ -f "$dir/$f" ] || continue
    local lines crlf
    lines=$(tr -cd '\n' <"$dir/$f" | wc -c)
    crlf=$(grep -c $'[^\r]\r$\|^\r$' "$dir/$f" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] ||
      complain "$zip: $f has $lines lines, $crlf of them ending in one CR and a LF"
    [ "$(tail -c 2 "$dir/$f" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
      complain "$zip: $f does not end in CR LF"
    tr -d '\r' <"$dir/$f" | cmp -s - "$src/${text[$f]}" ||
      complain "$zip: $f is not ${text[$f]} with CR LF line ends"
  done

  # The programs are 64-bit Windows programs that need only the DLLs of Windows itself: the
  # C++ runtime and threads are linked in.
  local exe dll
  for exe in orvantis datatrim gxhost; do
    [ -f "$dir/$exe.exe" ] || continue
    x86_64-w64-mingw32-objdump -f "$dir/$exe.exe" | grep -q 'file format pei-x86-64' ||
      complain "$zip: $exe.exe is no 64-bit Windows program"
    for dll in $(x86_64-w64-mingw32-objdump -p "$dir/$exe.exe" | sed -n 's/.*DLL Name: *//p'); do
      case ${dll,,} in
        kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll | \
          ntdll.dll | bcrypt.dll | ucrtbase.dll | api-ms-win-*) ;;
        *) complain "$zip: $exe.exe needs $dll, which is not part of Windows" ;;
      esac
    done
  done

  # Unpacked, with nothing beside it, it runs under wine: a new game made by gxhost.exe, the
  # zip's CR LF orvantis.cfg put in it, and a maintenance that warns of nothing.
  if [ -z "${WINEPREFIX:-}" ] || [ ! -e "$WINEPREFIX/system.reg" ]; then
    export WINEPREFIX=$scratch/wineprefix
    WINEDEBUG=-all wineboot -i >/dev/null 2>&1 && wineserver -w
  fi
  # One wine server for all the runs, with wine's background services started first and their
  # output nowhere: started by a run, they would hold its captured output open.
  if wineserver -p 2>/dev/null; then
    trap 'wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
  fi
  WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  local game=$scratch/windows-game wine=(env WINEDEBUG=-all wine)
  local out
  out=$("${wine[@]}" "$dir/orvantis.exe" --version 2>&1) || complain "$zip: orvantis.exe --version failed"
  [[ $out == "Orvantis $version,"* ]] || complain "$zip: orvantis.exe --version says: $out"
  "${wine[@]}" "$dir/gxhost.exe" new "$game" --seed 1234 >"$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; complain "$zip: gxhost.exe new failed"; return; }
  cp "$dir/orvantis.cfg" "$game/orvantis.cfg"
  (cd "$game" && "${wine[@]}" "$dir/orvantis.exe" maint) >"$scratch/out" 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; complain "$zip: orvantis.exe maint with the zip's orvantis.cfg failed"; }
  if grep -q 'orvantis\.cfg' "$scratch/err"; then
    cat "$scratch/err" >&2
    complain "$zip: orvantis.exe has something to say about the zip's orvantis.cfg"
  fi
}

for target in "${targets[@]}"; do
  case $target in
    amd64 | arm64) check_deb "$target" ;;
    windows) check_zip ;;
    *) complain "unknown target $target" ;;
  esac
done
exit $fail
