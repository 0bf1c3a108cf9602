#!/usr/bin/env bash
# Runs one fuzz target from its committed corpus.
# Usage: run_fuzzer.sh <fuzzer> <seconds> <corpus> <work directory>
#   seconds 0: run every corpus input once, leaks looked for, and stop (the
#   regression); any report fails.
#   Otherwise fuzz for that long in fork mode (FUZZ_JOBS processes, default 1),
#   going on past crashes: new inputs go to <work>/new, crashing ones to
#   <work>/, the log to <work>/log. Then every input kept is run once more
#   looking for leaks, and triage.sh sorts what crashed or leaked: the run
#   fails when one of them is ours.
# FUZZ_UNIT_TIMEOUT: the seconds an input may take before it counts as a
# timeout (default 25), here and in the triage.
set -euo pipefail

fuzzer=$1
seconds=$2
corpus=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sanitizer_env.sh"
mkdir -p "$work/new" "$work/leaked"
export FUZZ_UNIT_TIMEOUT=${FUZZ_UNIT_TIMEOUT:-25}
common=(-close_fd_mask=3 "-timeout=$FUZZ_UNIT_TIMEOUT" -rss_limit_mb=2048 "-artifact_prefix=$work/")

if [ "$seconds" -eq 0 ]; then
    ASAN_OPTIONS=$leak_options exec "$fuzzer" "${common[@]}" -runs=0 "$corpus"
fi

# Fork mode exits 1 when it went on past a crash: the log tells whether the
# run got to its end.
"$fuzzer" "${common[@]}" "-fork=${FUZZ_JOBS:-1}" -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 -detect_leaks=0 "-max_total_time=$seconds" "$work/new" "$corpus" \
    >"$work/log" 2>&1 || true
grep -q '^INFO: fuzzed for' "$work/log" || { tail -n 40 "$work/log"; exit 1; }
grep -E '^#[0-9]+: cov' "$work/log" | tail -n 1 || true

# The leak sweep stops at the first input that leaks (or crashes), saved as
# leak-<sha1> (crash-<sha1>) like the kept input <sha1>: set that one aside
# and go on with the rest.
for _ in $(seq 1 200); do
    before=$(ls "$work" | grep -cE '^(leak|crash)-' || true)
    ASAN_OPTIONS=$leak_options "$fuzzer" "${common[@]}" -runs=0 "$work/new" "$corpus" \
        >"$work/sweep.log" 2>&1 && break
    after=$(ls "$work" | grep -cE '^(leak|crash)-' || true)
    newest=$(ls -t "$work" | grep -E '^(leak|crash)-' | head -n 1 || true)
    if [ "$after" -le "$before" ] || [ ! -f "$work/new/${newest#*-}" ]; then
        echo "the leak sweep stopped on an input of the corpus:"
        tail -n 40 "$work/sweep.log"
        break
    fi
    mv "$work/new/${newest#*-}" "$work/leaked/"
done
echo "inputs that crashed or leaked, sorted:"
"$here/triage.sh" "$fuzzer" "$work"
