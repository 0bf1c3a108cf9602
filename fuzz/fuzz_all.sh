#!/usr/bin/env bash
# make fuzz: runs every fuzz target side by side for the given time, each from
# its committed corpus, then prints each one's closing statistics and the
# sorting of the inputs that crashed (see triage.sh).
# Usage: fuzz_all.sh <fuzz build directory> <seconds>
set -euo pipefail

build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
targets=(vmg_ifo vts_ifo udf image_map volume_layout)

pids=()
for t in "${targets[@]}"; do
    work=$build/fuzz/runs/$t
    mkdir -p "$work"
    echo "== fuzzing $t for ${seconds}s in $work"
    # A damaged UDF anchor or descriptor sends libdvdread through a loop of
    # one-block reads over up to 4 GiB: over in seconds, not worth 25 each.
    unit_timeout=25
    [ "$t" = udf ] && unit_timeout=3
    FUZZ_UNIT_TIMEOUT=$unit_timeout "$here/run_fuzzer.sh" "$build/fuzz/${t}_fuzzer" "$seconds" \
        "$here/corpus/$t" "$work" >"$work.summary" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "== $t: nothing of ours crashed"
    else
        echo "== $t: FAILED"
        failed=1
    fi
    cat "$build/fuzz/runs/$t.summary"
done
exit "$failed"
