#!/usr/bin/env bash
# The manual pages format without a single groff warning, each has the sections a reader looks
# for, and each agrees with its program: the same options in OPTIONS as --help, the same exit
# statuses in EXIT STATUS, and the version of --version in its title line.
# Usage: tests/man_pages_test.sh MAN_DIR BUILD_DIR   (MAN_DIR: the pages as the build made them)
set -euo pipefail
docs=$1
build=$2
command -v groff >/dev/null || { echo "man_pages: groff is missing (apt-get install groff-base)" >&2; exit 1; }
fail=0

# The lines of one section (.SH NAME up to the next .SH) of a page, with "\-" read as "-".
section() {
  sed -n "/^\.SH \"\?$2\"\?\$/,/^\.SH /p" "$1" | sed '1d;$d' | sed 's/\\-/-/g'
}
# The options named in a text, one a line, sorted: "--word" or "-X" after a blank or an opening
# mark. A lone "--" (the end of the options) is left out.
options_in() {
  grep -oE '(^|[][ ("`|,])--?[A-Za-z][A-Za-z-]*' | sed -E 's/^[^-]*//; s/-+$//' | sort -u
}
# The exit statuses of a --help text: "  N   meaning" lines, or "N meaning" after
# "Exit status:" or a comma on one line.
help_statuses() {
  sed -n '/^Exit status:/,$p' | grep -oE '(^ +|: |, )[0-9]+ ' | grep -oE '[0-9]+' | sort -un
}
# The exit statuses of a page: the tags ".B N" of its EXIT STATUS section.
page_statuses() {
  section "$1" "EXIT STATUS" | grep -oE '^\.B [0-9]+$' | grep -oE '[0-9]+' | sort -un
}

for page in orvantis datatrim gxhost; do
  file="$docs/$page.1"
  warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
  if [ -n "$warnings" ]; then
    echo "man_pages: $file:"$'\n'"$warnings" >&2
    fail=1
  fi
  for s in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\?$s\"\?" "$file" || { echo "man_pages: $file has no $s section" >&2; fail=1; }
  done

  help=$("$build/$page" --help) || { echo "man_pages: $page --help failed" >&2; fail=1; continue; }
  in_help=$(options_in <<<"$help")
  # On the page, an option counts where it is set in bold (a tag, or a mention such as
  # ".BR \-\-seed ,"), not where an example or the prose merely quotes it.
  in_page=$(section "$file" OPTIONS | sed '/^\.EX$/,/^\.EE$/d' | grep -E '^\.(B|BI|BR|RB|IB) ' | options_in)
  if [ -z "$in_help" ]; then
    echo "man_pages: $page --help names no option" >&2
    fail=1
  fi
  only_help=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
  only_page=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
  [ -z "$only_help" ] || { echo "man_pages: $page --help lists, OPTIONS of $file does not:" $only_help >&2; fail=1; }
  [ -z "$only_page" ] || { echo "man_pages: OPTIONS of $file lists, $page --help does not:" $only_page >&2; fail=1; }

  help_st=$(help_statuses <<<"$help")
  page_st=$(page_statuses "$file")
  if [ -z "$help_st" ] || [ "$help_st" != "$page_st" ]; then
    echo "man_pages: exit statuses of $page --help ("$help_st") and of $file ("$page_st") differ" >&2
    fail=1
  fi

  # --version begins "NAME X.Y,"; the title line (.TH) names "Orvantis X.Y".
  version=$("$build/$page" --version | sed -n '1s/^[^ ]* \([0-9][0-9.]*\),.*/\1/p')
  titled=$(sed -n 's/^\.TH [^"]*"Orvantis \([^"]*\)".*/\1/p' "$file")
  if [ -z "$version" ] || [ "$version" != "$titled" ]; then
    echo "man_pages: $page --version gives version \"$version\", the title of $file \"$titled\"" >&2
    fail=1
  fi
done
exit $fail
