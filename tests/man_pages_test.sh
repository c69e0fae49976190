#!/usr/bin/env bash
# The manual pages format without a single groff warning, and each has the sections a reader
# looks for.
# Usage: tests/man_pages_test.sh DOCS_DIR
set -euo pipefail
docs=$1
command -v groff >/dev/null || { echo "man_pages: groff is missing (apt-get install groff-base)" >&2; exit 1; }
fail=0
for page in orvantis datatrim gxhost; do
  file="$docs/$page.1"
  warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
  if [ -n "$warnings" ]; then
    echo "man_pages: $file:"$'\n'"$warnings" >&2
    fail=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\?$section\"\?" "$file" || { echo "man_pages: $file has no $section section" >&2; fail=1; }
  done
done
exit $fail
