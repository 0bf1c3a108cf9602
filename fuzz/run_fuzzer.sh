#!/usr/bin/env bash
# Runs one fuzz target from its committed corpus.
# Usage: run_fuzzer.sh <fuzzer> <seconds> <corpus> <work directory>
#   seconds 0: run every corpus input once and stop (the regression); any
#   report fails.
#   Otherwise fuzz for that long in fork mode (FUZZ_JOBS processes, default 1),
#   going on past crashes: new inputs go to <work>/new, crashing ones to
#   <work>/, the log to <work>/log; then triage.sh sorts the crashes, and the
#   run fails when one of them is ours.
set -euo pipefail

fuzzer=$1
seconds=$2
corpus=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/new"

. "$here/sanitizer_env.sh"
common=(-close_fd_mask=3 -timeout=25 -rss_limit_mb=2048 "-artifact_prefix=$work/")

if [ "$seconds" -eq 0 ]; then
    exec "$fuzzer" "${common[@]}" -runs=0 "$corpus"
fi
# Fork mode exits 1 when it went on past a crash: the log tells whether the
# run got to its end.
"$fuzzer" "${common[@]}" "-fork=${FUZZ_JOBS:-1}" -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 "-max_total_time=$seconds" "$work/new" "$corpus" >"$work/log" 2>&1 || true
grep -q '^INFO: fuzzed for' "$work/log" || { tail -n 40 "$work/log"; exit 1; }
grep -E '^#[0-9]+: cov' "$work/log" | tail -n 1 || true
echo "inputs that crashed, sorted:"
"$here/triage.sh" "$fuzzer" "$work"
