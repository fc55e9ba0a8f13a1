#!/usr/bin/env bash
# Runs an exit probe (exit_race_probe.cpp) COUNT times: each run must end with
# status 0 within a minute and write nothing to stderr, where the sanitizers
# report (a report at exit can also hang, against the leak check).
#   exit_race_test.sh PROBE COUNT [MODE]
set -u
probe=$1
count=$2
mode=${3:-race}
err=$(mktemp) || exit 1
trap 'rm -f "$err"' EXIT
for ((run = 1; run <= count; run++)); do
  status=0
  timeout 60 "$probe" "$mode" 2>"$err" </dev/null || status=$?
  if [ "$status" -ne 0 ] || [ -s "$err" ]; then
    echo "FAIL: run $run of $count ($mode): exit $status; stderr:"
    head -c 4000 "$err"
    exit 1
  fi
done
echo "$count runs of $(basename "$probe") $mode: each ended with status 0 and no report"
