#!/usr/bin/env bash
# The calendar sweep: the tests that touch dates, run with the clock set to
# each date of a table (the turn of the year, the end of February in a leap
# year, the changes to and from summer time), so that a test or a program
# that depends on the date it runs fails here instead of on that day.
#
#   tests/calendar/sweep.sh BUILD_DIR [JOBS]
#
# The clock is moved with Debian's libfaketime (LD_PRELOAD), by an offset
# from the real clock that every process of a run inherits, so the tests and
# the programs they start (the utility, the simulated logger) agree on the
# time. The monotonic clock stays real: the serial layer's waits and time
# limits are not disturbed. Each date runs the test programs afresh, so each
# starts at its date and the interesting moment falls inside the run. The
# dates run side by side, JOBS at a time (default 4): the tests wait on the
# simulated logger far more than they compute, and each keeps to a runtime
# directory of its own.
set -uo pipefail
build=${1:?usage: tests/calendar/sweep.sh BUILD_DIR [JOBS]}
jobs=${2:-4}
bin=$build/bin
lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1)
if [ -z "$lib" ]; then
  echo "calendar: libfaketime is missing (Debian package libfaketime)" >&2
  exit 1
fi

# The dates: a label, the time zone, and the instant in UTC at which the run
# starts (30 s or less before the moment that matters, where there is one).
dates=(
  "new-year-eve     Asia/Tokyo        2026-12-31 14:59:30"
  "new-year         Europe/Berlin     2026-12-31 23:00:10"
  "leap-feb-28      UTC               2028-02-28 23:59:30"
  "leap-feb-29      America/New_York  2028-02-29 17:00:00"
  "spring-berlin    Europe/Berlin     2027-03-28 00:59:30"
  "autumn-berlin    Europe/Berlin     2027-10-31 00:59:30"
  "spring-new-york  America/New_York  2027-03-14 06:59:30"
  "tokyo            Asia/Tokyo        2027-07-15 03:00:00"
)

# The test programs and the tests of each that touch dates: the command line,
# the reservation and recording-mode tests, the downloads and the export, the
# graph's time axis, the simulated logger's clock, the deferred wake-up.
suites=(
  "cli_tests         Cli.*:CliExport.*"
  "cli_values_tests  *Reservation*"
  "dialogs_tests     *"
  "simulator_tests   *"
  "e2e_tests         E2E.*Download*:E2E.*Export*:E2E.*Graph*:E2E.*Reserv*:E2E.StartNow*:E2E.Settings*:E2E.Burst*:E2E.Connect*:E2E.Deferred*"
  "viewer_tests      *"
  "files_tests       Export*"
  "app_tests         *Tick*"
)

# One date: every suite in turn, each started at the date's instant. Prints
# one line per suite, and the failing suite's output.
run_date() {
  local label=$1 tz=$2 day=$3 time=$4 suite program filter offset log status=0
  for suite in "${suites[@]}"; do
    read -r program filter <<<"$suite"
    offset=$(($(date -u -d "$day $time" +%s) - $(date -u +%s)))
    ((offset >= 0)) && offset="+$offset"
    log=$(mktemp)
    if env TZ="$tz" LD_PRELOAD="$lib" FAKETIME="$offset" FAKETIME_DONT_FAKE_MONOTONIC=1 \
      "$bin/$program" --gtest_filter="$filter" --gtest_brief=1 >"$log" 2>&1; then
      echo "calendar: $label ($tz, from $day $time UTC) $program: passed"
    else
      echo "calendar: $label ($tz, from $day $time UTC) $program: FAILED"
      cat "$log"
      status=1
    fi
    rm -f "$log"
  done
  return $status
}

outdir=$(mktemp -d)
trap 'rm -rf "$outdir"' EXIT
pids=()
labels=()
for row in "${dates[@]}"; do
  read -r label tz day time <<<"$row"
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_date "$label" "$tz" "$day" "$time" >"$outdir/$label" 2>&1 &
  pids+=($!)
  labels+=("$label")
done
failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${labels[$i]}")
  cat "$outdir/${labels[$i]}"
done
if ((${#failed[@]})); then
  echo "calendar: failed on: ${failed[*]}"
  exit 1
fi
echo "calendar: every date passed"
