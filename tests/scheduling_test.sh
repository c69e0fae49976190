#!/usr/bin/env bash
# The recipes of docs/scheduling.md, taken from it as they stand and run where this machine
# can, with only the game's directory, the programs' directory and the user put in: the two
# crontab jobs and the BBS event's script under sh, with stand-ins for orvantis and datatrim
# that exit as each case plans (0, 1, 2, 75, or above 128 as a signal leaves it), so that each
# ends with the status of its last try, retries only on 75 and mails (prints) only on a
# failure, the nightly job's mail with the lines of the last run alone and what a status above
# 128 means; the systemd units through
# systemd-analyze verify, with the paths where the programs are installed, and their shell
# commands under sh; the logrotate snippet through logrotate -d and two forced rotations.
# Usage: tests/scheduling_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
doc=$src/docs/scheduling.md
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvantis-scheduling.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail=0
complain() { echo "scheduling: $*" >&2; fail=1; }

# The first fenced block of the doc after the first line that matches the regular expression
# $1 (its lines without the fences).
block_after() {
  awk -v pat="$1" '
    !seen && $0 ~ pat { seen = 1; next }
    seen && !inside && /^```/ { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$doc"
}

# The whole database is 1702 records of 126 bytes.
whole=214452
game=$scratch/game
bin=$scratch/bin
mkdir -p "$bin"

# Stand-ins: each call is written to calls; orvantis and datatrim take their status from the
# front of their plan (one status a line), and write a line to each stream.
for prog in orvantis datatrim; do
  cat >"$bin/$prog" <<EOF
#!/bin/sh
echo "$prog \$*" >>"$scratch/calls"
status=\$(head -n 1 "$scratch/$prog.plan")
[ -n "\$status" ] || { echo "$prog: called more often than planned" >&2; exit 99; }
sed -i 1d "$scratch/$prog.plan"
echo "$prog said on stdout"
echo "$prog said on stderr, status \$status" >&2
# A run stopped by a signal stops where it was, in the middle of a line.
[ "\$status" -le 128 ] || printf 'stopped in the middle of a wo' >&2
exit \$status
EOF
done
printf '#!/bin/sh\necho "sleep $*" >>"%s/calls"\n' "$scratch" >"$bin/sleep"
chmod +x "$bin"/*

# Puts the recipe text $1 to work here: the game's directory and the programs' one.
localise() {
  sed -e "s#/bbs/gx4700#$game#g" -e "s#/usr/local/bin/#$bin/#g" <<<"$1"
}

# new_night SIZE ORVANTIS_PLAN [DATATRIM_PLAN]: a fresh game directory with a gxdata.dat of
# SIZE bytes (or none for "gone"), the plans, no calls yet.
new_night() {
  rm -rf "$game" "$scratch/calls"
  : >"$scratch/calls"
  if [ "$1" != gone ]; then
    mkdir -p "$game"
    truncate -s "$1" "$game/gxdata.dat"
    # The log of the nights before, which no mail of tonight's holds.
    printf '== an earlier night\nan earlier night said this\n' >"$game/orvantis.log"
  fi
  tr ' ' '\n' <<<"$2" | sed '/^$/d' >"$scratch/orvantis.plan"
  tr ' ' '\n' <<<"${3:-}" | sed '/^$/d' >"$scratch/datatrim.plan"
}

# The calls made, on one line, separated by "; ".
calls() { paste -sd ';' "$scratch/calls" | sed 's/;/; /g'; }

# check CASE STATUS WANT_STATUS CALLS WANT_CALLS OUTPUT WANT_OUTPUT: the status and calls are
# as wanted; the output (what cron mails, or the event's log gets) is empty when WANT_OUTPUT
# is, otherwise it holds WANT_OUTPUT.
check() {
  local what=$1 status=$2 want_status=$3 got_calls=$4 want_calls=$5 out=$6 want_out=$7
  [ "$status" = "$want_status" ] || complain "$what: status $status, not $want_status"
  [ "$got_calls" = "$want_calls" ] || complain "$what: called"$'\n'"  $got_calls"$'\n'"not"$'\n'"  $want_calls"
  if [ -z "$want_out" ]; then
    [ -z "$out" ] || complain "$what: printed (and cron would mail):"$'\n'"$out"
  else
    [[ $out == *"$want_out"* ]] || complain "$what: printed"$'\n'"$out"$'\n'"without: $want_out"
  fi
}

# --- cron ---------------------------------------------------------------------------------
crontab=$(block_after 'tests/scheduling_test.sh runs the two jobs of this crontab')
[ -n "$crontab" ] || complain "no crontab in $doc"
grep -qE '^MAILTO=[^ ]+@[^ ]+$' <<<"$crontab" || complain "the crontab sets no MAILTO address"
jobs=$(grep -vE '^(#|$|[A-Z_]+=)' <<<"$crontab" || true)
[ "$(wc -l <<<"$jobs")" = 2 ] || complain "the crontab has not two jobs:"$'\n'"$jobs"
while IFS= read -r job; do
  # Five time fields, then the command; cron would make a line break of a %.
  grep -qE '^([-0-9*/,]+ +){5}[^ ]' <<<"$job" || complain "no five time fields: $job"
  [[ $job != *%* ]] || complain "a % in a crontab line, which cron makes a line break: $job"
done <<<"$jobs"
nightly=$(localise "$(grep -E '^30 4 ' <<<"$jobs" | sed -E 's/^([^ ]+ +){5}//')")
serving=$(localise "$(grep -E '^\*/15 ' <<<"$jobs" | sed -E 's/^([^ ]+ +){5}//')")

# Runs a crontab command as cron does: /bin/sh -c, a bare environment, in the home directory;
# what it prints is the mail.
cron_run() {
  (cd "$scratch" && env -i PATH="$bin:/usr/bin:/bin" HOME="$scratch" SHELL=/bin/sh LOGNAME=gx \
    /bin/sh -c "$1") >"$scratch/mail" 2>&1
}

o="orvantis --once-a-day maint"
s="sleep 300"
big=$((whole + 126))
# case | gxdata.dat size | orvantis plan | datatrim plan | status | calls | mail
nightly_cases=(
  "a good night|$whole|0||0|$o|"
  "a good night, datatrim after it|$big|0|0|0|$o; datatrim |"
  "a failed night: no datatrim, mailed|$big|1||1|$o|status 1 (try 1 of 6)"
  "a refused night|$whole|2||2|$o|status 2 (try 1 of 6)"
  "the lock twice, then a good run|$whole|75 75 0||0|$o; $s; $o; $s; $o|"
  "the lock on all six tries|$whole|75 75 75 75 75 75||75|$o; $s; $o; $s; $o; $s; $o; $s; $o; $s; $o|status 75 (try 6 of 6)"
  "the lock, then a failure|$big|75 1||1|$o; $s; $o|status 1 (try 2 of 6)"
  "datatrim fails|$big|0|1|1|$o; datatrim |status 1"
  "datatrim finds the lock|$big|0|75|75|$o; datatrim |status 75"
  "the game's directory is gone|gone|||2||$game"
  "a run killed: what it means is mailed|$whole|137||137|$o|status 137 (try 1 of 6)"
  "a run terminated after the lock|$whole|75 143||143|$o; $s; $o|status 143 (try 2 of 6)"
)
for c in "${nightly_cases[@]}"; do
  IFS='|' read -r what size oplan dplan want_status want_calls want_mail <<<"$c"
  new_night "$size" "$oplan" "$dplan"
  status=0
  cron_run "$nightly" || status=$?
  # cd's own failure status is the shell's (1 or 2); any failure will do.
  if [ "$size" = gone ] && [ "$status" -ne 0 ]; then status=2; fi
  check "cron nightly, $what" "$status" "$want_status" "$(calls)" "$want_calls" "$(cat "$scratch/mail")" "$want_mail"
  if [ "$size" != gone ] && [ -n "$oplan" ]; then
    # Both streams went to the log, and a mail ends with the log's end.
    grep -q 'orvantis said on stdout' "$game/orvantis.log" && grep -q 'orvantis said on stderr' "$game/orvantis.log" ||
      complain "cron nightly, $what: the log lacks the run's output"
    [ -z "$want_mail" ] || grep -q "said on stderr, status $want_status\$" "$scratch/mail" ||
      complain "cron nightly, $what: the mail does not end with the log"
  fi
  if [ -n "$want_mail" ] && [ -n "$oplan" ]; then
    # The mail holds the last run's lines from the dated line written before it, and nothing
    # of the tries or nights before it: its last try's line, or datatrim's after a good run.
    dated=$(grep '^== ' "$scratch/mail" || true)
    [ "$(grep -c '^== ' <<<"$dated")" = 1 ] ||
      complain "cron nightly, $what: the mail holds not one dated line but:"$'\n'"$dated"
    if [[ $want_mail == *"(try "* ]]; then
      last_try=${want_mail##*(try }
      want_dated="orvantis --once-a-day maint, try ${last_try%)}"
    else
      want_dated="datatrim"
    fi
    [[ $dated == "== "[0-9][0-9][0-9][0-9]-*" $want_dated" ]] ||
      complain "cron nightly, $what: the mail's dated line is not that of $want_dated: $dated"
    ! grep -q 'an earlier night' "$scratch/mail" ||
      complain "cron nightly, $what: the mail holds the lines of an earlier night"
    # A signal's status is explained: nothing is lost.
    if [ "$want_status" -gt 128 ]; then
      grep -q "signal $((want_status - 128)).*nothing is lost, the next run finishes the night" "$scratch/mail" ||
        complain "cron nightly, $what: the mail does not say what status $want_status means"
      grep -q 'stopped in the middle of a wo$' "$scratch/mail" ||
        complain "cron nightly, $what: the mail lacks the run's last, torn line"
    elif grep -q 'signal' "$scratch/mail"; then
      complain "cron nightly, $what: the mail speaks of a signal"
    fi
  fi
done

serving_cases=(
  "a good serving run|0|0|"
  "the lock: left to the next one, not mailed|75|0|"
  "a failed serving run|1|1|status 1; see $game/orvantis.log"
  "a refused serving run|2|2|status 2; see $game/orvantis.log"
  "a killed serving run|137|137|signal 9; 9 is kill, 15 terminate): nothing is lost"
)
for c in "${serving_cases[@]}"; do
  IFS='|' read -r what oplan want_status want_mail <<<"$c"
  new_night "$whole" "$oplan"
  status=0
  cron_run "$serving" || status=$?
  check "cron serving, $what" "$status" "$want_status" "$(calls)" "orvantis -C $game" "$(cat "$scratch/mail")" "$want_mail"
done

# --- a BBS's timed event ------------------------------------------------------------------
event=$(block_after 'tests/scheduling_test.sh runs this script')
[ -n "$event" ] || complain "no event script in $doc"
localise "$event" >"$scratch/event.sh"
event_cases=(
  "a good night|$whole|0||0|$o|"
  "a good night, datatrim after it|$big|0|0|0|$o; datatrim |"
  "a failed night, no datatrim|$big|1||1|$o|ended with status 1; see $game/orvantis.log"
  "a refused night|$whole|2||2|$o|ended with status 2"
  "the lock|$big|75||75|$o|busy (status 75)"
  "datatrim fails|$big|0|1|1|$o; datatrim |ended with status 1"
  "a night terminated|$whole|143||143|$o|a signal stopped it (signal 15); nothing is lost"
)
for c in "${event_cases[@]}"; do
  IFS='|' read -r what size oplan dplan want_status want_calls want_out <<<"$c"
  new_night "$size" "$oplan" "$dplan"
  status=0
  (cd "$scratch" && env -i PATH="$bin:/usr/bin:/bin" HOME="$scratch" /bin/sh "$scratch/event.sh") >"$scratch/out" 2>&1 || status=$?
  check "BBS event, $what" "$status" "$want_status" "$(calls)" "$want_calls" "$(cat "$scratch/out")" "$want_out"
done

# --- systemd --------------------------------------------------------------------------------
units=$scratch/units
mkdir -p "$units"
for unit in orvantis-nightly.service orvantis-nightly.timer orvantis-failed@.service; do
  text=$(block_after "^\`$unit\`")
  [ -n "$text" ] || { complain "no unit $unit in $doc"; continue; }
  # The programs where cmake --install puts them under /usr/local (here inside a scratch root).
  sed -e "s#/bbs/gx4700#$game#g" -e "s#/usr/local/bin/#$scratch/root/usr/local/bin/#g" <<<"$text" >"$units/$unit"
done
DESTDIR=$scratch/root cmake --install "$build" --prefix /usr/local --strip >"$scratch/log" 2>&1 ||
  { cat "$scratch/log" >&2; complain "cmake --install into $scratch/root failed"; }
on_failure=$(sed -n 's/^OnFailure=//p' "$units/orvantis-nightly.service")
[ -n "$on_failure" ] || complain "orvantis-nightly.service has no OnFailure="
report=${on_failure//%n/orvantis-nightly.service}  # the instance systemd starts
if command -v systemd-analyze >/dev/null; then
  # verify checks the units and that their programs exist, and loads the report's instance
  # from its template; it warns of what it ignores without failing, so any word counts.
  status=0
  systemd-analyze verify "$units/orvantis-nightly.service" "$units/orvantis-nightly.timer" \
    "$units/$report" >"$scratch/verify" 2>&1 || status=$?
  [ "$status" = 0 ] && [ ! -s "$scratch/verify" ] ||
    complain "systemd-analyze verify (status $status):"$'\n'"$(cat "$scratch/verify")"
else
  echo "scheduling: systemd-analyze is missing; the systemd units are not verified (apt-get install systemd)" >&2
fi

# The shell commands of the units, under sh: systemd's specifiers put in (%i the failed unit,
# %H the host) and its $$ made a $, then the quoted command line given to sh -c.
unit_command() {
  local line
  line=$(sed -n "s/^$2=//p" "$units/$1")
  line=${line//%i/orvantis-nightly.service}
  line=${line//%H/testhost}
  line=${line//\$\$/\$}
  [[ $line != *%* ]] || complain "$1: $2= holds a specifier this test does not know: $line"
  [[ $line == "/bin/sh -c '"*"'" ]] || complain "$1: $2= is not /bin/sh -c '...': $line"
  line=${line#"/bin/sh -c '"}
  echo "${line%"'"}"
}
printf '#!/bin/sh\necho "journal $*"\n' >"$bin/journalctl"
# mail writes its words, each in brackets, then the message it was given.
printf '#!/bin/sh\n{ printf "[%%s]" mail "$@"; echo; cat; } >"%s/sent"\n' "$scratch" >"$bin/mail"
chmod +x "$bin/journalctl" "$bin/mail"
rm -f "$scratch/sent"
(env -i PATH="$bin:/usr/bin:/bin" /bin/sh -c "$(unit_command orvantis-failed@.service ExecStart)") ||
  complain "the report's command failed"
expected_mail="[mail][-s][orvantis-nightly.service failed on testhost][sysop@example.org]
journal --unit=orvantis-nightly.service --lines=30 --no-pager"
[ "$(cat "$scratch/sent" 2>/dev/null)" = "$expected_mail" ] ||
  complain "the report sent"$'\n'"$(cat "$scratch/sent" 2>/dev/null)"$'\n'"not"$'\n'"$expected_mail"
post=$(unit_command orvantis-nightly.service ExecStartPost | sed "s#$scratch/root/usr/local/bin/#$bin/#g")
for c in "a whole database: no datatrim|$whole||0|" "a longer one: datatrim|$big|0|0|datatrim " \
  "datatrim fails: the service fails|$big|1|1|datatrim "; do
  IFS='|' read -r what size dplan want_status want_calls <<<"$c"
  new_night "$size" "" "$dplan"
  status=0
  (cd "$game" && env -i PATH="$bin:/usr/bin:/bin" /bin/sh -c "$post") >/dev/null 2>&1 || status=$?
  check "systemd ExecStartPost, $what" "$status" "$want_status" "$(calls)" "$want_calls" "" ""
done

# --- logrotate ------------------------------------------------------------------------------
if command -v logrotate >/dev/null || [ -x /usr/sbin/logrotate ]; then
  logrotate=$(command -v logrotate || echo /usr/sbin/logrotate)
  new_night "$whole" ""
  snippet=$(block_after 'tests/scheduling_test.sh runs this snippet through logrotate')
  [ -n "$snippet" ] || complain "no logrotate snippet in $doc"
  sed -e "s#/bbs/gx4700#$game#g" -e "s#gx4700 gx4700#$(id -un) $(id -gn)#g" <<<"$snippet" >"$scratch/logrotate.conf"
  chmod 644 "$scratch/logrotate.conf"
  echo "night 1" >"$game/orvantis.log"
  status=0
  "$logrotate" -d -s "$scratch/logrotate.state" "$scratch/logrotate.conf" >"$scratch/log" 2>&1 || status=$?
  if [ "$status" != 0 ] || grep -qi 'error' "$scratch/log"; then
    complain "logrotate -d (status $status):"$'\n'"$(cat "$scratch/log")"
  fi
  # Two rotations: the log moves to .1 and a new empty one is made with the mode asked for;
  # at the next, .1 is compressed to .2.gz (one night's delay) and the new .1 is not.
  "$logrotate" -f -s "$scratch/logrotate.state" "$scratch/logrotate.conf" >"$scratch/log" 2>&1 ||
    complain "logrotate -f:"$'\n'"$(cat "$scratch/log")"
  [ "$(cat "$game/orvantis.log.1" 2>/dev/null)" = "night 1" ] || complain "logrotate: orvantis.log.1 is not the old log"
  [ -f "$game/orvantis.log" ] && [ ! -s "$game/orvantis.log" ] || complain "logrotate: no new, empty orvantis.log"
  [ "$(stat -c %a "$game/orvantis.log" 2>/dev/null)" = 640 ] || complain "logrotate: the new log's mode is not 640"
  echo "night 2" >>"$game/orvantis.log"
  "$logrotate" -f -s "$scratch/logrotate.state" "$scratch/logrotate.conf" >"$scratch/log" 2>&1 ||
    complain "logrotate -f, again:"$'\n'"$(cat "$scratch/log")"
  [ "$(gzip -dc "$game/orvantis.log.2.gz" 2>/dev/null)" = "night 1" ] || complain "logrotate: orvantis.log.2.gz is not the first night"
  [ "$(cat "$game/orvantis.log.1" 2>/dev/null)" = "night 2" ] || complain "logrotate: orvantis.log.1 is not the second night"
else
  echo "scheduling: logrotate is missing; the logrotate snippet is not checked (apt-get install logrotate)" >&2
fi

exit $fail
